#pragma once
// Tarnoly's window: a folder's items with check boxes, and three date-times
// (created, accessed, modified) that "Modify Checked Files Dates Now" puts on
// every checked file, optionally stepped from item to item.

#include "datestamp/TarnolyWidgets.h"
#include "platform/shell/PTxShList.h"
#include "platform/timer/CIntervalTimer.h"

#include <QDateTime>
#include <QWidget>
#include <array>
#include <functional>

class QComboBox;
class QLineEdit;
class QToolButton;

class fTarnoly : public QWidget {
    Q_OBJECT
public:
    // The local time of the clock label; tests fix it.
    using Clock = std::function<QDateTime()>;

    static const QString kCaption;

    // arguments: the command line after the program name.
    explicit fTarnoly(const QStringList& arguments, Clock clock = {}, QWidget* parent = nullptr);
    ~fTarnoly() override;

    // Controls; rows are 0 created, 1 accessed, 2 modified.
    PTxShList* ShLD = nullptr;
    QToolButton* cmdBrowse = nullptr;
    QLabel* lblSHLD = nullptr;
    QLineEdit* txtFileName = nullptr;
    std::array<QPushButton*, 2> cmdCheck {}; // 0 "Uncheck All", 1 "Check All"
    CaptionFrame* frsST = nullptr;
    ClickLabel* lblST = nullptr;
    CaptionFrame* fraOriginal = nullptr;
    QLabel* lblOriginal = nullptr;
    CaptionFrame* fraNew = nullptr;
    std::array<QLabel*, 3> lblChange {};
    std::array<QLineEdit*, 3> txtChange {};
    QLabel* lblInc = nullptr;
    std::array<QLineEdit*, 3> txtInc {};
    QComboBox* cboInc = nullptr;
    WrapCheckBox* chkClrRO = nullptr;
    WrapButton* cmdChange = nullptr;
    CIntervalTimer tmrST;

    // The last valid text of a date box.
    QString txtChangeTag(int row) const { return m_tag.at(row); }

    // Handlers.
    void tmrST_Timer();
    void lblST_Click();
    void txtChange_GotFocus(int row);
    void txtChange_LostFocus(int row);
    void txtInc_Change(int row);
    void ShLD_OnSelectionChanged(const PTxShListItem& item);
    void ShLD_OnMouseUp(int button, int shift, float x, float y);
    void ShLD_DblClick();
    void ShLD_OnItemExecute(bool& handled);
    void cmdBrowse_Click();
    void cmdCheck_Click(int index);
    void cmdChange_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    // The list's columns share its width, so the Modified column shows whole.
    void fitListColumns();
    void Form_Load(const QStringList& arguments);
    void setRow(int row, const QString& text);

    Clock m_clock;
    std::array<QString, 3> m_tag;
    bool m_createdNoteShown = false;
};
