// The clicks of the menu commands that act on the active panel, the Compare
// menu and the Tools menu. The commands themselves live in commands/; this
// file hands them the panel's list and what they need of the window.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLineEdit>
#include <QTextEdit>

#include "commands/ComparePanels.h"
#include "commands/FilenameFunctions.h"
#include "commands/UserTools.h"
#include "commands/mMenuCommands.h"
#include "commands/mMenuItem.h"
#include "panel/FtpPanelHooks.h"
#include "panel/fPanel.h"
#include "panel/viewers/TextViewer.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/SystemColours.h"
#include "shell/fCorvane.h"
#include "shell/mAPI.h"
#include "shell/mCorvane.h"

namespace {

// The support page address is built from this one during static initialisation, which follows the
// order of definition within a file, so this constant has to stay first and keep its final slash.
const QString kHomePage = QStringLiteral("https://www.bellwick.example/corvane/");
const QString kSupportPage = kHomePage + QStringLiteral("support.htm");
const QString kHelpFileName = QStringLiteral("Dizazadava.hlp");

// The shell list of a local panel; nullptr for none or an FTP panel.
PTxShList* LocalList(fPanel* p)
{
    return p && !p->bFtp() ? p->PTxShList1 : nullptr;
}

// Answers ComparePanels from the window's state at the moment of each call. It keeps a bare
// pointer to the window, so it must not outlive it.
class WindowCompareHost : public CompareHost {
public:
    explicit WindowCompareHost(fCorvane* window)
        : m_window(window)
    {
    }
    int activeSide() const override
    {
        const fPanel* p = m_window->ActivePanel();
        // With no active panel the side is -1, which callers must not use as a side number.
        return p ? p->FMts() : -1;
    }
    bool panelsMaximized() const override { return m_window->State().panelState != 0; }
    // An FTP side yields nullptr just as a missing panel does; sideIsFtp is what tells the two
    // apart.
    PTxShList* sideList(int side) const override { return LocalList(m_window->VisiblePanel(side)); }
    bool sideIsFtp(int side) const override
    {
        const fPanel* p = m_window->VisiblePanel(side);
        return p && p->bFtp();
    }
    void setCaption(const QString& text) override { m_window->ShowCaptionMessage(text); }
    QWidget* messageOwner() const override { return m_window; }

private:
    fCorvane* m_window;
};

ShellStarters WindowShellStarters()
{
    return { ShellOpenFile, ShellOpenWithEditor };
}

// Keeps its confirmation between clicks.
FilenameFunctions gFilenameFunctions;

} // namespace

// Wires each menu action to its handler. Call it once, after the actions have been created: a
// second call would add a second connection, and every click would then run its command twice.
void fCorvane::connectCommands()
{
    // Every command is a no-op without an active local panel.
    const auto withList = [this](auto&& run) {
        // The panel is looked up at the click and not when the menu is wired, so one handler
        // serves whichever panel is active by then.
        return [this, run] {
            if (PTxShList* list = LocalList(ActivePanel()))
                run(ActivePanel(), list);
        };
    };
    // Takes a handler without arguments, so the checked flag that triggered carries is dropped.
    // Actions that are null are skipped, and having the window as context ends the connection when
    // the window is destroyed.
    const auto connectClick = [this](QAction* a, const std::function<void()>& handler) {
        if (a)
            connect(a, &QAction::triggered, this, handler);
    };

    // File and the panel menu.
    const auto newFolder = withList([](fPanel* p, PTxShList* list) {
        mnuFileNewFolder_Click(list, &p->g_bNewFileSystemObject);
    });
    const auto newFile = withList([](fPanel* p, PTxShList* list) {
        mnuFileNewFile_Click(
            list, QGuiApplication::clipboard()->text(), &p->g_bNewFileSystemObject);
    });
    connectClick(mnuFileNewFolder, newFolder);
    connectClick(mnuPRMNewFolder, newFolder);
    connectClick(mnuFileNewFile, newFile);
    connectClick(mnuPRMNewFile, newFile);
    connectClick(mnuFileRename, withList([](fPanel*, PTxShList* list) {
        const PTxShListItem item = list->Selected();
        if (!item.isNull())
            item.EditText();
    }));
    connectClick(mnuFileOpenWith,
        withList([this](fPanel*, PTxShList* list) { mnuFileOpenWith_Click(list, this); }));
    connectClick(mnuPRMFind, [this] { mnuFileFind_Click(); });
    connectClick(mnuPRMProperties, [this] { mnuFileProperties_Click(); });
    connectClick(mnuFilePropertiesTypes, withList([this](fPanel* p, PTxShList*) {
        // The selection has to be widened before the properties are asked for, or they would cover
        // only what was selected before.
        p->SelectAllType();
        mnuFileProperties_Click();
    }));
    connectClick(mnuFileMapNetworkDrive, [this] { mnuFileMapNetworkDrive_Click(this); });
    for (QAction* a : { mnuFileLastFolderVisited, mnuPRMLastFolderVisited }) {
        // The path is read from the action's tag at the click, so a tag changed after the wiring
        // is followed.
        connectClick(a,
            withList([a](fPanel*, PTxShList* list) { list->Folder()->setPathName(MenuTag(a)); }));
    }
    // The recent entries are numbered from 1 to 9, and the two menus' entries each read their own
    // tag.
    for (int i = 1; i <= 9; ++i) {
        for (QAction* a : { mnuFileMRU[i], mnuPRMMRU[i] }) {
            connectClick(a, withList([a](fPanel*, PTxShList* list) {
                list->Folder()->setPathName(MenuTag(a));
            }));
        }
    }
    for (int i = 0; i <= 7; ++i)
        connectClick(
            mnuPRMS[i], withList([i](fPanel*, PTxShList* list) { mnuPRMS_Click(list, i); }));

    // Edit.
    connectClick(mnuEditEditFile, withList([this](fPanel*, PTxShList* list) {
        mnuEditEditFile_Click(list, MenuTag(mnuEditEditFile), WindowShellStarters(), this);
    }));
    connectClick(mnuEditCut, withList([](fPanel*, PTxShList* list) {
        list->DoCommandForAllSelected(QStringLiteral("cut"));
    }));
    connectClick(mnuEditCopy, withList([](fPanel*, PTxShList* list) {
        list->DoCommandForAllSelected(QStringLiteral("copy"));
    }));
    // The list's paste asks before it would replace anything.
    const auto paste = withList(
        [](fPanel*, PTxShList* list) { list->DoCommandForFolder(QStringLiteral("paste")); });
    connectClick(mnuEditPaste, paste);
    connectClick(mnuPRMPaste, paste);
    const auto selectAll = withList([](fPanel* p, PTxShList*) { p->SelectAll(); });
    connectClick(mnuEditSelectAll, selectAll);
    connectClick(mnuPRMSelectAll, selectAll);
    connectClick(mnuEditSelectTypes, withList([](fPanel* p, PTxShList*) { p->SelectAllType(); }));
    connectClick(
        mnuEditUnSelectTypes, withList([](fPanel* p, PTxShList*) { p->UnSelectAllType(); }));
    connectClick(
        mnuEditInvertSelection, withList([](fPanel* p, PTxShList*) { p->InvertSelection(); }));

    // View and Viewer.
    for (int i = 0; i <= 4; ++i) {
        // The view style goes to the list of every existing panel, FTP panels included, and not
        // just to the active one. Panel slots are counted from 1 up to and including kPanelSlots.
        connectClick(mnuViewView[i], [i] {
            for (int n = 1; n <= kPanelSlots; ++n) {
                if (PTxShList* list = gPanels[n] ? gPanels[n]->PTxShList1 : nullptr)
                    list->setViewStyle(i);
            }
        });
    }
    connectClick(mnuViewRefresh, [this] {
        // On an FTP panel it is F5 on the remote list.
        if (fPanel* p = ActivePanel(); p && p->bFtp()) {
            // Without registered hooks the click does nothing on an FTP panel; the return below
            // applies either way, so the local refresh is not tried.
            if (FtpPanelHooks* hooks = fPanel::ftpHooks())
                hooks->refresh(*p);
            return;
        }
        if (PTxShList* list = LocalList(ActivePanel())) {
            QCoreApplication::processEvents();
            list->Refresh();
        }
    });
    connectClick(mnuViewerCleanAscii, withList([](fPanel* p, PTxShList* list) {
        const PTxShListItem item = list->Selected();
        if (item.isNull() || !p->picViewer)
            return;
        // Set after the checks, so a click with nothing selected does not leave the flag raised
        // for some later file, and before ViewFile, so it is in place when the file is shown.
        gCleanAsciiOnce = true;
        // isVisibleTo asks whether the viewer would show if the panel did, so a panel that is
        // itself hidden does not count as a hidden viewer. The layout is redone before the file is
        // loaded.
        if (!p->picViewer->isVisibleTo(p)) {
            p->picViewer->setVisible(true);
            p->Form_Resize();
            p->update();
        }
        p->ViewFile(item.PathName());
    }));
    connectClick(mnuViewerSelectAll, [this] {
        fPanel* p = ActivePanel();
        // The plain text box is used only while the text viewer exists and is not showing rich
        // text; otherwise the selection goes to the rich text box, if there is one.
        if (p && p->textViewer && !p->textViewer->richShown())
            mnuViewerSelectAll_Click(p->textViewer->txtViewer, p->textViewerShown());
        else if (p && p->rtbViewer)
            mnuViewerSelectAll_Click(p->rtbViewer, p->textViewerShown(),
                OleColorToQColor(gViewerForeColor, p->rtbViewer->palette()));
    });
    // Goes by the active panel alone and not by its local list, so the viewer of an FTP panel is
    // cleared too.
    connectClick(mnuViewerClearActiveViewer, [this] {
        if (fPanel* p = ActivePanel())
            p->ViewerClearAll();
    });
    connectClick(mnuViewerClearAllViewers, [] {
        for (int n = 1; n <= kPanelSlots; ++n) {
            if (gPanels[n])
                gPanels[n]->ViewerClearAll();
        }
    });

    // Help.
    connectClick(mnuHelpHelp, [this] {
        // The help file is looked for beside the executable, whatever the current directory is.
        mnuHelpHelp_Click(QCoreApplication::applicationDirPath() + QLatin1Char('/') + kHelpFileName,
            WindowShellStarters(), this);
    });
    // Without a browser the reason goes to the caption, as every failure to open does.
    const auto openPage = [this](const QString& page) {
        // An empty result means the page was opened; any other text is the reason it was not.
        const QString error = ShellOpenFile(page, QString());
        if (!error.isEmpty())
            ShowCaptionMessage(error);
    };
    connectClick(mnuHelpSupport, [openPage] { openPage(kSupportPage); });
    connectClick(mnuHelpHomePage, [openPage] { openPage(kHomePage); });

    // Compare.
    const std::array<std::pair<QAction*, CompareSwitches>, 8> compares { {
        { mnuCompareSelectExist, { true, true, true } },
        { mnuCompareSelectDoNotExist, { true, false, true } },
        { mnuCompareSelectMatchingCRC32, { false, true, true } },
        { mnuCompareSelectDifferingCRC32, { false, false, true } },
        { mnuCompareDeselectExist, { true, true, false } },
        { mnuCompareDeselectDoNotExist, { true, false, false } },
        { mnuCompareDeselectMatchingCRC32, { false, true, false } },
        { mnuCompareDeselectDifferingCRC32, { false, false, false } },
    } };
    // In each row the first switch is true for the existence commands and false for the CRC32
    // ones, the second is true for existing or matching and false for the opposite, and the third
    // is true to select and false to deselect. So { false, true, false } deselects the items with
    // matching CRC32.
    for (const auto& [item, switches] : compares) {
        connectClick(item, [this, switches] {
            // The host lives only for this one call, and a new one is made for each click.
            WindowCompareHost host(this);
            ComparePanels(host, switches);
        });
    }

    // Tools.
    for (int i = 0; i <= 6; ++i) {
        connectClick(mnuToolsFilenameFunctionsi[i], withList([this, i](fPanel* p, PTxShList* list) {
            // Each rename as it is made: a message box between two may let
            // the panel close.
            const QPointer<fPanel> panel(p);
            const QPointer<fCorvane> window(this);
            gFilenameFunctions.mnuToolsFilenameFunctionsi_Click(
                i, list, this, [panel, window](const QString& from, const QString& to) {
                    // A QPointer turns null once its object is destroyed. A rename therefore goes
                    // to the panel while it exists, to the window once the panel has gone, and
                    // nowhere if both have.
                    if (panel)
                        panel->ItemRenamed(from, to);
                    else if (window)
                        window->InfoFileRenamed(from, to);
                });
        }));
    }
    connectClick(mnuToolsCopyDisk, [this] { mnuToolsCopyDisk_Click(this); });
    connectClick(mnuToolsFormatFloppy, [this] { mnuToolsFormatFloppy_Click(this); });
    // The tools are read once, here, so a change in their folder does not reach the menu until
    // this runs again.
    const QList<UserTool> tools = LoadUserTools(WorkingFolderPath(WorkingFolder::Tools));
    // Stops at the shorter of the two lists: three tools fill and show the first three items, and
    // tools beyond the last item get no entry. Unlike in connectClick, the items are used without
    // a null check, so they must exist.
    for (int i = 0; i < int(mnuToolsCustom.size()) && i < tools.size(); ++i) {
        QAction* item = mnuToolsCustom[i];
        item->setText(CaptionFromName(tools.at(i).caption));
        // The tag is what mnuToolsCustom_Click later hands to RunUserTool, so it belongs to the
        // same tool as the caption.
        SetMenuTag(item, tools.at(i).tag);
        item->setVisible(true);
        connectClick(item, [this, item] { mnuToolsCustom_Click(item); });
    }
}

// Runs the tool described by the item's tag, with the placeholder values as they are at the click.
// The callback turns the message GoToPath fills in into a return value, and an error text that is
// not empty ends up in the message box.
void fCorvane::mnuToolsCustom_Click(QAction* item)
{
    const QString error = RunUserTool(MenuTag(item), ToolPlaceholderValues(),
        WorkingFolderPath(WorkingFolder::Tmp), [this](const QString& path) {
            QString message;
            GoToPath(path, message);
            return message;
        });
    if (!error.isEmpty())
        Prompts::instance().messageBox(
            this, QMessageBox::Information, QStringLiteral("Corvane"), error, QMessageBox::Ok);
}
