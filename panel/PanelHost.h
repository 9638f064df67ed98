#pragma once
// What a panel may ask of the window that holds it: the window's commands a
// panel runs, its icons, the panel set and the window's state, what a panel
// shows on the window, and the options a panel follows, by id. The main
// window implements it; panels never see the window itself, so the panel
// library does not depend on the shell, and a test can stand in for the
// window.

#include <QIcon>
#include <QString>
#include <QVariant>
#include <optional>

class CIntervalTimer;
class PTxShList;
class fPanel;

// The options a panel follows. Most live in the window's menu items: a check
// mark reads as a bool; a choice group's chosen index and a free value read
// as the text of the item's Tag. The rest are the fonts and colours the user
// chose (colours as stored numbers, 0x00BBGGRR or 0x800000nn) and the
// recent-folders delay. Each has its default in panel/PanelOptionDefaults.h,
// in this order; ViewerBackColor stays last (the table checks its size by it).
enum class PanelOption {
    // Check marks.
    ShowGridLines,
    TileViewerVertically,
    ShrinkTypeColumn,
    FullPathTabBar,
    HtmlasAscii, // an active panel sets it to the state it shows
    AutoSizeLargeImages, // the picture viewer fits larger pictures into it
    DirectorySizeRead,
    // Tags.
    InitialView, // the initial view style of new lists
    TextBoxLimit, // the text viewer's limit as its item holds it
    PieLabelFormat,
    PieSmallPercent, // a click on the small slice changes it, unstored
    PieLeftClick,
    PieRightClick,
    // Milliseconds before a visited folder enters the recent folders.
    MruAddDelay,
    // The file font (lists, trees) and the viewer font.
    FileFontName,
    FileFontSize,
    FileFontBold,
    ViewerFontName,
    ViewerFontSize,
    ViewerFontBold,
    ListForeColor,
    ListBackColor,
    ViewerForeColor,
    ViewerAltForeColor, // read-only text
    ViewerBackColor,
};

// The window as a panel finds it when it asks.
struct PanelHostState {
    bool loading = false; // the window restores its panels (its load is running)
    bool minimized = false;
    int panelCount = 0; // open panels
    // Panel arrangement: 0 tiled, non-zero maximised (2 by the Maximize
    // command); the tiling mode (2: vertical); the Maximize item's mark.
    int panelState = 0;
    int arrangeMode = 0;
    bool panelsMaximized = false;
    // Held while panels are laid out, so that a panel's own resize waits.
    bool resizeLocked = false;
    bool sideBarShown = false;
    bool pathBoxEnabled = false;
};

class PanelHost {
public:
    virtual ~PanelHost() = default;

    // --- The window's commands a panel runs -------------------------------
    // Re-applies the current arrangement of the panels.
    virtual void ArrangeChildren() = 0;
    virtual void mnuFileFind_Click() = 0;
    virtual void mnuFileProperties_Click() = 0;
    virtual void mnuWindowCloseActivePanel_Click() = 0;
    virtual void mnuWindowMaximize_Click() = 0;
    virtual void mnuWindowRestore_Click() = 0;
    // Opens a file in the program the desktop gives it; the error text, or
    // empty when it opened.
    virtual QString OpenDocument(const QString& path) = 0;
    // Shows the list's context menu centred on the pointer.
    virtual void PopupListMenu() = 0;

    // --- Icons -------------------------------------------------------------
    // Picture numbers of the small list (0 when none), and the picture behind
    // a number (a null icon when none).
    virtual int GetExtensionIcon(const QString& sExt) = 0;
    virtual QIcon SmallImage(int index) const = 0;
    virtual int GetPathIcon(
        int listNumber, const QString& sPath, bool& overlayLetter, qint32& OpenIcon)
        = 0;

    // --- The panel set and the window's state ------------------------------
    virtual fPanel* ActivePanel() const = 0;
    virtual void activatePanel(fPanel* panel) = 0;
    // The panel whose tab is selected on a side (0 left, 1 right), or nullptr.
    virtual fPanel* VisiblePanel(int side) const = 0;
    // The open panel with that number (1 to 9), or nullptr.
    virtual fPanel* Panel(int number) const = 0;
    // A panel's unload tells the host it is gone.
    virtual void PanelUnloaded(fPanel* panel) = 0;
    virtual PanelHostState State() const = 0;
    virtual void SetPanelResizeLock(bool locked) = 0;
    // The file-information and memory-line timers panels arm; nullptr once
    // the window has begun to close.
    virtual CIntervalTimer* InfoTimer() const = 0;
    virtual CIntervalTimer* MemoryTimer() const = 0;

    // --- What a panel shows on the window ----------------------------------
    // The caption doubles as the status line.
    virtual void SetCaption(const QString& text) = 0;
    // Puts the text in the path box; with cursorAtEnd the cursor follows it.
    virtual void SetPathBoxText(const QString& text, bool cursorAtEnd) = 0;
    virtual void SetHistoryButtons(bool canGoBack, bool canGoForward) = 0;
    // Menus, toolbar buttons and path box that act on local panels only.
    virtual void SetLocalCommandsEnabled(bool on) = 0;
    // Shows the active-side marker above the strip of this side.
    virtual void ShowActiveSide(int side) = 0;
    // The panel's tab: its icon and caption, selecting it, and whether it is
    // the selected tab of its strip (true when there is no strip).
    virtual void SetTabIcon(const fPanel* panel, int image) = 0;
    virtual void SetTabCaption(const fPanel* panel, const QString& caption) = 0;
    virtual void SelectTab(const fPanel* panel) = 0;
    virtual bool TabSelected(const fPanel* panel) const = 0;
    // The folder tree follows this list (unless the tree is switched off);
    // the folder under the pointer during a drag, else its selected folder.
    virtual void FollowInTree(PTxShList* list) = 0;
    virtual QString FolderTreeDropPath() const = 0;
    // The "last folder visited" items: the folder always; the caption only
    // when given, else the items keep theirs.
    virtual void SetLastFolderVisited(const QString& path, const std::optional<QString>& caption)
        = 0;
    // Entry i (1 to 9) of the recent folders: the folder both its menu items
    // hold, and giving both items a folder and a caption.
    virtual QString RecentFolder(int i) const = 0;
    virtual void SetRecentFolder(int i, const QString& path, const QString& caption) = 0;
    // The file whose information the side bar shows.
    virtual void SetInfoFile(const QString& path) = 0;
    // The program renamed an item (oldPath to newPath): the side bar follows
    // it, and an item inside a renamed folder.
    virtual void InfoFileRenamed(const QString& oldPath, const QString& newPath) = 0;
    // A list left a folder: the side bar lets go of a file in it.
    virtual void InfoFolderLeft(const QString& folder) = 0;
    // The Paste item of the list's context menu.
    virtual void SetListMenuPasteEnabled(bool on) = 0;

    // --- Options ------------------------------------------------------------
    virtual QVariant Option(PanelOption id) const = 0;
    // Changes the item's mark or Tag as a panel may (HtmlasAscii,
    // PieSmallPercent): no click runs and nothing is stored.
    virtual void SetOption(PanelOption id, const QVariant& value) = 0;
};
