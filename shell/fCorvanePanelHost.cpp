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
#include "shell/TabStrip.h"
#include "shell/fCorvane.h"
#include "shell/mAPI.h"
#include "shell/mCorvane.h"

namespace {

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
    const int n = leadingNumber(ts[side]->SelectedKey());
    if (n < 1 || n > kPanelSlots)
        return nullptr;
    return gPanels[n].data();
}

fPanel* fCorvane::Panel(int number) const
{
    return number >= 1 && number <= kPanelSlots ? gPanels[number].data() : nullptr;
}

int fCorvane::PanelCount() const
{
    return gPanelCount;
}

void fCorvane::PanelUnloaded(fPanel*)
{
    --gPanelCount;
}

bool fCorvane::Loading() const
{
    return gLoadingMain;
}

int fCorvane::PanelState() const
{
    return gPanelState;
}

int fCorvane::ArrangeMode() const
{
    return gArrangeMode;
}

bool fCorvane::PanelResizeLocked() const
{
    return gPanelResizeLock;
}

void fCorvane::SetPanelResizeLock(bool locked)
{
    gPanelResizeLock = locked;
}

void fCorvane::FolderScanStarted()
{
    ++gFolderScanDepth;
}

void fCorvane::FolderScanEnded()
{
    --gFolderScanDepth;
}

// ------------------------------------------------ what a panel shows here

bool fCorvane::PathBoxEnabled() const
{
    return cboPath && cboPath->isEnabled();
}

void fCorvane::SetPathBoxText(const QString& text, bool cursorAtEnd)
{
    if (!cboPath)
        return;
    cboPath->setEditText(text);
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
        for (const QPointer<QAction>& a : std::as_const(m_itemsOff)) {
            if (a)
                a->setEnabled(true);
        }
        m_itemsOff.clear();
    }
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
    if (cboPath)
        cboPath->setEnabled(on);
}

void fCorvane::ShowActiveSide(int side)
{
    if (side < 0 || side > 1)
        return;
    if (lblts[side])
        lblts[side]->show();
    if (lblts[1 - side])
        lblts[1 - side]->hide();
}

void fCorvane::SetTabIcon(const fPanel* panel, int image)
{
    TabStrip* strip = ts[panel->FMts() & 1];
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
    return !strip || leadingNumber(panel->Tag()) == leadingNumber(strip->SelectedKey());
}

void fCorvane::FollowInTree(PTxShList* list)
{
    if (checked(mnuConfigureTree) || !PTxShTree1 || !list)
        return;
    PTxShTree* tree = PTxShTree1;
    tree->setLinkedList(nullptr);
    PTxShFolder* listFolder = list->Folder();
    if (!tree->Folder()->IsSameFolder(*listFolder)) {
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
    const QString shown = caption ? *caption : NameFromCaption(mnuFileLastFolderVisited->text());
    SetPathItem(mnuFileLastFolderVisited, path, shown);
    if (mnuPRMLastFolderVisited)
        SetPathItem(mnuPRMLastFolderVisited, MenuTag(mnuPRMLastFolderVisited), shown);
}

bool fCorvane::SideBarShown() const
{
    return fraPanel[0] && fraPanel[0]->isVisible();
}

void fCorvane::SetInfoFile(const QString& path)
{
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

// --------------------------------------------------------------- options

bool fCorvane::ShowGridLines() const
{
    return checked(mnuConfigureShowGridLines);
}

std::optional<int> fCorvane::InitialView() const
{
    if (!mnuViewInitialView)
        return std::nullopt;
    bool ok = false;
    const int view = MenuTag(mnuViewInitialView->menuAction()).toInt(&ok);
    return ok ? std::optional<int>(view) : std::nullopt;
}

bool fCorvane::TileViewerVertically() const
{
    return checked(mnuViewTileViewerVertically);
}

bool fCorvane::ShrinkTypeColumn() const
{
    return checked(mnuViewShrinkTypeColumn);
}

bool fCorvane::FullPathTabCaptions() const
{
    return checked(mnuConfigureFullPathTabBar);
}

bool fCorvane::PanelsMaximized() const
{
    return checked(mnuWindowMaximize);
}

bool fCorvane::DirectorySizeRead() const
{
    return gDirSizeRead;
}

qint32 fCorvane::MruAddDelay() const
{
    return gMruAddDelay;
}

void fCorvane::SetHtmlAsTextOption(bool on)
{
    if (mnuViewerHtmlasAscii)
        mnuViewerHtmlasAscii->setChecked(on);
}

qint64 fCorvane::ListForeColor() const
{
    return gListForeColor;
}

qint64 fCorvane::ListBackColor() const
{
    return gListBackColor;
}

qint64 fCorvane::ViewerBackColor() const
{
    return gViewerBackColor;
}

QString fCorvane::TextBoxLimit() const
{
    return mnuViewerTextBoxLimit ? MenuTag(mnuViewerTextBoxLimit) : QStringLiteral("640000");
}

qint64 fCorvane::ViewerForeColor() const
{
    return gViewerForeColor;
}

qint64 fCorvane::ViewerAltForeColor() const
{
    return gViewerAltForeColor;
}

QString fCorvane::ViewerFontName() const
{
    return g_ConfigureFontsViewer_Name;
}

float fCorvane::ViewerFontSize() const
{
    return g_ConfigureFontsViewer_Size;
}

bool fCorvane::ViewerFontBold() const
{
    return g_ConfigureFontsViewer_Bold;
}

bool fCorvane::AutoSizeLargeImages() const
{
    return !mnuViewerAutoSizeLargeImages || mnuViewerAutoSizeLargeImages->isChecked();
}

QString fCorvane::FileFontName() const
{
    return g_ConfigureFontsFile_Name;
}

float fCorvane::FileFontSize() const
{
    return g_ConfigureFontsFile_Size;
}

bool fCorvane::FileFontBold() const
{
    return g_ConfigureFontsFile_Bold;
}

QString fCorvane::TransferClipFormat() const
{
    return gTransferClipFormat;
}

QString fCorvane::FolderTreeDropPath() const
{
    return PTxShTree1 ? PTxShTree1->DropFolderPath() : QString();
}
