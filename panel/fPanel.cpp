#include "panel/fPanel.h"

#include <QLabel>
#include <QResizeEvent>
#include <QTextEdit>
#include <QTreeWidget>

#include "platform/timer/CIntervalTimer.h"

namespace {
fPanel::FtpSetUp gFtpSetUp = nullptr;
}

void fPanel::setFtpSetUp(FtpSetUp setUp)
{
    gFtpSetUp = setUp;
}

fPanel::fPanel(QWidget* parent)
    : QWidget(parent)
{
    for (int i = 0; i < 6; ++i)
        lblHdr[i] = new QLabel(this);
    picViewer = new QWidget(this);
    rtbViewer = new QTextEdit(picViewer);
    picSpl = new QWidget(this);
    imgSpl = new QWidget(this);
    imgViewerSpl = new QWidget(this);
    for (int i = 0; i < 2; ++i) {
        fraFTP[i] = new QWidget(this);
        lvArray[i] = new QTreeWidget(fraFTP[0]);
    }
    tvFTP = new QTreeWidget(fraFTP[1]);
    txtLog = new QTextEdit(fraFTP[0]);
    tmrPie = new CIntervalTimer(this);
    tmrMRU = new CIntervalTimer(this);
    tmrPTxShList = new CIntervalTimer(this);
}

fPanel::~fPanel() = default;

void fPanel::GoBack() { }
void fPanel::GoForward() { }
void fPanel::GoUp() { }
QString fPanel::GoBackToolTip() const { return vHistory.backToolTip(); }
QString fPanel::GoForwardToolTip() const { return vHistory.forwardToolTip(); }

void fPanel::setbFtp(bool isFtp)
{
    bIsFtp = isFtp;
    if (isFtp && gFtpSetUp)
        gFtpSetUp(*this);
}

bool fPanel::DirtyBit() const { return rtbViewer && rtbViewer->document()->isModified(); }
void fPanel::setDirtyBit(bool fDirtyBitA)
{
    if (rtbViewer)
        rtbViewer->document()->setModified(fDirtyBitA);
}

void fPanel::ToggleHTMLasTXT(bool bBool)
{
    bHtmlAsText = bBool;
    const QString file = sViewedFile;
    ViewFile(file);
}
void fPanel::ViewFile(const QString&) { }
void fPanel::ViewerClearAll() { }
void fPanel::ViewerFrameKill() { }

void fPanel::PTxShList1_OnOleDragDrop(const QMimeData*, qint32&, qint16, qint16, float, float) { }
void fPanel::PTxShList1_OnOleDragOver(const QMimeData*, qint32&, qint16, qint16, float, float,
                                      qint16)
{
}

void fPanel::SelectAll() { }
void fPanel::SelectAllType() { }
void fPanel::UnSelectAllType() { }
void fPanel::InvertSelection() { }
void fPanel::ResizeSCPColumns() { }
void fPanel::tmrPie_Timer()
{
    if (tmrPie)
        tmrPie->setInterval(0);
}

void fPanel::fraFTP_Resize(qint16) { }
void fPanel::mWorkers_Closed(qint16) { }
void fPanel::mWorkers_Status(qint16, const QString&) { }
void fPanel::mWorkers_TransferComplete(qint16, const QString&) { }

void fPanel::Form_Activate() { }
void fPanel::Form_Deactivate() { m_bActive = false; }
void fPanel::Form_Unload() { }
void fPanel::Form_Resize() { }

bool fPanel::viewerShown() const { return picViewer && picViewer->isVisible(); }

void fPanel::PTxShList1_OnFolderChanged() { }
void fPanel::PTxShList1_OnSelectionChanged(PTxShListItem*) { }
void fPanel::PTxShList1_OnMouseDown(qint16, qint16) { }
void fPanel::PTxShList1_OnMouseUp(qint16, qint16) { }
void fPanel::PTxShList1_OnItemAdded(PTxShListItem*) { }
void fPanel::PTxShList1_OnItemDeleted(PTxShListItem*) { }
void fPanel::PTxShList1_OnDblClick() { }
void fPanel::PTxShList1_OnItemExecute(bool&) { }
void fPanel::PTxShList1_OnListingStart() { }
void fPanel::PTxShList1_OnListingDone() { }
void fPanel::PTxShList1_OnKeyDown(qint16&, qint16) { }
void fPanel::PTxShList1_OnKeyUp(qint16, qint16) { bDeleteKeyDown = false; }
void fPanel::PTxShList1_OnEvent36() { }
void fPanel::PTxShList1_OnEvent38() { }
void fPanel::tmrPTxShList_Timer() { }
void fPanel::tmrMRU_Timer() { }
void fPanel::lblHdr_Click(int) { }
void fPanel::lblHdr_MouseUp(int, Qt::MouseButton) { }
void fPanel::lblHdr_DblClick(int) { }

void fPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}
bool fPanel::eventFilter(QObject* watched, QEvent* event)
{
    return QWidget::eventFilter(watched, event);
}

void fPanel::PushHistory() { }
void fPanel::navigateTo(const QString&) { }
void fPanel::setHistoryButtons() { }
fPanel* fPanel::otherPanel() const { return nullptr; }
