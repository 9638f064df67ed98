#pragma once
// What a panel may ask of the window that holds it: the main window's public
// interface, the few things a panel sets on it (caption, path box, tab,
// buttons) and the option values a panel reads. The main window implements
// it; panels never see the window itself, so the panel library does not
// depend on the shell, and a test can stand in for the window.

#include <QIcon>
#include <QString>
#include <optional>

class CIntervalTimer;
class PTxShList;
class fPanel;

class PanelHost {
public:
    virtual ~PanelHost() = default;

    // --- The main window's public interface -----------------------------
    // Re-applies the current arrangement of the panels.
    virtual void ArrangeChildren() = 0;
    // Picture numbers of the icon lists (1-based; 0 when none).
    virtual int GetImageIndexFromKey(int listNumber, const QString& sKey) const = 0;
    virtual int GetExtensionIcon(const QString& sExt) = 0;
    // The picture behind a number of the small list (a null icon when none).
    virtual QIcon SmallImage(int index) const = 0;
    virtual int GetPathIcon(
        int listNumber, const QString& sPath, bool& overlayLetter, qint32& OpenIcon)
        = 0;
    virtual void mnuFileFind_Click() = 0;
    virtual void mnuFileProperties_Click() = 0;
    virtual void mnuWindowCloseActivePanel_Click() = 0;
    virtual void mnuWindowMaximize_Click() = 0;
    virtual void mnuWindowRestore_Click() = 0;
    // The file-information and memory-line timers panels arm; nullptr once
    // the window has begun to close.
    virtual CIntervalTimer* InfoTimer() const = 0;
    virtual CIntervalTimer* MemoryTimer() const = 0;

    // --- Panels ----------------------------------------------------------
    virtual fPanel* ActivePanel() const = 0;
    virtual void activatePanel(fPanel* panel) = 0;
    // The panel whose tab is selected on a side (0 left, 1 right), or nullptr.
    virtual fPanel* VisiblePanel(int side) const = 0;
    // The open panel with that number (1 to 9), or nullptr.
    virtual fPanel* Panel(int number) const = 0;
    // Open panels; a panel's unload tells the host it is gone.
    virtual int PanelCount() const = 0;
    virtual void PanelUnloaded(fPanel* panel) = 0;
    // The window restores its panels (its load is running).
    virtual bool Loading() const = 0;
    // Panel arrangement: 0 tiled, non-zero maximised (2 by the Maximize
    // command); the tiling mode (2: vertical).
    virtual int PanelState() const = 0;
    virtual int ArrangeMode() const = 0;
    // Held while panels are laid out, so that a panel's own resize waits.
    virtual bool PanelResizeLocked() const = 0;
    virtual void SetPanelResizeLock(bool locked) = 0;
    // The window is minimised.
    virtual bool Minimized() const = 0;

    // --- What a panel shows on the window --------------------------------
    virtual void SetCaption(const QString& text) = 0;
    virtual bool PathBoxEnabled() const = 0;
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
    // The folder tree follows this list (unless the tree is switched off).
    virtual void FollowInTree(PTxShList* list) = 0;
    // The "last folder visited" items: the folder always; the caption only
    // when given, else the items keep theirs.
    virtual void SetLastFolderVisited(const QString& path, const std::optional<QString>& caption)
        = 0;
    // The side bar is shown; the file whose information it shows.
    virtual bool SideBarShown() const = 0;
    virtual void SetInfoFile(const QString& path) = 0;
    // The list's context menu: its Paste item, and showing it centred on the
    // pointer.
    virtual void SetListMenuPasteEnabled(bool on) = 0;
    virtual void PopupListMenu() = 0;
    // Opens a file in the program the desktop gives it; the error text, or
    // empty when it opened.
    virtual QString OpenDocument(const QString& path) = 0;

    // --- Options a panel reads (and the one it sets) ---------------------
    virtual bool ShowGridLines() const = 0;
    // The initial view style of new lists, when one is chosen.
    virtual std::optional<int> InitialView() const = 0;
    virtual bool TileViewerVertically() const = 0;
    virtual bool ShrinkTypeColumn() const = 0;
    virtual bool FullPathTabCaptions() const = 0;
    virtual bool PanelsMaximized() const = 0;
    virtual bool DirectorySizeRead() const = 0;
    virtual qint32 MruAddDelay() const = 0;
    virtual void SetHtmlAsTextOption(bool on) = 0;
    // Stored colour numbers (0x00BBGGRR or 0x800000nn) and the file font.
    virtual qint64 ListForeColor() const = 0;
    virtual qint64 ListBackColor() const = 0;
    virtual qint64 ViewerBackColor() const = 0;
    // The viewer: the Text Box Limit as its menu item holds it, the colours
    // of normal and of read-only text, and the viewer font.
    virtual QString TextBoxLimit() const = 0;
    virtual qint64 ViewerForeColor() const = 0;
    virtual qint64 ViewerAltForeColor() const = 0;
    virtual QString ViewerFontName() const = 0;
    virtual float ViewerFontSize() const = 0;
    virtual bool ViewerFontBold() const = 0;
    // The picture viewer fits pictures larger than the viewer into it.
    virtual bool AutoSizeLargeImages() const = 0;
    virtual QString FileFontName() const = 0;
    virtual float FileFontSize() const = 0;
    virtual bool FileFontBold() const = 0;
    // MIME type of the FTP transfers' clipboard format.
    virtual QString TransferClipFormat() const = 0;
    // The main window's folder tree: the folder under the pointer during a
    // drag, else its selected folder.
    virtual QString FolderTreeDropPath() const = 0;
    // Counts size fills in progress (folder sizes); the window waits for
    // them before it closes.
    virtual void FolderScanStarted() = 0;
    virtual void FolderScanEnded() = 0;
    virtual int FolderScanDepth() const = 0;

    // --- Recent folders and the pie chart's options -----------------------
    // Entry i (1 to 9) of the recent folders: the folder both its menu items
    // hold, and giving both items a folder and a caption.
    virtual QString RecentFolder(int i) const = 0;
    virtual void SetRecentFolder(int i, const QString& path, const QString& caption) = 0;
    // The Pie menu's options as their items' tags hold them: the label
    // format, the small threshold (which a click on the small slice changes
    // in memory), what a left and a right click on a slice do.
    virtual QString PieLabelFormat() const = 0;
    virtual QString PieSmallPercent() const = 0;
    virtual void SetPieSmallPercent(const QString& tag) = 0;
    virtual QString PieLeftClick() const = 0;
    virtual QString PieRightClick() const = 0;
};
