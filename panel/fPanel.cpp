/*
 * Builds a panel's widgets and runs its life from creation to unloading. The constructor makes the
 * controls of both forms and parks the panel off screen; setbFtp then settles once whether
 * localSetUp fills the shell list or the FTP hooks take over. Form_Activate and Form_Deactivate
 * switch the header colours and keep the host in step with the panel in use. Form_Unload stops
 * timers, viewer and list before the host is told, and event holds back the deletion while a
 * listing handler is still running.
 */
#include "panel/fPanel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QResizeEvent>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include "panel/FtpPanelHooks.h"
#include "panel/PanelColours.h"
#include "panel/PanelHost.h"
#include "panel/PanelSettingsKeys.h"
#include "panel/PanelTexts.h"
#include "panel/viewers/ArchiveViewer.h"
#include "panel/viewers/RichTextViewer.h"
#include "panel/viewers/TextViewer.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/Twips.h"
#include "platform/timer/CIntervalTimer.h"

namespace {

// One set of hooks shared by all panels. The static lives inside the function so that it is
// constructed at the first call, whichever code makes it; setFtpHooks destroys the former set when
// it stores a new one.
std::unique_ptr<FtpPanelHooks>& hooksSlot()
{
    static std::unique_ptr<FtpPanelHooks> hooks;
    return hooks;
}

// Design widths of the header labels 1 to 4 (count, close, two thin bars).
constexpr int kHdrWidths[6] = { 0, 855, 195, 30, 30, 30 };

} // namespace

void fPanel::setFtpHooks(std::unique_ptr<FtpPanelHooks> hooks)
{
    hooksSlot() = std::move(hooks);
}

FtpPanelHooks* fPanel::ftpHooks()
{
    return hooksSlot().get();
}

// ---------------------------------------------------------------- creation

fPanel::fPanel(PanelHost* host, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
{
    // The grips lie under the windowed controls: created first, they stay
    // below them, so only the gaps between list, viewer and frames take the mouse.
    imgSpl = new QWidget(this);
    imgSpl->setObjectName(QStringLiteral("imgSpl"));
    imgSpl->setCursor(Qt::SizeHorCursor);
    imgViewerSpl = new QWidget(this);
    imgViewerSpl->setObjectName(QStringLiteral("imgViewerSpl"));

    PTxShList1 = new PTxShList(this);
    PTxShList1->setObjectName(QStringLiteral("PTxShList1"));

    picViewer = new QWidget(this);
    picViewer->setObjectName(QStringLiteral("picViewer"));
    picViewer->setAutoFillBackground(true);
    createViewers();
    watchPieCanvas();

    for (int i = 0; i < 2; ++i) {
        fraFTP[i] = new QWidget(this);
        fraFTP[i]->setObjectName(QStringLiteral("fraFTP%1").arg(i));
    }
    for (int i = 0; i < 2; ++i) {
        lvArray[i] = new QTreeView(fraFTP[0]);
        lvArray[i]->setObjectName(QStringLiteral("lvArray%1").arg(i));
    }
    tvFTP = new QTreeView(fraFTP[1]);
    tvFTP->setObjectName(QStringLiteral("tvFTP"));
    txtLog = new QTextEdit(fraFTP[0]);
    txtLog->setObjectName(QStringLiteral("txtLog"));

    QFont hdrFont(QStringLiteral("Arial"));
    hdrFont.setPointSizeF(8);
    for (int i = 0; i < 6; ++i) {
        lblHdr[i] = new QLabel(this);
        lblHdr[i]->setObjectName(QStringLiteral("lblHdr%1").arg(i));
        lblHdr[i]->setFont(hdrFont);
        lblHdr[i]->setAutoFillBackground(true);
        // A QLabel has no click signal, so the headers' mouse events reach the panel through
        // eventFilter.
        lblHdr[i]->installEventFilter(this);
    }
    lblHdr[1]->setAlignment(Qt::AlignCenter);
    lblHdr[2]->setAlignment(Qt::AlignCenter);
    lblHdr[2]->setText(QStringLiteral("x"));
    // Without tracking, move events would arrive only while a button is held, too late to show
    // that the pointer is over the label.
    lblHdr[1]->setMouseTracking(true);
    lblHdr[2]->setMouseTracking(true);
    SetLabelColours(lblHdr[0], 0x8000000D, 0x8000000E);
    SetLabelColours(lblHdr[1], 0x80000002, 0x80000013);
    SetLabelColours(lblHdr[3], 0x80000014, 0x80000013);
    SetLabelColours(lblHdr[4], 0x80000015, 0x80000013);
    SetLabelColours(lblHdr[5], 0x80000015, 0x80000013);
    for (int i = 1; i <= 4; ++i)
        lblHdr[i]->resize(TwipsToPixels(this, kHdrWidths[i]), TwipsToPixels(this, kHeaderHeight));

    picSpl = new QLabel(this);
    picSpl->setObjectName(QStringLiteral("picSpl"));
    picSpl->hide();
    imgSpl->installEventFilter(this);
    imgViewerSpl->installEventFilter(this);

    connect(PTxShList1, &PTxShList::OnItemAdded, this, &fPanel::PTxShList1_OnItemAdded);
    connect(PTxShList1, &PTxShList::OnDblClick, this, &fPanel::PTxShList1_OnDblClick);
    connect(PTxShList1, &PTxShList::OnKeyDown, this, &fPanel::PTxShList1_OnKeyDown);
    connect(PTxShList1, &PTxShList::OnKeyUp, this, &fPanel::PTxShList1_OnKeyUp);
    connect(PTxShList1, &PTxShList::OnMouseDown, this,
        [this](int button, int shift) { PTxShList1_OnMouseDown(button, shift); });
    connect(PTxShList1, &PTxShList::OnMouseUp, this,
        [this](int button, int shift) { PTxShList1_OnMouseUp(button, shift); });
    connect(PTxShList1, &PTxShList::OnItemDeleted, this, &fPanel::PTxShList1_OnItemDeleted);
    connect(PTxShList1, &PTxShList::OnItemRenamed, this, &fPanel::PTxShList1_OnItemRenamed);
    connect(PTxShList1, &PTxShList::OnItemChanged, this,
        [this](const PTxShListItem& item) { PTxShList1_OnItemRenamed(item, item.PathName()); });
    connect(PTxShList1, &PTxShList::OnFolderChanged, this, &fPanel::PTxShList1_OnFolderChanged);
    connect(
        PTxShList1, &PTxShList::OnSelectionChanged, this, &fPanel::PTxShList1_OnSelectionChanged);
    connect(PTxShList1, &PTxShList::OnItemExecute, this, &fPanel::PTxShList1_OnItemExecute);
    connect(PTxShList1, &PTxShList::OnListingStarted, this, &fPanel::PTxShList1_OnListingStart);
    connect(PTxShList1, &PTxShList::OnListingDone, this, &fPanel::PTxShList1_OnListingDone);
    connect(PTxShList1, &PTxShList::CountChanged, this, &fPanel::ShowItemCount);
    connect(PTxShList1, &PTxShList::OnOleDragOver, this, &fPanel::PTxShList1_OnOleDragOver);
    connect(PTxShList1, &PTxShList::OnOleDragDrop, this, &fPanel::PTxShList1_OnOleDragDrop);
    connect(PTxShList1, &PTxShList::OnItemsCommand, this, [this] { PTxShList1_OnEvent36(); });
    connect(PTxShList1, &PTxShList::OnBeginDrag, this, [this] { PTxShList1_OnEvent38(); });

    // Load.
    tmrPie = new CIntervalTimer(this);
    tmrMRU = new CIntervalTimer(this);
    tmrPTxShList = new CIntervalTimer(this);
    connect(tmrPie, &CIntervalTimer::Timer, this, &fPanel::tmrPie_Timer);
    connect(tmrMRU, &CIntervalTimer::Timer, this, &fPanel::tmrMRU_Timer);
    connect(tmrPTxShList, &CIntervalTimer::Timer, this, &fPanel::tmrPTxShList_Timer);
    lblHdr[1]->setCursor(Qt::PointingHandCursor);
    lblHdr[2]->setCursor(Qt::PointingHandCursor);

    picViewer->hide();
    MoveLeftTwips(picViewer, kOffScreenLeft);
    MoveLeftTwips(this, kOffScreenLeft);
    updateViewerGripCursor();
    bool ok = false;
    // Text that isn't a number leaves ok false, so the bar falls back to 3000 rather than to the 0
    // that toFloat returns.
    const float barPos = ReadSettingText(kFtpBarValueName, QStringLiteral("3000")).toFloat(&ok);
    layout.nFtpBarPos = ok ? barPos : 3000.0f;
    ViewerClearAll();
    if (m_host)
        SetWidgetBackground(picViewer, m_host->Option(PanelOption::ViewerBackColor).toLongLong());
}

// Defined here, where the classes held by m_richText and m_archive are complete; the header only
// declares them, and unique_ptr must see the whole type to delete it.
fPanel::~fPanel() = default;

void fPanel::updateViewerGripCursor()
{
    const bool tiled = m_host && m_host->Option(PanelOption::TileViewerVertically).toBool();
    imgViewerSpl->setCursor(tiled ? Qt::SizeHorCursor : Qt::SizeVerCursor);
}

// -------------------------------------------------------------- properties

bool fPanel::DirtyBit() const
{
    return textViewer && textViewer->isModified();
}

void fPanel::setDirtyBit(bool fDirtyBitA)
{
    if (textViewer)
        textViewer->setModified(fDirtyBitA);
}

void fPanel::ToggleHTMLasTXT(bool bBool)
{
    bHtmlAsText = bBool;
    // ViewFile takes its path by reference, so a copy is passed: handing over sViewedFile itself
    // would let a change of that member alter the argument midway.
    const QString file = sViewedFile;
    ViewFile(file);
}

bool fPanel::viewerShown() const
{
    // isHidden reads the widget's own flag; isVisible would also be false while the panel or
    // window around it isn't shown, and the layout would lose the viewer's area.
    return picViewer && !picViewer->isHidden();
}

bool fPanel::pieMode() const
{
    return picViewer && picViewer->property("Tag").toString() == QLatin1String("Pie");
}

void fPanel::setbFtp(bool isFtp)
{
    // The kind is set once; a second let changes nothing.
    if (m_kindSet)
        return;
    // Set before the set-up runs, so a call that comes back in from it does nothing.
    m_kindSet = true;
    MakeWorkingFolder(WorkingFolder::Tmp);
    if (isFtp) {
        bIsFtp = true;
        if (FtpPanelHooks* hooks = ftpHooks())
            hooks->setUp(*this);
    } else {
        localSetUp();
    }
    if (m_host)
        m_host->SetCaption(QStringLiteral("Dir Loaded"));
}

// Goes from folder to look to refresh: the list gets its folder, then the host's options, and only
// then automatic refresh, drops and a first Refresh. The folder handler is called directly at the
// end. Without a host the folder is still chosen, with a panel count of 0, and the list keeps its
// default look.
void fPanel::localSetUp()
{
    const int panelCount = m_host ? m_host->State().panelCount : 0;
    const QString remembered
        = ReadSettingText(RememberedFolderValueName(panelCount), QStringLiteral("Desktop"));
    QString clip;
    if (QClipboard* cb = QGuiApplication::clipboard())
        clip = cb->text();
    const QString start
        = ChooseStartFolder(panelCount, clip, remembered, DefaultStartFolderRules());
    if (m_host)
        m_host->SetCaption(QStringLiteral("Loading:") + start);

    if (start != QLatin1String("Desktop")) {
        if (!PTxShList1->Folder()->setPathName(start))
            PTxShList1->Folder()->setPathName(QString());
    } else {
        sFolderDisplayName = QStringLiteral("Desktop");
        PTxShList1->Folder()->setCSIDL(PTxShFolder::kCsidlDesktop);
    }

    if (PanelHost* m = m_host) {
        PTxShList1->setGridLines(m->Option(PanelOption::ShowGridLines).toBool());
        bool viewChosen = false;
        // The flag tells a stored 0 from an option that holds no number, for which the list keeps
        // its view.
        const int view = m->Option(PanelOption::InitialView).toString().toInt(&viewChosen);
        if (viewChosen)
            PTxShList1->setViewStyle(view);
        PTxShList1->setForeColor(
            OleColorToQColor(m->Option(PanelOption::ListForeColor).toLongLong(), palette()));
        PTxShList1->setBackColor(
            OleColorToQColor(m->Option(PanelOption::ListBackColor).toLongLong(), palette()));
        QFont font(m->Option(PanelOption::FileFontName).toString());
        // An unset size converts to 0, which Qt refuses as a point size, so the font then keeps
        // its default.
        const float size = m->Option(PanelOption::FileFontSize).toFloat();
        if (size > 0)
            font.setPointSizeF(size);
        font.setBold(m->Option(PanelOption::FileFontBold).toBool());
        PTxShList1->setFont(font);
    }
    PTxShList1->setAutoRefresh(true);
    PTxShList1->setOleDropEnabled(true);
    PTxShList1->Refresh();
    PTxShList1_OnFolderChanged();
}

// --------------------------------------------------------- form lifecycle

void fPanel::setHistoryButtons()
{
    // Only the active local panel may write to the host's buttons; a background panel whose
    // history changes would otherwise replace the state shown for the active one.
    if (!m_bActive || bIsFtp || !m_host)
        return;
    m_host->SetHistoryButtons(vHistory.canGoBack(), vHistory.canGoForward());
}

void fPanel::Form_Activate()
{
    if (m_unloaded)
        return;
    // Qt reports no focus widget while the application is inactive; the window still remembers the
    // child that will get the focus back.
    QWidget* focus = QApplication::focusWidget();
    if (!focus && window())
        focus = window()->focusWidget();
    if (!focus || (focus != this && !isAncestorOf(focus)) || qobject_cast<QLabel*>(focus))
        return;

    m_bActive = true;
    SetLabelColours(lblHdr[0], 0x80000002, 0x80000009);
    SetLabelBackground(lblHdr[1], 0x80000002);

    PanelHost* m = m_host;
    if (!m)
        return;
    m->ShowActiveSide(FMts());

    if (bIsFtp) {
        m->SetCaption(lblHdr[0]->text());
    } else {
        raise();
        if (tmrMRU)
            tmrMRU->setInterval(m->Option(PanelOption::MruAddDelay).toInt());
        if (CIntervalTimer* ms = m->MemoryTimer())
            ms->setInterval(2000);
        m->SetOption(PanelOption::HtmlasAscii, bHtmlAsText);
        m->SetCaption(sPanelTitle);
        m->FollowInTree(PTxShList1);
        m->SetPathBoxText(sFolderPath, false);
    }

    m->SetLocalCommandsEnabled(!bIsFtp);
    // Written directly, since setHistoryButtons would skip an FTP panel and leave the previous
    // panel's state on the buttons.
    m->SetHistoryButtons(vHistory.canGoBack(), vHistory.canGoForward());
    m->SelectTab(this);
    m->ArrangeChildren();
}

void fPanel::Form_Deactivate()
{
    m_bActive = false;
    PanelHost* m = m_host;
    if (!bIsFtp && m) {
        // The caption stays unset while the host is loading, so only the folder is passed on; an
        // empty path is named even then.
        std::optional<QString> caption;
        if (sFolderPath.isEmpty())
            caption = QStringLiteral("My Computer");
        else if (!m->State().loading)
            caption = LastFolderCaption(sFolderPath);
        m->SetLastFolderVisited(sFolderPath, caption);
    }
    // Deactivated doesn't mean hidden: a panel whose tab is still selected keeps its place, unless
    // the host's panelState is 2, and just takes the inactive colours.
    if (m && !m->TabSelected(this))
        MoveLeftTwips(this, kOffScreenLeft);
    if (m && m->State().panelState == 2)
        MoveLeftTwips(this, kOffScreenLeft);
    SetLabelColours(lblHdr[0], 0x80000003, 0x80000013);
    SetLabelBackground(lblHdr[1], 0x80000003);
}

void fPanel::Form_Unload()
{
    if (m_unloaded)
        return;
    // Raised first, so that a second call, or an activation set off by the steps below, returns at
    // once.
    m_unloaded = true;
    // A fill still on the stack is over.
    while (m_scansCounted > 0)
        scanEnded();
    // Every step runs whatever the state of the others.
    if (txtLog)
        txtLog->clear();
    if (textViewer)
        textViewer->clear();
    setDirtyBit(false);
    for (QPointer<CIntervalTimer>* t : { &tmrPie, &tmrMRU, &tmrPTxShList }) {
        if (CIntervalTimer* timer = t->data()) {
            timer->setInterval(0);
            // deleteLater leaves the timer alive until the event loop runs again, so it is stopped
            // and cut off from the panel first. Clearing the pointer afterwards makes tests such
            // as the one in Form_Activate skip it.
            timer->disconnect(this);
            // Its own tick may be on the stack (the close label's deferred close).
            timer->deleteLater();
        }
        *t = nullptr;
    }
    ViewerFrameKill();
    if (PTxShList1) {
        PTxShList1->setAutoRefresh(false);
        PTxShList1->setOleDropEnabled(false);
    }
    if (bIsFtp) {
        if (FtpPanelHooks* hooks = ftpHooks())
            hooks->unload(*this);
    }
    if (m_host)
        m_host->PanelUnloaded(this);
}

fPanel* fPanel::otherPanel() const
{
    // With sides 0 and 1, 1 - FMts is the opposite one. The result is null without a host or a
    // visible panel there, and when the host answers with this very panel.
    fPanel* other = m_host ? m_host->VisiblePanel(1 - FMts()) : nullptr;
    return other == this ? nullptr : other;
}

bool fPanel::event(QEvent* event)
{
    // Closed while its listing's handler lets events run: the handlers below
    // it on the stack still use the panel and its list, so it goes once they
    // have returned.
    if (event->type() == QEvent::DeferredDelete && ListingHandlerRunning()) {
        // Returning true uses up this deletion; the zero timer asks again from a later pass of the
        // event loop, and the cycle repeats until no handler is running. With the panel as the
        // timer's context, the retry is dropped if its parent destroys it first.
        QTimer::singleShot(0, this, [this] { deleteLater(); });
        return true;
    }
    return QWidget::event(event);
}

void fPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}
