// The option items: their table (name and settings value, place, caption,
// default, what a change applies), their clicks, which store the option at
// once and apply it to the open panels, and the font choices. The rules
// themselves live in commands/.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QTextEdit>
#include <QToolBar>
#include <algorithm>
#include <string_view>

#include "commands/FontChoices.h"
#include "commands/OptionNumbers.h"
#include "commands/mMenuItem.h"
#include "commands/mOptions.h"
#include "panel/FolderSizes.h"
#include "panel/PanelOptionDefaults.h"
#include "panel/fPanel.h"
#include "panel/viewers/TextViewer.h"
#include "platform/prompts/Prompts.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShCombo.h"
#include "platform/shell/PTxShFolder.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShTree.h"
#include "shell/ImageList.h"
#include "shell/MainWindowSettingsKeys.h"
#include "shell/OptionItem.h"
#include "shell/TabStrip.h"
#include "shell/fCorvane.h"
#include "shell/fCorvaneLayout.h"
#include "shell/mCorvane.h"

namespace {

// Holds the table of option items and carries out what a click on one of them changes.
// addOptionItems makes the items from OptionItems(), and connectOptions ties item i to row i: a
// check item runs the row's toggled function and is then stored if the row asks for it, a choice
// moves the mark within its group and runs chosen, and a text item runs clicked. The rows'
// functions get the window as an argument and reach open panels through openPanels and openLists.
// Several handlers further down ask the user first and then keep the item's tag, the stored
// setting and the open controls in step.
QList<fPanel*> openPanels()
{
    QList<fPanel*> panels;
    // Slots count from 1 up to and including kPanelSlots, and an empty slot is null and passed
    // over. The list is built anew on each call, so it does not follow panels opened or closed
    // afterwards.
    for (int n = 1; n <= kPanelSlots; ++n) {
        if (fPanel* p = gPanels[n])
            panels << p;
    }
    return panels;
}

QList<PTxShList*> openLists()
{
    QList<PTxShList*> lists;
    for (fPanel* p : openPanels()) {
        // A panel without a list control is left out, so callers can use the pointers without
        // testing them.
        if (p->PTxShList1)
            lists << p->PTxShList1;
    }
    return lists;
}

// Serves the row as both chosen and loaded, so a click and a stored value set the delay in the
// same way. The index is the choice number, from 1 for "instant" to 5 for " 60 secs"; one that
// gives no positive delay leaves gMruAddDelay as it was.
void setMruAddDelay(fCorvane&, int index)
{
    if (const int delay = MruAddDelayForIndex(index); delay > 0)
        gMruAddDelay = delay;
}

} // namespace

// Gives a view of one static table, so references to its rows stay good for the whole run;
// connectOptions relies on this when its click handlers keep a reference to their row. The
// functions in the rows capture nothing and take the window as a parameter, since the table
// belongs to no particular window.
std::span<const OptionItem> fCorvane::OptionItems()
{
    using Hold = OptionItem::Hold;
    using Store = OptionItem::Store;
    // Row order counts twice: it is the order of items that share a place in a menu, and the index
    // that pairs a row with its entry in m_optionItems. A field left out takes the default of
    // OptionItem, and the named fields must keep the order in which the struct declares them.
    static constexpr OptionItem kItems[] = {
        { .name = "mnuFileMRUAddDelay",
            .menu = &fCorvane::mnuFile,
            .before = "mnuFileLastFolderVisited",
            .caption = "|Menu Add Delay",
            .hold = Hold::Choice,
            .defaultValue = 2,
            .submenu = &fCorvane::mnuFileMRUAddDelay,
            .children = [](fCorvane& w) { return std::span<QAction*>(w.mnuFileMRUAddDelayi); },
            .firstChild = 1,
            .childCaptions = { "instant", " 10 sec", " 20 secs", " 30 secs", " 60 secs" },
            .chosen = setMruAddDelay,
            .loaded = setMruAddDelay },

        { .name = "mnuViewInitialView",
            .menu = &fCorvane::mnuView,
            .before = "mnuViewRefresh",
            .caption = "Initial View",
            .hold = Hold::Choice,
            .defaultValue = int(PanelDefaultNumber(PanelOption::InitialView)),
            .panelOption = PanelOption::InitialView,
            .submenu = &fCorvane::mnuViewInitialView,
            .children = [](fCorvane& w) { return std::span<QAction*>(w.mnuViewInitialViewi); },
            .childCaptions = { "48Large Icons", "49Small Icons", "5List", "6Details" } },
        { .name = "mnuViewShowAttribColumn",
            .menu = &fCorvane::mnuView,
            .before = "mnuViewRefresh",
            .caption = "Show 'Attrib' Column",
            .store = Store::Own,
            .action = &fCorvane::mnuViewShowAttribColumn,
            .toggled = [](fCorvane& w, bool on) { w.mnuViewShowAttribColumn_Click(on); } },
        { .name = "mnuViewShrinkTypeColumn",
            .menu = &fCorvane::mnuView,
            .before = "mnuViewRefresh",
            .caption = "Shrink 'Type' Column",
            .defaultValue = int(PanelDefaultNumber(PanelOption::ShrinkTypeColumn)),
            .panelOption = PanelOption::ShrinkTypeColumn,
            .action = &fCorvane::mnuViewShrinkTypeColumn,
            .toggled =
                [](fCorvane& w, bool) {
                    QAction* item = w.mnuViewShrinkTypeColumn;
                    // The new mark is not passed on; the shrinker gets the item itself together
                    // with the lists open now.
                    w.m_typeColumnShrinker.click(item, openLists());
                } },
        { .name = "mnuViewTileViewerVertically",
            .menu = &fCorvane::mnuView,
            .before = "mnuViewRefresh",
            .caption = "10Tile Viewer Vertically",
            .defaultValue = int(PanelDefaultNumber(PanelOption::TileViewerVertically)),
            .panelOption = PanelOption::TileViewerVertically,
            .action = &fCorvane::mnuViewTileViewerVertically,
            .toggled = [](fCorvane& w, bool on) { w.mnuViewTileViewerVertically_Click(on); } },

        { .name = "mnuConfigureFullPathTabBar",
            .menu = &fCorvane::mnuConfigure,
            .before = "mnuConfigureFonts",
            .caption = "46Full Path in Tab Bar",
            .defaultValue = int(PanelDefaultNumber(PanelOption::FullPathTabBar)),
            .panelOption = PanelOption::FullPathTabBar,
            .action = &fCorvane::mnuConfigureFullPathTabBar,
            // Every local tab follows at once, not only the next time it navigates.
            .toggled =
                [](fCorvane& w, bool on) {
                    // The new value goes in as an argument, because connectOptions stores the
                    // option only after this has run. Ftp panels and panels with no folder name
                    // yet keep their captions.
                    for (fPanel* p : openPanels()) {
                        if (!p->bFtp() && !p->sFolderDisplayName.isEmpty())
                            w.SetTabCaption(p, p->LocalTabCaption(on));
                    }
                } },
        { .name = "mnuConfigureTabBarBottom",
            .menu = &fCorvane::mnuConfigure,
            .before = "mnuConfigureFonts",
            .caption = "46Tab Bar on Bottom",
            .action = &fCorvane::mnuConfigureTabBarBottom,
            .toggled =
                [](fCorvane& w, bool) {
                    // The bar is moved first and the window laid out after it. The loaded function
                    // of this row applies the placement alone.
                    w.applyTabBarPlacement();
                    w.MainForm_Resize();
                },
            .loaded = [](fCorvane& w, int) { w.applyTabBarPlacement(); } },
        { .name = "mnuConfigureShowGridLines",
            .menu = &fCorvane::mnuConfigure,
            .before = "mnuConfigureFonts",
            .caption = "Show Grid Lines",
            .defaultValue = int(PanelDefaultNumber(PanelOption::ShowGridLines)),
            .panelOption = PanelOption::ShowGridLines,
            .action = &fCorvane::mnuConfigureShowGridLines,
            .toggled =
                [](fCorvane&, bool on) {
                    // Reaches the lists open now.
                    for (PTxShList* list : openLists())
                        list->setGridLines(on);
                } },
        { .name = "mnuConfigureTree",
            .menu = &fCorvane::mnuConfigure,
            .before = "mnuConfigureFonts",
            .caption = "DisableTree",
            .store = Store::Own,
            .action = &fCorvane::mnuConfigureTree,
            .toggled = [](fCorvane& w, bool on) { w.mnuConfigureTree_Click(on); } },
        { .name = "mnuConfigureGlobalMemoryCaption",
            .menu = &fCorvane::mnuConfigure,
            .before = "mnuConfigureFonts",
            .caption = "Global Memory in Caption",
            .defaultValue = 1,
            .action = &fCorvane::mnuConfigureGlobalMemoryCaption },
        { .name = "mnuConfigureDirectorySizeRead",
            .menu = &fCorvane::mnuConfigure,
            .before = "mnuConfigureFonts",
            .caption = "Directory Size Read",
            .store = Store::None,
            .defaultValue = int(PanelDefaultNumber(PanelOption::DirectorySizeRead)),
            .panelOption = PanelOption::DirectorySizeRead,
            .action = &fCorvane::mnuConfigureDirectorySizeRead,
            .toggled =
                [](fCorvane&, bool on) {
                    // The row's store is None, so connectOptions writes nothing for this click and
                    // the choice lives in gDirSizeRead alone. The caches are reset on switching
                    // off; switching on leaves them as they are.
                    gDirSizeRead = on;
                    if (!on)
                        ResetFolderSizeCaches();
                },
            // A window closed with it on leaves the next one starting off.
            .loaded = [](fCorvane&, int on) { gDirSizeRead = on != 0; } },
        { .name = "mnuConfigureRememberFolders",
            .menu = &fCorvane::mnuConfigure,
            .before = "mnuConfigureSetFolders",
            .caption = "Remember Folders",
            .defaultValue = 1,
            .action = &fCorvane::mnuConfigureRememberFolders,
            .toggled =
                [](fCorvane& w, bool) {
                    // A click and a loaded value go through different functions but hand over the
                    // same three items. Two of them, the Set Panels submenu and the Ftp item, are
                    // not this row's own, and the Ftp item comes from the next row, so neither
                    // function can run before the whole table has been made into items.
                    RememberFoldersClick(w.mnuConfigureRememberFolders,
                        w.mnuConfigureSetFolders->menuAction(), w.mnuConfigureRememberFtp);
                },
            .loaded =
                [](fCorvane& w, int) {
                    ApplyRememberFoldersRule(w.mnuConfigureRememberFolders,
                        w.mnuConfigureSetFolders->menuAction(), w.mnuConfigureRememberFtp);
                } },
        { .name = "mnuConfigureRememberFtp",
            .menu = &fCorvane::mnuConfigure,
            .caption = "46Remember if Ftp Tab",
            .defaultValue = 1,
            .action = &fCorvane::mnuConfigureRememberFtp },
        { .name = "mnuConfigureStartupwithWindows",
            .menu = &fCorvane::mnuConfigure,
            .caption = "44Startup with Windows",
            .store = Store::Own,
            .action = &fCorvane::mnuConfigureStartupwithWindows,
            .toggled =
                [](fCorvane&, bool on) {
                    // The row stores itself (Store::Own): this call gets the new state and the
                    // path of the running program, and connectOptions writes no setting of its
                    // own.
                    StartupWithSystemClick(on, QCoreApplication::applicationFilePath());
                } },
        { .name = "mnuConfigureMinimizetoTray",
            .menu = &fCorvane::mnuConfigure,
            .caption = "52Minimize to Tray",
            .defaultValue = 1,
            .action = &fCorvane::mnuConfigureMinimizetoTray },

        { .name = "mnuPieRightClick",
            .menu = &fCorvane::mnuPie,
            .caption = "Right Click",
            .hold = Hold::Choice,
            .defaultValue = int(PanelDefaultNumber(PanelOption::PieRightClick)),
            .panelOption = PanelOption::PieRightClick,
            .submenu = &fCorvane::mnuPieRightClick,
            .children = [](fCorvane& w) { return std::span<QAction*>(w.mnuPieRightClicki); },
            .childCaptions = { "View's", "Shows Properties" } },
        { .name = "mnuPieLeftClick",
            .menu = &fCorvane::mnuPie,
            .caption = "File Left Click",
            .hold = Hold::Choice,
            .defaultValue = int(PanelDefaultNumber(PanelOption::PieLeftClick)),
            .panelOption = PanelOption::PieLeftClick,
            .submenu = &fCorvane::mnuPieLeftClick,
            .children = [](fCorvane& w) { return std::span<QAction*>(w.mnuPieLeftClicki); },
            .childCaptions = { "Does Nothing", "View's", "Open's File" } },
        { .name = "mnuPieLabelFormat",
            .menu = &fCorvane::mnuPie,
            .caption = "Label Format",
            .hold = Hold::Choice,
            .defaultValue = int(PanelDefaultNumber(PanelOption::PieLabelFormat)),
            .panelOption = PanelOption::PieLabelFormat,
            .submenu = &fCorvane::mnuPieLabelFormat,
            .children = [](fCorvane& w) { return std::span<QAction*>(w.mnuPieLabelFormati); },
            .childCaptions = { "Percent", "KiloBytes", "KiloBytes/MegaBytes", "MegaBytes" },
            .chosen =
                [](fCorvane& w, int) {
                    // Only the active panel's chart is drawn again. connectOptions has already
                    // moved the mark to the new format when this runs.
                    if (fPanel* p = w.ActivePanel())
                        p->RedrawPie();
                } },
        { .name = "mnuPieSmallPercent",
            .menu = &fCorvane::mnuPie,
            .caption = "% for small",
            .hold = Hold::Text,
            .defaultText = PanelDefaultText(PanelOption::PieSmallPercent),
            .validText = [](const QString& text) { return ReadNumberText(text).has_value(); },
            .panelOption = PanelOption::PieSmallPercent,
            .action = &fCorvane::mnuPieSmallPercent,
            .clicked = [](fCorvane& w) { w.mnuPieSmallPercent_Click(); } },

        { .name = "mnuViewerMaxTabs",
            .menu = &fCorvane::mnuViewer,
            .before = "mnuViewerSelectAll",
            .caption = "15Max panel for viewer",
            .action = &fCorvane::mnuViewerMaxTabs,
            .toggled =
                [](fCorvane& w, bool on) {
                    // Both conditions must hold: with Maximize checked, switching the option on
                    // gives true, while in a tiled or restored window the flag becomes false
                    // whatever the option says.
                    const bool maximised = w.mnuWindowMaximize->isChecked();
                    w.bViewerMaximized = maximised && on;
                } },
        { .name = "mnuViewerTextBoxLimit",
            .menu = &fCorvane::mnuViewer,
            .before = "mnuViewerSelectAll",
            .caption = "36Text Box Limit",
            .hold = Hold::Text,
            .defaultText = PanelDefaultText(PanelOption::TextBoxLimit),
            .validText =
                [](const QString& text) {
                    // The parsed value is thrown away; only whether the text is a number counts,
                    // so "3000" and "1234.5" both pass.
                    bool ok = false;
                    StoredNumber(text, &ok);
                    return ok;
                },
            .panelOption = PanelOption::TextBoxLimit,
            .action = &fCorvane::mnuViewerTextBoxLimit,
            .clicked = [](fCorvane& w) { w.mnuViewerTextBoxLimit_Click(); } },
        { .name = "mnuViewerHtmlasAscii",
            .menu = &fCorvane::mnuViewer,
            .before = "mnuViewerSelectAll",
            .caption = "51Html as Ascii",
            .defaultValue = int(PanelDefaultNumber(PanelOption::HtmlasAscii)),
            .panelOption = PanelOption::HtmlasAscii,
            .action = &fCorvane::mnuViewerHtmlasAscii,
            .toggled =
                [](fCorvane& w, bool on) {
                    // Nothing at all while the window loads.
                    if (gLoadingMain) {
                        // Puts the mark back to what it was before the click. setChecked() sends
                        // no triggered(), so this handler does not run again, and connectOptions
                        // then finds a mark that differs from the clicked value and stores
                        // nothing.
                        w.mnuViewerHtmlasAscii->setChecked(!on);
                        return;
                    }
                    // Only the active panel is switched over at once.
                    if (fPanel* p = w.ActivePanel())
                        p->ToggleHTMLasTXT(on);
                } },
        { .name = "mnuViewerAutoSizeLargeImages",
            .menu = &fCorvane::mnuViewer,
            .before = "mnuViewerSelectAll",
            .caption = "43AutoSize Large Images",
            .defaultValue = int(PanelDefaultNumber(PanelOption::AutoSizeLargeImages)),
            .panelOption = PanelOption::AutoSizeLargeImages,
            .action = &fCorvane::mnuViewerAutoSizeLargeImages },
        { .name = "mnuViewerAllowMultipleScreenSavers",
            .menu = &fCorvane::mnuViewer,
            .before = "mnuViewerSelectAll",
            .caption = "44Allow Multiple ScreenSavers",
            .action = &fCorvane::mnuViewerAllowMultipleScreenSavers,
            // Switching it off closes the previews that run now.
            .toggled =
                [](fCorvane&, bool on) {
                    // Switching it on changes nothing in the open panels.
                    if (!on) {
                        for (fPanel* p : openPanels())
                            p->ViewerFrameKill();
                    }
                } },

        { .name = "mnuAutoUpdate",
            .menu = &fCorvane::mnuUpdate,
            .caption = "Tell me if there are updates",
            .store = Store::Own,
            .action = &fCorvane::mnuAutoUpdate,
            .toggled = [](fCorvane& w, bool on) { w.mnuAutoUpdate_Click(on); } },
    };
    // An item a panel reads starts where the panel's default says.
    static_assert(std::ranges::all_of(kItems, [](const OptionItem& row) {
        // Rows that no panel reads have no second default to agree with.
        if (!row.panelOption)
            return true;
        // Both texts are tested for null first, since a string_view must not be made from a null
        // pointer. They are then compared by content; comparing the pointers would say nothing
        // about the text.
        if (row.hold == Hold::Text)
            return row.defaultText && PanelDefaultText(*row.panelOption)
                && std::string_view(row.defaultText) == PanelDefaultText(*row.panelOption);
        // The rows take their number through int(), so a panel default that this cast would change
        // stops the build as well.
        return row.defaultValue == PanelDefaultNumber(*row.panelOption);
    }));
    return kItems;
}

// The toolkit has set a checked item's new mark when triggered() comes, and
// triggered() comes only from a click, never from a mark the program sets.
void fCorvane::connectOptions()
{
    // Needs addOptionItems to have run, since rows and m_optionItems are read side by side by
    // index.
    const std::span<const OptionItem> rows = OptionItems();
    for (size_t i = 0; i < rows.size(); ++i) {
        const OptionItem& row = rows[i];
        const MadeOption& made = m_optionItems[i];
        switch (row.hold) {
        case OptionItem::Hold::Check:
            // The row is kept by reference, which holds because the table is static, and the item
            // by value, because made is only a reference into m_optionItems.
            connect(made.item, &QAction::triggered, this, [this, &row, item = made.item](bool on) {
                // The row's function may do anything, closing the window included, so the item is
                // watched and not touched again if it has been deleted meanwhile.
                const QPointer<QAction> self(item);
                if (row.toggled)
                    row.toggled(*this, on);
                // Stored only when the mark still stands as clicked. A function can refuse a click
                // by setting the mark back, as mnuViewerHtmlasAscii does while the window loads,
                // and the old setting then stays. Rows with another store, such as Own or None,
                // are passed over here.
                if (row.store == OptionItem::Store::Name && self && self->isChecked() == on)
                    StoreCheckOption(self);
            });
            break;
        case OptionItem::Hold::Choice:
            // Starts at firstChild because the entries below it are null. For mnuFileMRUAddDelay
            // the list has six entries and the loop connects 1 to 5.
            for (size_t index = size_t(row.firstChild); index < made.children.size(); ++index) {
                // Keeps the two indexes and looks the group up again at the click, so no reference
                // into m_optionItems has to outlive this method.
                connect(made.children[index], &QAction::triggered, this, [this, &row, i, index] {
                    const MadeOption& group = m_optionItems[i];
                    // Hands over the whole array with its first and last valid index: 1 and 5 for
                    // mnuFileMRUAddDelay, 0 and 3 for mnuViewInitialView. The mark is moved before
                    // chosen runs, so chosen works with the new choice in place.
                    SelectChoice(group.item, group.children.data(), row.firstChild,
                        int(group.children.size()) - 1, int(index));
                    if (row.chosen)
                        row.chosen(*this, int(index));
                });
            }
            break;
        case OptionItem::Hold::Text:
            // clicked is called without a test, so a row held as Text must supply it.
            connect(made.item, &QAction::triggered, this, [this, &row] { row.clicked(*this); });
            break;
        }
    }

    connect(mnuViewSidePanel, &QAction::triggered, this, [this] { mnuViewSidePanel_Click(); });
    connect(mnuConfigureDefaultEditor, &QAction::triggered, this,
        [this] { mnuConfigureDefaultEditor_Click(); });
    // The slot number is captured by value, as the nine items share one name and cannot be told
    // apart by it.
    for (int i = 1; i <= 9; ++i)
        connect(mnuConfigureSetFoldersi[i], &QAction::triggered, this,
            [this, i] { mnuConfigureSetFoldersi_Click(i); });
    // The three font items share one handler; the kind tells it which set of globals, controls and
    // stored values to use.
    connect(mnuConfigureFontsFile, &QAction::triggered, this,
        [this] { mnuConfigureFonts_Click(FontKind::File); });
    connect(mnuConfigureFontsTab, &QAction::triggered, this,
        [this] { mnuConfigureFonts_Click(FontKind::Tab); });
    connect(mnuConfigureFontsViewer, &QAction::triggered, this,
        [this] { mnuConfigureFonts_Click(FontKind::Viewer); });
}

void fCorvane::mnuViewShowAttribColumn_Click(bool on)
{
    // This option lives in the user's Explorer settings in the registry and not among the
    // program's own, hence the row's Store::Own. It is written before the lists are told, so a
    // list that reads the registry finds the new value.
    RegWriteValue(
        HKEY_CURRENT_USER, kExplorerAdvancedKey, kShowAttribColValueName, on ? 1 : 0, true);
    // Lets events already waiting be handled before the lists are changed.
    QCoreApplication::processEvents();
    // Every list follows the setting; the active one is listed again.
    for (PTxShList* list : openLists())
        list->setShowAttribCol(on);
    // Nothing is listed again when there is no active panel, when it has no list, or when it shows
    // an ftp folder.
    if (fPanel* p = ActivePanel(); p && p->PTxShList1 && !p->bFtp())
        p->PTxShList1->Refresh();
}

void fCorvane::mnuViewTileViewerVertically_Click(bool on)
{
    for (fPanel* p : openPanels()) {
        // The cursor shows the way the splitter can be dragged: left and right when the viewer is
        // tiled vertically, up and down otherwise. A panel without a splitter is still laid out
        // again below.
        if (p->imgViewerSpl)
            p->imgViewerSpl->setCursor(on ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        p->Form_Resize();
    }
    if (QAction* button = ToolbarButton(0, QStringLiteral("VIEWTV"))) {
        // Button images come from list 1, whereas menu icons come from list 0. Numbers count from
        // 1, so one equal to Count() is still valid; a number past the list leaves the button's
        // icon as it was.
        const int image = on ? 10 : 9;
        if (imlImageList[1] && image <= imlImageList[1]->Count())
            button->setIcon(imlImageList[1]->Icon(image));
    }
}

void fCorvane::mnuViewerTextBoxLimit_Click()
{
    // The item's tag holds the limit now in force and fills the box to begin with. Cancelling
    // leaves both the tag and the setting untouched.
    QString answer = MenuTag(mnuViewerTextBoxLimit);
    if (!Prompts::instance().inputBox(this, QStringLiteral("Corvane"),
            QStringLiteral("Please Enter the Maximum amount of Data to be read into the text "
                           "viewer."),
            &answer))
        return;
    // An answer that yields no limit is dropped without a message, and the old limit stays.
    // Otherwise the tag, for this run, and the setting, for the next, get the same text.
    if (const std::optional<QString> limit = TextBoxLimitFromAnswer(answer)) {
        SetMenuTag(mnuViewerTextBoxLimit, *limit);
        WriteSettingText(mnuViewerTextBoxLimit->objectName(), *limit);
    }
}

void fCorvane::mnuConfigureDefaultEditor_Click()
{
    // The editor's path is kept in the tag of the Edit File item, not in that of the Default
    // Editor item that was clicked, and is stored under the Edit File item's name.
    const QString current = MenuTag(mnuEditEditFile);
    const QString chosen = Prompts::instance().openFileName(
        this, QStringLiteral("Select Editor"), current, QStringLiteral("Programs (*)"));
    if (chosen.isEmpty())
        return;
    const QString path = QFileInfo(chosen).absoluteFilePath();
    SetMenuTag(mnuEditEditFile, path);
    // The tag, the caption and the setting change together, so the menu names the editor that the
    // tag points to.
    mnuEditEditFile->setText(CaptionFromName(EditorCaption(path)));
    WriteSettingText(mnuEditEditFile->objectName(), path);
}

void fCorvane::mnuConfigureTree_Click(bool on)
{
    // Written before the question is asked, so the choice is kept whatever the answer. No is the
    // default button, and only Yes closes the window; otherwise the running window keeps its tree
    // as it is.
    WriteSettingText(kTreeDisabledValueName, on ? QStringLiteral("True") : QStringLiteral("False"));
    if (Prompts::instance().messageBox(this, QMessageBox::Question, QStringLiteral("Corvane"),
            QStringLiteral("Exit (for change to take effect)?"), QMessageBox::Yes | QMessageBox::No,
            QMessageBox::No)
        == QMessageBox::Yes)
        close();
}

void fCorvane::mnuConfigureSetFoldersi_Click(int index)
{
    QAction* item = mnuConfigureSetFoldersi[index];
    const QString tag = MenuTag(item);
    // "" is My Computer (nothing to preselect), "Desktop" the desktop folder.
    QString start;
    // The tag may hold the word "Desktop" in place of a path, so it is turned into the real folder
    // for the dialog. Any other text that is not empty is taken as a path.
    if (tag == QLatin1String("Desktop"))
        start = PTxShFolder::DesktopPath();
    else if (!tag.isEmpty())
        start = tag;
    const QString chosen
        = Prompts::instance().folderName(this, QStringLiteral("Select the start up Folder"), start);
    if (chosen.isEmpty())
        return;
    // What the dialog returns replaces the tag as it is, so a slot that held "Desktop" holds a
    // path from then on. The index makes the settings name unique: slot 3 is stored under
    // "mnuConfigureSetFoldersi3".
    SetMenuTag(item, chosen);
    WriteSettingText(item->objectName() + QString::number(index), chosen);
}

void fCorvane::mnuConfigureFonts_Click(FontKind kind)
{
    // The dialog works on a copy of the kind's three globals, so cancelling leaves the globals,
    // the controls and the settings alone.
    FontChoice font;
    switch (kind) {
    case FontKind::File:
        font = { g_ConfigureFontsFile_Name, g_ConfigureFontsFile_Size, g_ConfigureFontsFile_Bold };
        break;
    case FontKind::Tab:
        font = { g_ConfigureFontsTab_Name, g_ConfigureFontsTab_Size, g_ConfigureFontsTab_Bold };
        break;
    case FontKind::Viewer:
        font = { g_ConfigureFontsViewer_Name, g_ConfigureFontsViewer_Size,
            g_ConfigureFontsViewer_Bold };
        break;
    }
    // Zero or less means that no font was chosen.
    if (ShowFontDialog(this, &font) <= 0)
        return;

    switch (kind) {
    case FontKind::File: {
        g_ConfigureFontsFile_Name = font.name;
        g_ConfigureFontsFile_Size = font.size;
        g_ConfigureFontsFile_Bold = font.bold;
        // The path box, combo and tree keep their size from 15 points on.
        for (QWidget* w : std::initializer_list<QWidget*> { cboPath, PTxShCombo1, PTxShTree1 }) {
            // These controls are tested because one of them may not exist.
            if (w)
                w->setFont(FontForControl(w->font(), font, 15));
        }
        for (PTxShList* list : openLists())
            list->setFont(FontForControl(list->font(), font, 0));
        break;
    }
    case FontKind::Tab:
        g_ConfigureFontsTab_Name = font.name;
        g_ConfigureFontsTab_Size = font.size;
        g_ConfigureFontsTab_Bold = font.bold;
        // A strip that does not exist is skipped.
        for (TabStrip* strip : ts) {
            if (strip)
                strip->setFont(FontForControl(strip->font(), font, 0));
        }
        // Comes after the strips have their new font: the docking arithmetic counts the tab bar's
        // height, and a layout made sooner would go by the old font.
        MainForm_Resize();
        break;
    case FontKind::Viewer:
        g_ConfigureFontsViewer_Name = font.name;
        g_ConfigureFontsViewer_Size = font.size;
        g_ConfigureFontsViewer_Bold = font.bold;
        for (fPanel* p : openPanels()) {
            // The panel's dirty mark is saved and put back around the font change, so that new
            // formatting in the viewers does not make the text count as edited.
            const bool dirty = p->DirtyBit();
            ApplyViewerFont(p->rtbViewer, font);
            if (p->textViewer)
                ApplyViewerFont(p->textViewer->txtViewer, font);
            p->setDirtyBit(dirty);
        }
        break;
    }
    // Reached only when a font was chosen, and stores the same values that the globals and the
    // open controls have just been given.
    WriteFontChoice(kind, font);
}
