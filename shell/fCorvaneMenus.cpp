// The main window's menus: every command item with its design name and
// caption, the option items made from their table, and the clicks of the
// commands the window handles itself.

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "shell/OptionItem.h"
#include "shell/fCorvane.h"

namespace {

// Builds the main window's menu bar and its two pop-up menus, then ties clicks to their handlers.
// buildMenus first makes the fixed items through the small helpers, addOptionItems then sets the
// option table's items among them, and the connections come last. The object name holds this
// together: the table finds its neighbours by it, MenuItem looks items up by it, and several
// handlers use it as the settings name. Captions are written with marks in front, such as a number
// or a bar, which stay in the text until ApplyMenuIcons takes them off.
QAction* addItem(QMenu* menu, const char* name, const char* caption, bool checkable = false)
{
    auto* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(checkable);
    return a;
}

// The name goes on the menu and on its menuAction too, because a parent's actions() holds the
// submenu's action and not the QMenu. addOptionItems compares names in that list, and several rows
// stand before "mnuConfigureFonts", which is such a submenu; without the second name they would
// find nothing to stand before.
QMenu* addSub(QMenu* parent, const char* name, const char* caption)
{
    auto* m = parent->addMenu(QString::fromUtf8(caption));
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
}

// Names the action as well as the menu, as addSub does, so that MenuItem, which searches for
// QAction objects, can find a top menu by its name.
QMenu* addTop(QMenuBar* bar, const char* name, const char* caption)
{
    auto* m = bar->addMenu(QString::fromUtf8(caption));
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
}

// A separator has a name like the other items, but no text, and ApplyMenuIcons passes over it.
QAction* addSeparator(QMenu* menu, const char* name)
{
    auto* a = menu->addSeparator();
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

} // namespace

// Sets the window's item pointers as it goes, so handlers and table rows that reach an item
// through the window rely on this having run. A second call would add a second set of menus to the
// bar and leave the members pointing at the new ones.
void fCorvane::buildMenus()
{
    QMenuBar* bar = menuBar();

    mnuFile = addTop(bar, "mnuFile", "&File");
    mnuFileNewFolder = addItem(mnuFile, "mnuFileNewFolder", "25New Folder");
    mnuFileNewFile = addItem(mnuFile, "mnuFileNewFile", "26New File");
    mnuFileRename = addItem(mnuFile, "mnuFileRename", "36Rename");
    mnuFileOpenWith = addItem(mnuFile, "mnuFileOpenWith", "44&Open With...");
    mnuFileFilter = addItem(mnuFile, "mnuFileFilter", "38Filter");
    mnuFileFind = addItem(mnuFile, "mnuFileFind", "7Find");
    mnuFileFindF3 = addItem(mnuFile, "mnuFileFindF3", "Find");
    mnuFileFindF3->setVisible(false);
    mnuFileProperties = addItem(mnuFile, "mnuFileProperties", "4Propert&ies");
    mnuFilePropertiesTypes = addItem(mnuFile, "mnuFilePropertiesTypes", "4 .. for type(s)");
    mnuFileMapNetworkDrive = addItem(mnuFile, "mnuFileMapNetworkDrive", "58MapDrive");
    mnuFileExit = addItem(mnuFile, "mnuFileExit", "23E&xit");
    // The path items show once a path fills them (SetPathItem).
    mnuFileLastFolderVisited = addItem(mnuFile, "mnuFileLastFolderVisited", "");
    mnuFileLastFolderVisited->setVisible(false);
    // Slots run from 1 to 9; entry 0 is not set here. The nine items share one object name, so
    // MenuItem can give just one of them, and a particular slot has to be reached through the
    // array.
    for (int i = 1; i <= 9; ++i) {
        mnuFileMRU[i] = addItem(mnuFile, "mnuFileMRU", "");
        mnuFileMRU[i]->setVisible(false);
    }

    mnuEdit = addTop(bar, "mnuEdit", "&Edit");
    mnuEditEditFile = addItem(mnuEdit, "mnuEditEditFile", "9Edit File");
    mnuEditCut = addItem(mnuEdit, "mnuEditCut", "33Cu&t");
    mnuEditCopy = addItem(mnuEdit, "mnuEditCopy", "34&Copy");
    mnuEditPaste = addItem(mnuEdit, "mnuEditPaste", "35&Paste");
    mnuEditSelectAll = addItem(mnuEdit, "mnuEditSelectAll", "30Select All");
    mnuEditSelectTypes = addItem(mnuEdit, "mnuEditSelectTypes", "31Select Type(s)");
    mnuEditUnSelectTypes = addItem(mnuEdit, "mnuEditUnSelectTypes", "31UnSelect Type(s)");
    mnuEditInvertSelection = addItem(mnuEdit, "mnuEditInvertSelection", "32Invert Selection");

    mnuView = addTop(bar, "mnuView", "&View");
    // No check mark: the side bar shows whether it is shown.
    mnuViewSidePanel = addItem(mnuView, "mnuViewSidePanel", "53Side Panel");
    mnuViewPieChart = addItem(mnuView, "mnuViewPieChart", "8Pie Chart");
    mnuViewToggleViewer = addItem(mnuView, "mnuViewToggleViewer", "9Toggle Viewer");
    // A caption's place is its index in mnuViewView, from 0 for Large Icons to 4 for ThumbNail.
    // The first four stand in the same order as the choices of the option mnuViewInitialView, so
    // an index from 0 to 3 means the same view in both.
    const char* views[] = { "48Large Icons", "49Small Icons", "5List", "6Details", "39ThumbNail" };
    for (int i = 0; i <= 4; ++i)
        mnuViewView[i] = addItem(mnuView, "mnuViewView", views[i]);
    mnuViewRefresh = addItem(mnuView, "mnuViewRefresh", "50&Refresh");

    mnuConfigure = addTop(bar, "mnuConfigure", "&Configure");
    mnuConfigureDefaultEditor
        = addItem(mnuConfigure, "mnuConfigureDefaultEditor", "Default Editor");
    // The bar in front of the number asks for a column break, which ApplyMenuIcons turns into a
    // separator before this item.
    mnuConfigureFonts = addSub(mnuConfigure, "mnuConfigureFonts", "|36Fonts");
    mnuConfigureFontsTab = addItem(mnuConfigureFonts, "mnuConfigureFontsTab", "46Tab Font");
    mnuConfigureFontsFile = addItem(mnuConfigureFonts, "mnuConfigureFontsFile", "36File Font");
    mnuConfigureFontsViewer = addItem(mnuConfigureFonts, "mnuConfigureFontsViewer", "9Viewer Font");
    mnuConfigureColours = addItem(mnuConfigure, "mnuConfigureColours", "41Colours");
    mnuConfigureSetFolders = addSub(mnuConfigure, "mnuConfigureSetFolders", "46Set Panels");
    // The nine items share the name "mnuConfigureSetFoldersi", and mnuConfigureSetFoldersi_Click
    // adds the index to form the settings name: Tab 3 is stored under "mnuConfigureSetFoldersi3".
    // Changing the name here would cut the items off from folders already stored.
    for (int i = 1; i <= 9; ++i) {
        mnuConfigureSetFoldersi[i]
            = mnuConfigureSetFolders->addAction(QStringLiteral("Tab %1").arg(i));
        mnuConfigureSetFoldersi[i]->setObjectName(QStringLiteral("mnuConfigureSetFoldersi"));
    }

    // Left empty at this point. Its option rows name no item to stand before, so addOptionItems
    // appends them in table order.
    mnuPie = addTop(bar, "mnuPie", "&Pie");

    mnuCompare = addTop(bar, "mnuCompare", "&Compare");
    mnuCompareSelectExist
        = addItem(mnuCompare, "mnuCompareSelectExist", "34Select Files That Exist");
    mnuCompareSelectDoNotExist
        = addItem(mnuCompare, "mnuCompareSelectDoNotExist", ".. Do Not Exist");
    mnuCompareSelectMatchingCRC32
        = addItem(mnuCompare, "mnuCompareSelectMatchingCRC32", ".. Matching CRC32");
    mnuCompareSelectDifferingCRC32
        = addItem(mnuCompare, "mnuCompareSelectDifferingCRC32", ".. Differing CRC32");
    mnuCompareS0 = addSeparator(mnuCompare, "mnuCompareS0");
    mnuCompareDeselectExist
        = addItem(mnuCompare, "mnuCompareDeselectExist", "34Deselect Files That Exist");
    mnuCompareDeselectDoNotExist
        = addItem(mnuCompare, "mnuCompareDeselectDoNotExist", ".. Do Not Exist");
    mnuCompareDeselectMatchingCRC32
        = addItem(mnuCompare, "mnuCompareDeselectMatchingCRC32", ".. Matching CRC32");
    mnuCompareDeselectDifferingCRC32
        = addItem(mnuCompare, "mnuCompareDeselectDifferingCRC32", ".. Differing CRC32");

    mnuTools = addTop(bar, "mnuTools", "&Tools");
    mnuToolsFormatFloppy = addItem(mnuTools, "mnuToolsFormatFloppy", "27Format Floppy");
    mnuToolsCopyDisk = addItem(mnuTools, "mnuToolsCopyDisk", "28Copy Disk");
    mnuToolsFilenameFunctions
        = addSub(mnuTools, "mnuToolsFilenameFunctions", "36Filename Functions");
    const char* names[]
        = { "Capitalize", "lowercase", "Replace _ with space", "Replace '-' with ' - '",
              "Replace Spaces with space", "Remove Spaces", "Most Of The Above" };
    for (int i = 0; i <= 6; ++i)
        mnuToolsFilenameFunctionsi[i]
            = addItem(mnuToolsFilenameFunctions, "mnuToolsFilenameFunctionsi", names[i]);
    // Ten slots counted from 0, unlike the MRU items, made empty and hidden. ApplyMenuIcons skips
    // an item with no text, so marks in a caption filled in later are decoded only if the menu is
    // walked again.
    for (int i = 0; i <= 9; ++i) {
        mnuToolsCustom[i] = addItem(mnuTools, "mnuToolsCustom", "");
        mnuToolsCustom[i]->setVisible(false);
    }

    mnuViewer = addTop(bar, "mnuViewer", "V&iewer");
    mnuViewerCleanAscii = addItem(mnuViewer, "mnuViewerCleanAscii", "51Clean Ascii");
    mnuViewerSelectAll = addItem(mnuViewer, "mnuViewerSelectAll", "30Select All (Text)");
    mnuViewerClearActiveViewer
        = addItem(mnuViewer, "mnuViewerClearActiveViewer", "3Clear Active Viewer");
    mnuViewerClearAllViewers = addItem(mnuViewer, "mnuViewerClearAllViewers", "3Clear All Viewers");

    mnuWindow = addTop(bar, "mnuWindow", "&Window");
    // Being checkable, these four have their mark flipped by Qt before triggered() arrives. They
    // are put in no action group here, so checking one does not by itself clear the others.
    mnuWindowTileHorizontal
        = addItem(mnuWindow, "mnuWindowTileHorizontal", "12Tile &Horizontal", true);
    mnuWindowTileVertical = addItem(mnuWindow, "mnuWindowTileVertical", "13Tile &Vertical", true);
    mnuWindowMaximize = addItem(mnuWindow, "mnuWindowMaximize", "15Maximize", true);
    mnuWindowRestore = addItem(mnuWindow, "mnuWindowRestore", "16Restore", true);
    mnuWindowNewFilePanel = addItem(mnuWindow, "mnuWindowNewFilePanel", "17&New File Panel");
    // The shortcut belongs to the action, so the key works with the menu closed and runs the same
    // handler as a click.
    mnuWindowNewFilePanel->setShortcut(QKeySequence(Qt::Key_F11));
    mnuWindowNewFtpPanel = addItem(mnuWindow, "mnuWindowNewFtpPanel", "40New Ftp Panel");
    mnuWindowCloseActivePanel
        = addItem(mnuWindow, "mnuWindowCloseActivePanel", "18&Close Active Panel");
    mnuWindowCloseActivePanel->setShortcut(QKeySequence(Qt::Key_F12));

    mnuUpdate = addTop(bar, "mnuUpdate", "&Update");
    mnuUpdateCorvane = addItem(mnuUpdate, "mnuUpdateCorvane", "40Update &Corvane");

    mnuHelp = addTop(bar, "mnuHelp", "&Help");
    mnuHelpHelp = addItem(mnuHelp, "mnuHelpHelp", "66&Read Help");
    mnuHelpSupport = addItem(mnuHelp, "mnuHelpSupport", "40&Support");
    mnuHelpHomePage = addItem(mnuHelp, "mnuHelpHomePage", "40&HomePage");
    mnuHelpAbout = addItem(mnuHelp, "mnuHelpAbout", "66&About");

    // Pop-up menus: owned by the window, not in the menu bar.
    mnuTabStripRightMouse = new QMenu(this);
    // Only the menu is named here, not its menuAction, so MenuItem does not find the pop-up
    // itself. It does find the items inside, since the menu is a child of the window.
    mnuTabStripRightMouse->setObjectName(QStringLiteral("mnuTabStripRightMouse"));
    mnuTabStripRightMouseSwapSides
        = addItem(mnuTabStripRightMouse, "mnuTabStripRightMouseSwapSides", "46SwapSides");
    mnuTabStripRightMouseNewPanel
        = addItem(mnuTabStripRightMouse, "mnuTabStripRightMouseNewPanel", "17New Panel");
    mnuTabStripRightMouseToggleViewer
        = addItem(mnuTabStripRightMouse, "mnuTabStripRightMouseToggleViewer", "9Toggle Viewer");
    mnuTabStripRightMouseS0 = addSeparator(mnuTabStripRightMouse, "mnuTabStripRightMouseS0");
    mnuTabStripRightMouseClose
        = addItem(mnuTabStripRightMouse, "mnuTabStripRightMouseClose", "23Close");

    mnuPRM = new QMenu(this);
    mnuPRM->setObjectName(QStringLiteral("mnuPRM"));
    mnuPRMPaste = addItem(mnuPRM, "mnuPRMPaste", "35Paste");
    mnuPRMSelectAll = addItem(mnuPRM, "mnuPRMSelectAll", "30Select All");
    mnuPRMNewFolder = addItem(mnuPRM, "mnuPRMNewFolder", "25New Folder");
    mnuPRMNewFile = addItem(mnuPRM, "mnuPRMNewFile", "26New File");
    mnuPRMFind = addItem(mnuPRM, "mnuPRMFind", "7Find");
    mnuPRMFilter = addItem(mnuPRM, "mnuPRMFilter", "38Filter");
    mnuPRMSortBy = addSub(mnuPRM, "mnuPRMSortBy", "Sort By");
    // The second four are the first four spelled backwards, in the same order, so index i + 4
    // mirrors index i: 4 "emaN" goes with 0 "Name", and 7 "etaD" with 3 "Date". The bar on entry 4
    // marks where the second group begins.
    const char* sorts[] = { "Name", "Size", "Type", "Date", "|emaN", "eziS", "epyT", "etaD" };
    for (int i = 0; i <= 7; ++i)
        mnuPRMS[i] = addItem(mnuPRMSortBy, "mnuPRMS", sorts[i]);
    mnuPRMAddToQuibHill = addItem(mnuPRM, "mnuPRMAddToQuibHill", "53Add To QuibHill");
    mnuPRMProperties = addItem(mnuPRM, "mnuPRMProperties", "4Properties");
    mnuPRMSwapSides = addItem(mnuPRM, "mnuPRMSwapSides", "|Swap Sides");
    mnuPRMLastFolderVisited = addItem(mnuPRM, "mnuPRMLastFolderVisited", "");
    mnuPRMLastFolderVisited->setVisible(false);
    for (int i = 1; i <= 9; ++i) {
        mnuPRMMRU[i] = addItem(mnuPRM, "mnuPRMMRU", "");
        mnuPRMMRU[i]->setVisible(false);
    }

    // Has to follow the fixed items, whose names the rows use to find their place, and precede
    // connectOptions, which reads the m_optionItems entries filled here.
    addOptionItems();

    // Clicks handled by the main window. The Window menu's handlers set the
    // marks of its four checked items from the arrangement, so the mark the
    // toolkit toggled on the clicked one is put right.
    connectCommands();
    // Listens to triggered(), which setChecked() does not send, so a mark set by the program runs
    // no handler. With the window as context, the connection ends when the window is destroyed.
    const auto onClick
        = [this](QAction* a, auto handler) { connect(a, &QAction::triggered, this, handler); };
    onClick(mnuFileExit, [this] { close(); });
    onClick(mnuFileFind, [this] { mnuFileFind_Click(); });
    onClick(mnuFileFindF3, [this] { mnuFileFind_Click(); });
    onClick(mnuFileProperties, [this] { mnuFileProperties_Click(); });
    connectOptions();
    connectDialogs();
    connectPie();

    onClick(mnuViewToggleViewer, [this] { mnuViewToggleViewer_Click(); });

    onClick(mnuWindowTileHorizontal, [this] { mnuWindowTileHorizontal_Click(); });
    onClick(mnuWindowTileVertical, [this] { mnuWindowTileVertical_Click(); });
    onClick(mnuWindowMaximize, [this] { mnuWindowMaximize_Click(); });
    onClick(mnuWindowRestore, [this] { mnuWindowRestore_Click(); });
    // The first argument is false for a file panel and true for an ftp panel.
    onClick(mnuWindowNewFilePanel, [this] { CreatePanel(false, 0); });
    onClick(mnuWindowNewFtpPanel, [this] { CreatePanel(true, 0); });
    onClick(mnuWindowCloseActivePanel, [this] { mnuWindowCloseActivePanel_Click(); });

    // Swap Sides runs one handler from both pop-ups, and Toggle Viewer and Close run those of the
    // View and Window menus, so a change to one of these handlers shows in both places.
    onClick(mnuTabStripRightMouseSwapSides, [this] { mnuTabStripRightMouseSwapSides_Click(); });
    onClick(mnuPRMSwapSides, [this] { mnuTabStripRightMouseSwapSides_Click(); });
    onClick(mnuTabStripRightMouseNewPanel, [this] { mnuTabStripRightMouseNewPanel_Click(); });
    onClick(mnuTabStripRightMouseToggleViewer, [this] { mnuViewToggleViewer_Click(); });
    onClick(mnuTabStripRightMouseClose, [this] { mnuWindowCloseActivePanel_Click(); });
}

// Each row of the table becomes its item, in its menu before the item the
// row names, or at the menu's end.
void fCorvane::addOptionItems()
{
    const std::span<const OptionItem> rows = OptionItems();
    // One empty entry for each row, so that entry i belongs to row i; connectOptions pairs them by
    // the same index.
    m_optionItems.assign(rows.size(), {});
    for (size_t i = 0; i < rows.size(); ++i) {
        const OptionItem& row = rows[i];
        // The row holds a pointer to a member, not a menu. It is resolved against this window
        // here, so the menu must already have been made.
        QMenu* menu = this->*row.menu;
        QAction* before = nullptr;
        // Each row goes directly in front of the item it names, so rows naming the same one keep
        // their table order: Initial View is put before Refresh, then Show 'Attrib' Column between
        // those two. With no name, before stays null and Qt appends the item.
        if (row.before) {
            for (QAction* a : menu->actions()) {
                if (a->objectName() == QLatin1String(row.before)) {
                    before = a;
                    break;
                }
            }
            // With asserts compiled out, a name that is not found leaves before null, and the item
            // goes to the end of the menu.
            Q_ASSERT_X(before, row.name, "the item it stands before is missing");
        }
        const QString name = QString::fromLatin1(row.name);
        MadeOption& made = m_optionItems[i];
        if (row.hold == OptionItem::Hold::Choice) {
            auto* sub = new QMenu(QString::fromUtf8(row.caption), menu);
            sub->setObjectName(name);
            sub->menuAction()->setObjectName(name);
            menu->insertMenu(before, sub);
            // A row without a children function gets an empty span, and its items are then kept in
            // made.children alone.
            const std::span<QAction*> named
                = row.children ? row.children(*this) : std::span<QAction*>();
            // Null entries fill the places below firstChild, so that a child's position equals its
            // choice number. For mnuFileMRUAddDelay firstChild is 1: entry 0 is null, "instant" is
            // 1 and " 60 secs" is 5.
            made.children.assign(size_t(row.firstChild), nullptr);
            for (const char* caption : row.childCaptions) {
                // A row with fewer choices than the array has room for ends at its first null
                // caption.
                if (!caption)
                    break;
                QAction* child = sub->addAction(QString::fromUtf8(caption));
                child->setObjectName(name + u'i');
                child->setCheckable(true);
                // Taken before push_back, the size is the number this child is about to get, so it
                // lands at the same index in the window's own array. A child past the end of that
                // array is kept only in made.children.
                if (made.children.size() < named.size())
                    named[made.children.size()] = child;
                made.children.push_back(child);
            }
            if (row.submenu)
                this->*row.submenu = sub;
            made.item = sub->menuAction();
        } else {
            auto* item = new QAction(QString::fromUtf8(row.caption), menu);
            item->setObjectName(name);
            // A Text item stays plain: its click runs the row's clicked function, and on a
            // checkable item Qt would flip a mark at every click.
            item->setCheckable(row.hold == OptionItem::Hold::Check);
            menu->insertAction(before, item);
            if (row.action)
                this->*row.action = item;
            made.item = item;
        }
    }
}

// Searches the window's children at every depth, which takes in submenus and pop-ups. Gives null
// when no item has the name, and one item, the first found, when several share it, as the numbered
// items do.
QAction* fCorvane::MenuItem(const QString& name) const
{
    const auto found = findChildren<QAction*>(name);
    return found.isEmpty() ? nullptr : found.first();
}
