#pragma once
// The File Filter tool window: groups of extensions to check, and the filter
// text, shared with the main window's filter box. Every application goes to
// the panel that is active at that moment.

#include <QDialog>
#include <QPointer>
#include <array>

class CIntervalTimer;
class PTxShList;
class QCheckBox;
class QLineEdit;

// What the dialog needs of the main window.
class FilterHost {
public:
    virtual ~FilterHost() = default;
    virtual QString FileFilterText() const = 0;
    virtual void SetFileFilterText(const QString& text) = 0;
    // The main window's filter box follows every change.
    virtual void SetFilterBoxText(const QString& text) = 0;
    // The active local panel's list, or nullptr.
    virtual PTxShList* ActiveList() const = 0;
};

inline constexpr int kFilterGroups = 28;
// The default pattern list of group i (0 to 27).
QString DefaultFilterGroup(int index);
// The filter text of the checked groups, lowest index first, joined by ";".
QString JoinFilterGroups(const std::array<bool, kFilterGroups>& checked,
    const std::array<QString, kFilterGroups>& captions);

class fFilter : public QDialog {
    Q_OBJECT
public:
    fFilter(FilterHost* host, QWidget* owner);
    ~fFilter() override;

    void ApplyFilter();
    void chkF_Click(int index);
    void chkF_MouseUp(int index, Qt::MouseButton button);
    void chkAll_Click(int index);
    void txtF_Change();
    void tmrF_Timer();
    void Form_Click();

    std::array<QCheckBox*, kFilterGroups> chkF {};
    std::array<QCheckBox*, 4> chkAll {};
    QLineEdit* txtF = nullptr;
    QPointer<CIntervalTimer> tmrF;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void applyPattern();
    void layOutGroups();
    FilterHost* m_host;
    bool m_settingAll = false;
};
