#pragma once
// Message boxes, input boxes, beeps and file pickers go through one service so
// that tests can answer them without blocking.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

class Prompts {
public:
    virtual ~Prompts() = default;

    // The service in use; tests install their own with set().
    static Prompts& instance();
    static void set(std::unique_ptr<Prompts> prompts); // nullptr restores the Qt one

    virtual QMessageBox::StandardButton messageBox(QWidget* parent, QMessageBox::Icon icon,
        const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) = 0;
    // Returns false when the user cancels.
    virtual bool inputBox(QWidget* parent, const QString& title, const QString& label,
        QString* text) = 0;
    virtual void beep() = 0;
    // Empty result when cancelled.
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& dir,
        const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& dir,
        const QString& filter) = 0;
    virtual QString folderName(QWidget* parent, const QString& title, const QString& dir) = 0;
};

// A scripted stand-in for tests: answers from queues, records what was asked.
class RecordingPrompts : public Prompts {
public:
    struct Asked {
        QString kind; // "message", "input", "beep", "open", "save", "folder"
        QString title;
        QString text;
    };
    QList<Asked> asked;
    QList<QMessageBox::StandardButton> buttonAnswers; // default: defaultButton, else Ok
    QStringList textAnswers; // input boxes and pickers; a missing answer cancels

    QMessageBox::StandardButton messageBox(QWidget*, QMessageBox::Icon, const QString& title,
        const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton) override;
    bool inputBox(QWidget*, const QString& title, const QString& label, QString* text) override;
    void beep() override;
    QString openFileName(QWidget*, const QString& title, const QString&, const QString&) override;
    QString saveFileName(QWidget*, const QString& title, const QString&, const QString&) override;
    QString folderName(QWidget*, const QString& title, const QString&) override;

    int count(const QString& kind) const;

private:
    QString nextText(bool* ok);
};
