#pragma once
// Find by name: wildcard patterns (";"-separated, without regard to case)
// searched under a folder; symlinked folders and other file systems are not
// entered. A double click on a result shows it.

#include <QDialog>
#include <functional>

class QLineEdit;
class QListWidget;
class QPushButton;
class QLabel;

class PTxShFindDialog : public QDialog {
    Q_OBJECT
public:
    using Navigator = std::function<void(const QString& path)>;
    PTxShFindDialog(QWidget* parent, const QString& root, Navigator navigator);
    static PTxShFindDialog* showFor(QWidget* parent, const QString& root, Navigator navigator);

    QString root() const { return m_root; }
    void setPattern(const QString& pattern);
    // Runs the search; yields to the event loop now and then so Stop works.
    void StartFind();
    void Stop() { m_stop = true; }
    QStringList results() const;

private:
    void onActivated();
    QString m_root;
    Navigator m_navigator;
    QLineEdit* m_pattern;
    QListWidget* m_results;
    QPushButton* m_find;
    QPushButton* m_stopButton;
    QLabel* m_status;
    bool m_stop = false;
    bool m_running = false;
};
