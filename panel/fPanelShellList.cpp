// The panel around its local shell list: the list's events, the deferred
// list actions and the header labels.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>

#include "panel/FolderSizes.h"
#include "panel/FtpPanelHooks.h"
#include "panel/PanelColours.h"
#include "panel/PanelHost.h"
#include "panel/PanelSettingsKeys.h"
#include "panel/PanelTexts.h"
#include "panel/fPanel.h"
#include "panel/viewers/TextViewer.h"
#include "platform/files/NativeName.h"
#include "platform/propertybag/TransferClipboardData.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/Twips.h"
#include "platform/timer/CIntervalTimer.h"

namespace {

// Virtual key codes the list reports.
enum : int {
    vkTab = 9,
    vkEnter = 13,
    vkInsert = 45,
    vkDelete = 46,
    vkF3 = 114,
    vkOem4 = 219, // [
    vkOem6 = 221, // ]
};

} // namespace

// ------------------------------------------------------- folder changed

void fPanel::PTxShList1_OnFolderChanged()
{
    if (m_unloaded)
        return;
    PTxShFolder* folder = PTxShList1->Folder();
    // The old path is kept because both steps below compare against it. When the same folder is
    // reported again, left equals sFolderPath and neither the side bar nor the viewer is cleared.
    const QString left = sFolderPath;
    sFolderPath = folder->PathName();
    PanelHost* m = m_host;
    // The side bar keeps no file of the folder left behind.
    if (m && !bIsFtp && left != sFolderPath)
        m->InfoFolderLeft(left);
    // The viewer shows nothing of a folder left behind; an edit there is
    // offered for saving first.
    if (!bIsFtp && !left.isEmpty() && left != sFolderPath && textViewer) {
        // Saving comes before ViewerClearAll, which would otherwise drop the edit. The panel can
        // be unloaded during the save, so the flag is read again before anything more is touched.
        textViewer->saveBack();
        if (m_unloaded)
            return;
        ViewerClearAll();
    }

    if (!bIsFtp) {
        // Cancels the entry still waiting for the previous folder. tmrMRU_Timer reads sFolderPath
        // only when it fires, so a countdown left running would credit the new folder with time
        // spent in the old one.
        if (tmrMRU)
            tmrMRU->setInterval(0);

        const PanelHostState state = m ? m->State() : PanelHostState();
        const bool loading = state.loading;
        const QString rememberName = RememberedFolderValueName(state.panelCount);
        // A folder with an empty Pidl is treated as the desktop too. It then gets no display name
        // and takes the second branch below.
        const bool isDesktop = folder->IsDesktop() || folder->Pidl().isEmpty();
        const QString displayName = isDesktop ? QString() : folder->DisplayName();
        if (!displayName.isEmpty()) {
            sPanelTitle = displayName;
            if (m) {
                bool overlay = false;
                qint32 openIcon = 0;
                m->SetTabIcon(this, m->GetPathIcon(0, sFolderPath, overlay, openIcon));
            }
            // While the host is loading, neither branch writes the remembered folder, so opening
            // panels does not replace the stored value.
            if (!loading && sPanelTitle != sFolderDisplayName)
                WriteSettingText(rememberName, sFolderPath);
        } else if (isDesktop) {
            sPanelTitle = QStringLiteral("Desktop");
            if (m)
                m->SetTabIcon(this, 2);
            if (!loading)
                WriteSettingText(rememberName, QStringLiteral("Desktop"));
        }
        // Must run before the title is replaced by the path below. For a folder shown as "Music"
        // at C:/Music, sFolderDisplayName becomes "Music" and sPanelTitle ends as "C:/Music".
        sFolderDisplayName = sPanelTitle;

        if (m) {
            if (CIntervalTimer* info = m->InfoTimer())
                info->setInterval(400);
            // The interval is written back unchanged, so a timer standing at 0 stays at 0.
            if (CIntervalTimer* ms = m->MemoryTimer())
                ms->setInterval(ms->Interval());
        }
        const bool pathBoxEnabled = m && m->State().pathBoxEnabled;
        if (sFolderPath.isEmpty()) {
            if (pathBoxEnabled)
                m->SetPathBoxText(QString(), false);
        } else {
            sPanelTitle = sFolderPath;
            // An ordinary folder that happens to be called "Desktop" keeps its path as the title;
            // only the real desktop gets the bare word. Neither one starts the recent-folder
            // delay.
            if (sFolderDisplayName == QLatin1String("Desktop")) {
                if (isDesktop)
                    sPanelTitle = QStringLiteral("Desktop");
            } else if (tmrMRU && m) {
                tmrMRU->setInterval(m->Option(PanelOption::MruAddDelay).toInt());
            }
            if (pathBoxEnabled)
                m->SetPathBoxText(sFolderPath, true);
        }

        lblHdr[0]->setText(sPanelTitle);
        ShowItemCount();
        if (m) {
            m->SetTabCaption(
                this, LocalTabCaption(m->Option(PanelOption::FullPathTabBar).toBool()));
            m->SetCaption(sPanelTitle);
            if (!loading)
                m->SetLastFolderVisited(sFolderPath, LastFolderCaption(sFolderPath));
        }
        PushHistory();
    }
    // Outside the local branch, so the Type column is adjusted for an FTP panel as well.
    ResizeSCPColumns();
}

// ---------------------------------------------------------- selection

void fPanel::PTxShList1_OnSelectionChanged(const PTxShListItem& item)
{
    if (m_unloaded)
        return;
    PanelHost* m = m_host;
    if (CIntervalTimer* ms = m ? m->MemoryTimer() : nullptr)
        ms->setInterval(ms->Interval());
    // The event also reports items that lose their selection; Selected() keeps those from becoming
    // the side bar's file.
    if (m && m->State().sideBarShown && item && item.Selected()) {
        m->SetInfoFile(item.PathName());
        if (CIntervalTimer* info = m->InfoTimer())
            info->setInterval(400);
    }
    // The viewer follows the selection only while it holds no unsaved edit and the item is the
    // sole one selected.
    if (viewerShown() && item && !DirtyBit() && item.Selected()) {
        bool another = false;
        // Stops at the first selected item in another position, so a large selection is not walked
        // to its end. With items 4 and 7 selected and 4 reported, 7 ends the search and the viewer
        // stays as it is.
        auto search = PTxShList1->StartSearch();
        search->setSelectedOnly(true);
        search->setKind(PTxShItemSearch::kKindAll);
        for (PTxShListItem it = search->Next(); it; it = search->Next()) {
            if (it.Position() != item.Position()) {
                another = true;
                break;
            }
        }
        const QString path = item.PathName();
        if (!another && path != sViewedFile) {
            // Info tips stay off from here until the next mouse press in the list, where
            // PTxShList1_OnMouseDown turns them on again.
            PTxShList1->setInfoTips(false);
            // Set before ViewFile, so that another event for the same file finds the path equal
            // and does not load it a second time.
            sViewedFile = path;
            ViewFile(path);
        }
    }
}

void fPanel::PTxShList1_OnMouseDown(int, int)
{
    if (!PTxShList1->InfoTips())
        PTxShList1->setInfoTips(true);
}

void fPanel::PTxShList1_OnItemAdded(const PTxShListItem& item)
{
    if (!g_bNewFileSystemObject || !item)
        return;
    // The flag serves one item: it is cleared before the name editor opens, so items added later
    // are neither selected nor put into editing. The item is copied because the parameter is
    // const.
    g_bNewFileSystemObject = false;
    PTxShListItem added = item;
    added.setSelected(true);
    added.EditText();
}

// Keeps a selection in the list after a deletion by key. The neighbour is selected only if this
// panel is active, the delete key started it and nothing else is still selected.
void fPanel::PTxShList1_OnItemDeleted(const PTxShListItem& item)
{
    // The information bar never goes on showing an item that is gone; a
    // thousand items deleted together arm its timer once.
    if (PanelHost* m = m_host; m && m->State().sideBarShown) {
        if (CIntervalTimer* info = m->InfoTimer(); info && info->Interval() == 0)
            info->setInterval(400);
    }
    if (m_bActive && bDeleteKeyDown && item) {
        const int removed = item.Position();
        bool another = false;
        auto search = PTxShList1->StartSearch();
        search->setSelectedOnly(true);
        for (PTxShListItem it = search->Next(); it; it = search->Next()) {
            // The deleted item may still turn up among the selected ones, so its own position does
            // not count as another selection.
            if (it.Position() != removed) {
                another = true;
                break;
            }
        }
        if (!another) {
            const int select = SelectionAfterDelete(PTxShList1->Items().Count(), removed);
            // A negative result means there is no item left to select.
            if (select >= 0) {
                PTxShListItem next = PTxShList1->Items().Item(select);
                if (next)
                    next.setSelected(true);
            }
        }
    }
    // Cleared after the first deleted item: of several deleted by one key press, only the first
    // can move the selection.
    bDeleteKeyDown = false;
}

void fPanel::PTxShList1_OnItemRenamed(const PTxShListItem& item, const QString& oldPath)
{
    // A renamed or changed item: the side bar and the header follow it.
    if (m_unloaded || !item)
        return;
    PanelHost* m = m_host;
    if (m && m->State().sideBarShown && item.Selected()) {
        m->SetInfoFile(item.PathName());
        if (CIntervalTimer* info = m->InfoTimer())
            info->setInterval(400);
    }
    ItemRenamed(oldPath, item.PathName());
}

// Carries a rename over to whatever shows the file by path. An empty or unchanged path ends it at
// once, so callers need not check.
void fPanel::ItemRenamed(const QString& oldPath, const QString& newPath)
{
    if (m_unloaded || oldPath.isEmpty() || newPath.isEmpty() || oldPath == newPath)
        return;
    if (PanelHost* m = m_host)
        m->InfoFileRenamed(oldPath, newPath);
    // Without the new path here, the next selection of the renamed file would count as a different
    // file and load it again. The viewer's content is left alone; only the path and header change.
    if (oldPath == sViewedFile) {
        sViewedFile = newPath;
        if (lblHdr[0])
            lblHdr[0]->setText(DisplayFileName(sViewedFile));
    }
}

// With nothing selected the double click hit empty space, which leads to the parent folder.
void fPanel::PTxShList1_OnDblClick()
{
    if (!PTxShList1->Selected())
        GoUp();
}

// Opens the selected file through the host. handled is set only when OpenDocument returns an empty
// error; in every other case it keeps the value the caller gave it.
void fPanel::PTxShList1_OnItemExecute(bool& handled)
{
    const PTxShListItem selected = PTxShList1->Selected();
    // A folder opens in the list itself, not in another program.
    if (!selected || selected.IsFolder())
        return;
    const QString p = selected.PathName();
    if (p.isEmpty())
        return;
    if (PanelHost* m = m_host) {
        m->SetCaption(DisplayFileName(p));
        // A file nothing opens says so where the user looks.
        const QString error = m->OpenDocument(p);
        if (error.isEmpty())
            handled = true;
        else
            m->SetCaption(error);
    }
}

void fPanel::PTxShList1_OnMouseUp(int button, int)
{
    // Only a right click with nothing selected gets the panel's own menu.
    if (m_unloaded || button != PTxShList::RightButton || PTxShList1->Selected())
        return;
    if (PanelHost* m = m_host) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        m->SetListMenuPasteEnabled(data && data->hasUrls());
    }
    // Action 1 is the list menu, action 2 closes the panel. There is one slot, so a later request
    // replaces one that has not run yet.
    lPendingListAction = 1;
    if (tmrPTxShList)
        tmrPTxShList->setInterval(100);
}

void fPanel::tmrPTxShList_Timer()
{
    if (tmrPTxShList)
        tmrPTxShList->setInterval(0);
    // The action is taken out and the slot emptied before anything runs, since both actions can
    // lead to further events and the second can remove this panel.
    const qint32 action = lPendingListAction;
    lPendingListAction = 0;
    PanelHost* m = m_host;
    if (!m || m_unloaded)
        return;
    if (action == 1) {
        // The popup does not wait: the menu's choice runs from the event loop.
        m->PopupListMenu();
    } else if (action == 2) {
        // Close this panel, even when another one became active meanwhile.
        QPointer<fPanel> self(this);
        // The close command works on the active panel, so this one has to be made active first.
        if (m->ActivePanel() != this) {
            PTxShList1->ViewWidget()->setFocus(Qt::OtherFocusReason);
            m->activatePanel(this);
        }
        // Checked again because activation may run other code: self must come first in the test,
        // and if a different panel is active now, nothing is closed.
        if (self && m->ActivePanel() == this)
            m->mnuWindowCloseActivePanel_Click();
    }
}

// -------------------------------------------------------------- listing

void fPanel::PTxShList1_OnListingStart()
{
    if (m_unloaded)
        return;
    if (pieMode())
        picViewer->update();
}

// Counts a scan twice: in gFolderScanDepth for all panels, and in m_scansCounted for this panel's
// share of it.
void fPanel::scanStarted()
{
    ++m_scansCounted;
    ++gFolderScanDepth;
}

void fPanel::scanEnded()
{
    // Keeps a surplus call from taking away another panel's scan. With a global depth of 3 and a
    // share of 1, the first call leaves 2 and 0, and a second changes nothing.
    if (m_scansCounted == 0)
        return;
    --m_scansCounted;
    --gFolderScanDepth;
}

void fPanel::PTxShList1_OnListingDone()
{
    if (m_unloaded)
        return;
    // Sizes are read only when the pie view or the option needs them; otherwise the listing ends
    // with the item count.
    if (pieMode() || (m_host && m_host->Option(PanelOption::DirectorySizeRead).toBool())) {
        QPointer<fPanel> self(this);
        scanStarted();
        ++m_listingsOnStack;
        // Undoes both counts on every way out, including the early returns below. If the panel was
        // destroyed while events ran, self is null and its members are not touched.
        const auto ended = qScopeGuard([self] {
            if (self) {
                self->scanEnded();
                --self->m_listingsOnStack;
            }
        });
        if (PTxShList1->Columns().Count() > 2) {
            QCoreApplication::processEvents();
            // The panel may have been closed while other events ran.
            if (!self || m_unloaded)
                return;
            FillFolderSizes();
            if (!self || m_unloaded)
                return;
        }
    }
    ShowItemCount();
}

void fPanel::ShowItemCount()
{
    // An FTP panel's header counts its remote list.
    if (m_unloaded || bIsFtp || !lblHdr[1])
        return;
    const QString count = QString::number(PTxShList1->Items().Count());
    // While the label reads "Refresh", the count waits behind it.
    if (m_hdrHighlighted[1])
        m_hdr1Caption = count;
    else
        lblHdr[1]->setText(count);
}

void fPanel::ShowChangedItem(const QString& path)
{
    // The slash stays in until cleanPath, so a root keeps its own. "C:/a/b.txt" gives "C:/a/" and
    // then "C:/a"; the list's path is cleaned the same way, so a trailing slash cannot spoil the
    // comparison.
    const QString folder = QDir::cleanPath(path.left(path.lastIndexOf(QLatin1Char('/')) + 1));
    QList<QPointer<PTxShList>> lists;
    for (int n = 1; n <= 9 && m_host; ++n) {
        const fPanel* p = m_host->Panel(n);
        if (p && !p->bIsFtp && p->PTxShList1)
            lists << p->PTxShList1;
    }
    // With no host, or no local panel found, this panel's own list is the one to follow the
    // change.
    if (lists.isEmpty())
        lists << PTxShList1;
    // Each list may run events while it follows: the others are checked again.
    for (const QPointer<PTxShList>& list : std::as_const(lists)) {
        if (list && QDir::cleanPath(list->Folder()->PathName()) == folder)
            list->FollowChanges();
    }
}

void fPanel::PTxShList1_OnEvent36()
{
    if (m_host)
        m_host->SetInfoFile(QString());
}

void fPanel::PTxShList1_OnEvent38()
{
    QClipboard* cb = QGuiApplication::clipboard();
    const QMimeData* data = cb ? cb->mimeData() : nullptr;
    // Clears the clipboard only when it holds this program's transfer format; other content stays.
    if (data && data->hasFormat(platform::TransferClipFormat()))
        cb->clear();
}

// ------------------------------------------------------------------ keys

void fPanel::PTxShList1_OnKeyDown(int& KeyCode, int Shift)
{
    // Each key press starts afresh, so the flag stands only for a Delete or Shift+Delete that is
    // the latest key.
    bDeleteKeyDown = false;
    if (m_unloaded)
        return;
    PanelHost* m = m_host;
    QPointer<fPanel> self(this);
    // Matches the exact modifier state: a combination such as Ctrl+Shift falls through to default.
    // Keys acted on are mostly set to 0 in the caller's variable; Delete keeps its code because
    // here it only raises the flag.
    switch (Shift) {
    case 0:
        if (KeyCode == vkTab) {
            if (fPanel* other = otherPanel()) {
                KeyCode = 0;
                other->PTxShList1->ViewWidget()->setFocus(Qt::TabFocusReason);
                // The focus change activates it when the window has the focus.
                if (m && m->ActivePanel() != other)
                    m->activatePanel(other);
            }
        } else if (KeyCode == vkDelete) {
            bDeleteKeyDown = true;
        } else if (KeyCode == vkF3) {
            if (m)
                m->mnuFileFind_Click();
        }
        break;
    case PTxShList::ShiftMask:
        if (KeyCode == vkDelete) {
            bDeleteKeyDown = true;
        } else if (KeyCode == vkInsert && PTxShList1->HasViewFocus()) {
            KeyCode = 0;
            PTxShList1->DoCommandForFolder(QStringLiteral("Paste"));
        }
        break;
    case PTxShList::CtrlMask:
        if (KeyCode == vkInsert && PTxShList1->HasViewFocus()) {
            KeyCode = 0;
            PTxShList1->DoCommandForAllSelected(QStringLiteral("Copy"));
        } else if (KeyCode == vkOem4 || KeyCode == vkOem6) {
            QPointer<fPanel> other(otherPanel());
            // Leaves before KeyCode is zeroed, so without a local panel opposite the key passes on
            // unchanged.
            if (!other || other->bFtp())
                break;
            // Has to be read before KeyCode is set to 0, or every press would come out as a cut.
            const bool copy = KeyCode == vkOem4;
            KeyCode = 0;
            PTxShList1->DoCommandForAllSelected(
                copy ? QStringLiteral("Copy") : QStringLiteral("Cut"));
            // The paste may ask about names that exist; either panel may be
            // gone when it returns.
            if (other && self)
                other->PTxShList1->DoCommandForFolder(QStringLiteral("Paste"));
        }
        break;
    case PTxShList::AltMask:
        if (KeyCode == vkEnter) {
            KeyCode = 0;
            if (m)
                m->mnuFileProperties_Click();
        }
        break;
    default:
        break;
    }
}

void fPanel::PTxShList1_OnKeyUp(int, int)
{
    bDeleteKeyDown = false;
}

// ------------------------------------------------------- header labels

void fPanel::lblHdr_Highlight(int Index, bool on)
{
    if (Index != 1 && Index != 2)
        return;
    QLabel* label = lblHdr[Index];
    // Mouse moves call this over and over. Without this return a second pass would save "Refresh"
    // as the caption, and the item count would be lost.
    if (on == m_hdrHighlighted[Index])
        return;
    m_hdrHighlighted[Index] = on;
    if (on) {
        SetLabelForeground(label, 0xFFFFFF);
        if (Index == 1) {
            m_hdr1Caption = label->text();
            label->setText(QStringLiteral("Refresh"));
        }
    } else if (Index == 1) {
        SetLabelForeground(label, 0x80000013);
        label->setText(m_hdr1Caption);
    } else {
        SetLabelForeground(label, 0x80000012);
    }
}

void fPanel::lblHdr_Click(int Index)
{
    if (m_unloaded || (Index != 1 && Index != 2))
        return;
    PTxShList1->ViewWidget()->setFocus(Qt::MouseFocusReason);
    if (Index == 1) {
        // The highlight is ended by hand before the refresh, so that ShowItemCount writes the new
        // count straight to the label instead of holding it back.
        m_hdrHighlighted[1] = false;
        SetLabelForeground(lblHdr[1], 0x80000013);
        lblHdr[1]->setText(m_hdr1Caption);
        // What F5 in the list does; the listing-done event rewrites the count.
        PTxShList1->Refresh();
    } else {
        m_hdrHighlighted[2] = false;
        SetLabelForeground(lblHdr[2], 0x80000012);
        // Closing waits for the timer, so the click has returned through eventFilter before this
        // panel can go away.
        lPendingListAction = 2;
        if (tmrPTxShList)
            tmrPTxShList->setInterval(100);
    }
}

void fPanel::lblHdr_MouseUp(int Index, Qt::MouseButton button)
{
    if (Index != 0 || button != Qt::RightButton)
        return;
    const QString path = PTxShList1->Folder()->PathName();
    // A folder without a path leaves the clipboard as it was.
    if (path.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(path);
    if (PanelHost* m = m_host)
        m->SetCaption(u'"' + path + u'"' + QStringLiteral(" Copied to Clipboard"));
}

void fPanel::lblHdr_DblClick(int Index)
{
    PanelHost* m = m_host;
    if (Index != 0 || !m)
        return;
    if (m->State().panelsMaximized)
        m->mnuWindowRestore_Click();
    else
        m->mnuWindowMaximize_Click();
}

bool fPanel::eventFilter(QObject* watched, QEvent* event)
{
    for (int i = 0; i < 3; ++i) {
        if (watched != lblHdr[i])
            continue;
        switch (event->type()) {
        case QEvent::Enter:
        // A move counts like entering: after a click has ended the highlight, the next move over
        // the label brings it back.
        case QEvent::MouseMove:
            lblHdr_Highlight(i, true);
            break;
        case QEvent::Leave:
            lblHdr_Highlight(i, false);
            break;
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (i == 0) {
                // The label passes on any button; lblHdr_MouseUp picks out the right one. The
                // other two labels need a left release inside their bounds, so dragging off before
                // letting go cancels the click.
                lblHdr_MouseUp(0, me->button());
            } else if (me->button() == Qt::LeftButton
                && lblHdr[i]->rect().contains(me->position().toPoint())) {
                lblHdr_Click(i);
            }
            break;
        }
        case QEvent::MouseButtonDblClick:
            if (i == 0)
                lblHdr_DblClick(0);
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }
    // The splitter grips' mouse events end here with true, whichever button was used, while label
    // events above are still handed to QWidget.
    if (watched == imgSpl || watched == imgViewerSpl) {
        auto* grip = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                splitterMouseDown(grip);
            return true;
        case QEvent::MouseMove: {
            const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
            splitterMouseMove(grip, PixelsToTwips(this, p.x()), PixelsToTwips(this, p.y()));
            return true;
        }
        case QEvent::MouseButtonRelease:
            splitterMouseUp(grip);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
