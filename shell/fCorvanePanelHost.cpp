// The main window as its panels' host: what a panel shows on the window, the
// panel-set state it reads and the options it follows.
#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <algorithm>

#include "commands/mMenuItem.h"
#include "panel/fPanel.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShTree.h"
#include "platform/shell/PopupMenu.h"
#include "shell/OptionItem.h"
#include "shell/TabStrip.h"
#include "shell/fCorvane.h"
#include "shell/mAPI.h"
#include "shell/mCorvane.h"

namespace {

// Answers what the panels ask of the main window and shows on it what they report. A panel's tag
// becomes a tab key that finds its tab in the strip on its side; the other way round, the leading
// number of a key picks the slot in gPanels. The panel-set state comes from globals shared with
// the rest of the window. Options come from globals or from the option items, where optionRow
// finds the row for both reading and writing.
QString tabKeyOf(const fPanel* panel)
{
    return panel->Tag() + u't';
}

// The leading number of a tab key or tag ("3t" -> 3), 0 when none.
int leadingNumber(const QString& text)
{
    int i = 0;
    while (i < text.size() && text.at(i).isDigit())
        ++i;
    // Digits too many for an int also give 0, so such a key names no panel slot.
    return text.left(i).toInt();
}

bool checked(const QAction* item)
{
    return item && item->isChecked();
}

} // namespace

QAction* fCorvane::ToolbarButton(int bar, const QString& key) const
{
    if (bar < 0 || bar > 1 || !tbToolbar[bar])
        return nullptr;
    for (QAction* a : tbToolbar[bar]->actions()) {
        // The first action in toolbar order whose object name or "Key" property equals the key
        // wins; the comparison is case-sensitive.
        if (a->objectName() == key || a->property("Key").toString() == key)
            return a;
    }
    return nullptr;
}

// ------------------------------------------------------------- panel set

fPanel* fCorvane::VisiblePanel(int side) const
{
    if (side < 0 || side > 1 || !ts[side])
        return nullptr;
    // The selected key "3t" gives 3 and so gPanels[3]; a key without leading digits gives 0, which
    // the range test turns into no panel.
    const int n = leadingNumber(ts[side]->SelectedKey());
    if (n < 1 || n > kPanelSlots)
        return nullptr;
    return gPanels[n].data();
}

fPanel* fCorvane::Panel(int number) const
{
    return number >= 1 && number <= kPanelSlots ? gPanels[number].data() : nullptr;
}

void fCorvane::PanelUnloaded(fPanel*)
{
    // Only the count that State reports drops here; the slot in gPanels is left as it is.
    --gPanelCount;
}

PanelHostState fCorvane::State() const
{
    // A snapshot by value: a panel that needs the present state must ask again.
    PanelHostState state;
    state.loading = gLoadingMain;
    state.minimized = isMinimized();
    state.panelCount = gPanelCount;
    state.panelState = gPanelState;
    state.arrangeMode = gArrangeMode;
    state.panelsMaximized = checked(mnuWindowMaximize);
    state.resizeLocked = gPanelResizeLock;
    // isVisible is also false while a parent is hidden, so a hidden main window reports no side
    // bar.
    state.sideBarShown = fraPanel[0] && fraPanel[0]->isVisible();
    state.pathBoxEnabled = cboPath && cboPath->isEnabled();
    return state;
}

void fCorvane::SetPanelResizeLock(bool locked)
{
    gPanelResizeLock = locked;
}

// ------------------------------------------------ what a panel shows here

void fCorvane::SetPathBoxText(const QString& text, bool cursorAtEnd)
{
    if (!cboPath)
        return;
    cboPath->setEditText(text);
    // A combo box that is not editable has no line edit, hence the test.
    if (QLineEdit* edit = cboPath->lineEdit(); edit && cursorAtEnd)
        edit->setCursorPosition(int(text.size()));
}

void fCorvane::SetHistoryButtons(bool canGoBack, bool canGoForward)
{
    if (QAction* back = ToolbarButton(0, QStringLiteral("GOBACK")))
        back->setEnabled(canGoBack);
    if (QAction* fwd = ToolbarButton(0, QStringLiteral("GOFORWARD")))
        fwd->setEnabled(canGoForward);
}

void fCorvane::SetLocalCommandsEnabled(bool on)
{
    // The Edit menu's state stands for the whole group, so a repeated call does nothing. Without
    // this a second switch-off would clear m_itemsOff, find the items already disabled and record
    // none, and switching on could not bring them back.
    if (!mnuFile || !mnuEdit || mnuEdit->isEnabled() == on)
        return;
    for (QMenu* menu : { mnuEdit, mnuConfigure, mnuCompare, mnuPie, mnuViewer, mnuTools }) {
        if (menu) {
            menu->setEnabled(on);
            menu->menuAction()->setEnabled(on);
        }
    }
    // File and View stay open for the items an FTP panel answers: Filter,
    // which its remote list follows, Exit, and Refresh (F5 on the remote
    // list); their other items go with the local commands.
    if (!on) {
        m_itemsOff.clear();
        const auto switchOff = [this](QMenu* menu, std::initializer_list<QAction*> kept) {
            for (QAction* a : menu->actions()) {
                // Only items that are enabled now are recorded, so one that was already off for
                // another reason stays off when the local commands return.
                if (!a->isSeparator() && a->isEnabled()
                    && std::find(kept.begin(), kept.end(), a) == kept.end()) {
                    a->setEnabled(false);
                    m_itemsOff << a;
                }
            }
        };
        switchOff(mnuFile, { mnuFileFilter, mnuFileExit });
        if (mnuView)
            switchOff(mnuView, { mnuViewRefresh });
    } else {
        // The pointers are guarded: an item deleted in the meantime reads as null and is skipped.
        for (const QPointer<QAction>& a : std::as_const(m_itemsOff)) {
            if (a)
                a->setEnabled(true);
        }
        m_itemsOff.clear();
    }
    // Toolbar buttons are not recorded as the menu items are: switching on enables them whatever
    // their state was before. GOBACK and GOFORWARD are not in this list; SetHistoryButtons sets
    // them.
    for (const char* key : { "PIE", "PROPRTIES", "VIEWTV", "VIEW", "FIND" }) {
        if (QAction* a = ToolbarButton(0, QString::fromLatin1(key)))
            a->setEnabled(on);
    }
    if (tbToolbar[1]) {
        for (QAction* a : tbToolbar[1]->actions()) {
            if (!a->isSeparator())
                a->setEnabled(on);
        }
    }
    // State reports this as pathBoxEnabled.
    if (cboPath)
        cboPath->setEnabled(on);
}

void fCorvane::ShowActiveSide(int side)
{
    if (side < 0 || side > 1)
        return;
    if (lblts[side])
        lblts[side]->show();
    // 1 - side is the other side: 0 gives 1 and 1 gives 0.
    if (lblts[1 - side])
        lblts[1 - side]->hide();
}

void fCorvane::SetTabIcon(const fPanel* panel, int image)
{
    // The mask keeps the index at 0 or 1, the two strips there are.
    TabStrip* strip = ts[panel->FMts() & 1];
    // A missing strip counts as position 0, the same as no tab to change.
    if (const int pos = strip ? strip->PositionOfKey(tabKeyOf(panel)) : 0; pos > 0)
        strip->SetImage(pos, image);
}

void fCorvane::SetTabCaption(const fPanel* panel, const QString& caption)
{
    TabStrip* strip = ts[panel->FMts() & 1];
    if (const int pos = strip ? strip->PositionOfKey(tabKeyOf(panel)) : 0; pos > 0)
        strip->SetCaption(pos, caption);
}

void fCorvane::SelectTab(const fPanel* panel)
{
    TabStrip* strip = ts[panel->FMts() & 1];
    const int pos = strip ? strip->PositionOfKey(tabKeyOf(panel)) : 0;
    if (pos > 0 && strip->SelectedPosition() != pos)
        strip->Select(pos);
}

bool fCorvane::TabSelected(const fPanel* panel) const
{
    const TabStrip* strip = ts[panel->FMts() & 1];
    // Without a strip the panel counts as selected. The numbers are compared because the key has a
    // suffix that the tag lacks: tag "3" belongs to key "3t".
    return !strip || leadingNumber(panel->Tag()) == leadingNumber(strip->SelectedKey());
}

void fCorvane::FollowInTree(PTxShList* list)
{
    // A checked mnuConfigureTree stops the tree from following; a missing item counts as
    // unchecked.
    if (checked(mnuConfigureTree) || !PTxShTree1 || !list)
        return;
    PTxShTree* tree = PTxShTree1;
    // The link comes off before the tree changes folder and goes back on at the end, so the tree
    // is not tied to a list while it moves.
    tree->setLinkedList(nullptr);
    PTxShFolder* listFolder = list->Folder();
    if (!tree->Folder()->IsSameFolder(*listFolder)) {
        // A special folder is passed on by its number, since it may have no path (My Computer, for
        // one).
        if (listFolder->CSIDL() != PTxShFolder::kCsidlNone)
            tree->Folder()->setCSIDL(listFolder->CSIDL());
        else
            tree->Folder()->setPathName(listFolder->PathName());
    }
    tree->setLinkedList(list);
}

void fCorvane::SetLastFolderVisited(const QString& path, const std::optional<QString>& caption)
{
    if (!mnuFileLastFolderVisited)
        return;
    // Without a caption the item keeps its present name, read back from its text; a given caption
    // is used even when empty.
    const QString shown = caption ? *caption : NameFromCaption(mnuFileLastFolderVisited->text());
    SetPathItem(mnuFileLastFolderVisited, path, shown);
    if (mnuPRMLastFolderVisited)
        SetPathItem(mnuPRMLastFolderVisited, MenuTag(mnuPRMLastFolderVisited), shown);
}

void fCorvane::SetInfoFile(const QString& path)
{
    // This only stores the path. tmrInfo_Timer reads it and fills the lines, so the bar changes
    // when that timer next runs.
    if (lblInfo[3])
        lblInfo[3]->setProperty("Tag", path);
}

void fCorvane::SetListMenuPasteEnabled(bool on)
{
    if (mnuPRMPaste)
        mnuPRMPaste->setEnabled(on);
}

void fCorvane::PopupListMenu()
{
    // Centred on the pointer.
    PopupCentredOn(mnuPRM, QCursor::pos());
}

QString fCorvane::OpenDocument(const QString& path)
{
    return ShellOpenFile(path, QString());
}

QString fCorvane::FolderTreeDropPath() const
{
    return PTxShTree1 ? PTxShTree1->DropFolderPath() : QString();
}

QString fCorvane::RecentFolder(int i) const
{
    if (i < 1 || i > 9 || !mnuFileMRU[size_t(i)])
        return {};
    return MenuTag(mnuFileMRU[size_t(i)]);
}

void fCorvane::SetRecentFolder(int i, const QString& path, const QString& caption)
{
    if (i < 1 || i > 9)
        return;
    // RecentFolder reads only the first of these two items, so both are written together to keep
    // the menus in step.
    for (QAction* item : { mnuFileMRU[size_t(i)], mnuPRMMRU[size_t(i)] })
        SetPathItem(item, path, caption);
}

// --------------------------------------------------------------- options

int fCorvane::optionRow(PanelOption id) const
{
    const std::span<const OptionItem> rows = OptionItems();
    // Row i of the table describes m_optionItems[i]. Stopping at the shorter of the two makes any
    // row returned valid in both.
    for (size_t i = 0; i < rows.size() && i < m_optionItems.size(); ++i) {
        if (rows[i].panelOption == id)
            return int(i);
    }
    return -1;
}

QVariant fCorvane::Option(PanelOption id) const
{
    switch (id) {
    case PanelOption::MruAddDelay:
        return gMruAddDelay;
    case PanelOption::FileFontName:
        return g_ConfigureFontsFile_Name;
    case PanelOption::FileFontSize:
        return g_ConfigureFontsFile_Size;
    case PanelOption::FileFontBold:
        return g_ConfigureFontsFile_Bold;
    case PanelOption::ViewerFontName:
        return g_ConfigureFontsViewer_Name;
    case PanelOption::ViewerFontSize:
        return g_ConfigureFontsViewer_Size;
    case PanelOption::ViewerFontBold:
        return g_ConfigureFontsViewer_Bold;
    case PanelOption::ListForeColor:
        return gListForeColor;
    case PanelOption::ListBackColor:
        return gListBackColor;
    case PanelOption::ViewerForeColor:
        return gViewerForeColor;
    case PanelOption::ViewerAltForeColor:
        return gViewerAltForeColor;
    case PanelOption::ViewerBackColor:
        return gViewerBackColor;
    default:
        break;
    }
    // The rest live in the option items.
    const int row = optionRow(id);
    // An id without a row gives an invalid QVariant, which converts to false, 0 or an empty text.
    if (row < 0)
        return {};
    const QAction* item = m_optionItems[size_t(row)].item;
    // A Check row answers with a bool, any other row with its tag as text.
    if (OptionItems()[size_t(row)].hold == OptionItem::Hold::Check)
        return item->isChecked();
    return MenuTag(item);
}

void fCorvane::SetOption(PanelOption id, const QVariant& value)
{
    const int row = optionRow(id);
    if (row < 0)
        return;
    QAction* item = m_optionItems[size_t(row)].item;
    // setChecked emits toggled on a change but not triggered, so handlers connected to triggered
    // do not run.
    if (OptionItems()[size_t(row)].hold == OptionItem::Hold::Check)
        item->setChecked(value.toBool());
    else
        SetMenuTag(item, value.toString());
}
