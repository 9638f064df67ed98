#pragma once
// The main window: menus, toolbars, path box, folder tree, tab bar with the
// two tab strips, side bar and the client area that holds up to nine panels.
// Lengths are twips unless a name says pixels.

#include <QColor>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFont>
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "commands/mMenuItem.h"
#include "commands/mOptions.h"
#include "panel/PanelHost.h"
#include "platform/timer/CIntervalTimer.h"

class QAction;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class ImageList;
class TabStrip;
class fPanel;
class PTxShTree;
class PTxShCombo;
enum class FontKind;
struct OptionItem;
struct ToolPlaceholders;

class fCorvane : public QMainWindow, public PanelHost {
    Q_OBJECT
public:
    explicit fCorvane(QWidget* parent = nullptr);
    ~fCorvane() override;

    // --- Called by panels, dialogs and the tray -------------------------
    // Re-applies the current arrangement (maximised, or tiled by gArrangeMode).
    void ArrangeChildren() override;
    // Icons by key (1-based picture numbers of imlImageList; 0 when none).
    int GetImageIndexFromKey(int listNumber, const QString& sKey) const;
    int GetExtensionIcon(const QString& sExt) override;
    QIcon SmallImage(int index) const override;
    int GetPathIcon(
        int listNumber, const QString& sPath, bool& overlayLetter, qint32& OpenIcon) override;

    void mnuFileFind_Click() override;
    void mnuFileProperties_Click() override;
    void mnuWindowCloseActivePanel_Click() override;
    void mnuWindowMaximize_Click() override;
    void mnuWindowRestore_Click() override;
    void mnuWindowTileHorizontal_Click();
    void mnuWindowTileVertical_Click();
    void mnuViewSidePanel_Click();
    void mnuViewToggleViewer_Click();
    void mnuViewPieChart_Click();
    void mnuTabStripRightMouseSwapSides_Click();
    void mnuTabStripRightMouseNewPanel_Click();
    void mnuFileFilter_Click();
    void mnuHelpAbout_Click();
    void mnuUpdateCorvane_Click();
    void mnuAutoUpdate_Click(bool on);
    // Activation: runs a due update check.
    void MainForm_Activate();
    // Splitter picSplMDI (x in twips relative to the splitter; buttons 1 = left).
    void picSplMDI_DblClick();
    void picSplMDI_MouseMove(int buttons, double xTwips);
    void picSplMDI_MouseUp();

    // --- Side bar (fCorvaneSideBar.cpp) ---------------------------------
    void tmrInfo_Timer();
    void tmrMS_Timer();
    // A failure (or another message) in the caption: the memory line leaves
    // it there for one full interval of its own, 2 s at least, unless
    // something else takes the caption first.
    void ShowCaptionMessage(const QString& text);
    void AddBarShortcut(const QString& name, const QString& path);
    void DeleteBarShortcut(int index);
    bool BarDeleteMode() const { return m_barDeleteMode; }
    void QHI_Click(int Index);
    void lblCmd_Click(int Index);
    void lblInfo_Click(int Index);
    void txtFilter_KeyPress(int& KeyAscii);

    // The layout; returns at once while bLayoutLock is set.
    void MainForm_Resize();

    // The active panel (the one the last activatePanel made active).
    fPanel* ActivePanel() const override;
    // Brings a panel to the top of the client area and makes it the active
    // panel: deactivates the previous one, activates this one.
    void activatePanel(fPanel* panel) override;
    // The panel a tab key ("3t") names, or nullptr.
    static fPanel* PanelOfKey(const QString& key);
    // The client area that holds the panels (their parent widget).
    QWidget* ClientArea() const { return m_client; }
    // Width and height of the client area in twips.
    int ClientWidth() const;
    int ClientHeight() const;
    // Width of the tree pane fraPanel(2) and whether the side bar is shown.
    int TreePaneWidth() const;
    void SetTreePaneWidth(int twips);
    bool SideBarVisible() const;

    // The clock the window reads dates and click times from (tests set one).
    static void setClock(std::function<QDateTime()> clock);
    static QDateTime now();
    // A stored date text, or an invalid date.
    static QDateTime ParseStoredDate(const QString& text);
    // What the close saves as a panel's folder: the path, "" for My Computer,
    // or the display name of a folder without a path (the desktop).
    static QString PanelFolderToSave(const fPanel* panel);

    // --- Shared fields ---------------------------------------------------
    bool bLayoutLock = false;
    bool bStartMaximized = false;
    bool bViewerMaximized = false;
    qint32 lPendingAction = 0; // 0 none, 1 swap sides, 2 tab strip menu
    qint64 lLastTabClick = 0; // stamp of the last left click on a tab

    QString g_ConfigureFontsTab_Name = QStringLiteral("Terminal");
    float g_ConfigureFontsTab_Size = 6;
    bool g_ConfigureFontsTab_Bold = false;

    // Timers that panels arm; empty once the window has begun to close.
    QPointer<CIntervalTimer> tmrInfo;
    QPointer<CIntervalTimer> tmrEvents;
    QPointer<CIntervalTimer> tmrMS;

    // --- Controls --------------------------------------------------------
    std::array<QToolBar*, 2> tbToolbar {}; // 0 main, 1 path toolbar
    QComboBox* cboPath = nullptr;
    // 0 side bar (right), 1 tab bar (top or bottom), 2 tree pane (left).
    std::array<QWidget*, 3> fraPanel {};
    QWidget* picSplMDI = nullptr; // the tree pane's splitter
    PTxShTree* PTxShTree1 = nullptr;
    PTxShCombo* PTxShCombo1 = nullptr;
    std::array<TabStrip*, 2> ts {}; // 0 left side, 1 right side
    std::array<QLabel*, 2> lblts {}; // active-side markers above the strips
    // Side bar.
    QLineEdit* txtFilter = nullptr;
    std::array<QLabel*, 10> lblInfo {};
    std::array<QLabel*, 5> lblCmd {};
    QLabel* lblDrop = nullptr;
    std::array<QLabel*, 41> QHI {};
    // 0: 16-pixel pictures (tabs, menus, path toolbar), 1: 24-pixel (main toolbar).
    std::array<ImageList*, 2> imlImageList {};

    // --- Menus (items are named like the design; indexed items by index) -
    QMenu* mnuFile = nullptr;
    QAction* mnuFileNewFolder = nullptr;
    QAction* mnuFileNewFile = nullptr;
    QAction* mnuFileRename = nullptr;
    QAction* mnuFileOpenWith = nullptr;
    QAction* mnuFileFilter = nullptr;
    QAction* mnuFileFind = nullptr;
    QAction* mnuFileFindF3 = nullptr;
    QAction* mnuFileProperties = nullptr;
    QAction* mnuFilePropertiesTypes = nullptr;
    QAction* mnuFileMapNetworkDrive = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuFileMRUAddDelay = nullptr; // Tag on its menuAction()
    std::array<QAction*, 6> mnuFileMRUAddDelayi {}; // 1..5
    QAction* mnuFileLastFolderVisited = nullptr;
    std::array<QAction*, 10> mnuFileMRU {}; // 1..9

    QMenu* mnuEdit = nullptr;
    QAction* mnuEditEditFile = nullptr;
    QAction* mnuEditCut = nullptr;
    QAction* mnuEditCopy = nullptr;
    QAction* mnuEditPaste = nullptr;
    QAction* mnuEditSelectAll = nullptr;
    QAction* mnuEditSelectTypes = nullptr;
    QAction* mnuEditUnSelectTypes = nullptr;
    QAction* mnuEditInvertSelection = nullptr;

    QMenu* mnuView = nullptr;
    QAction* mnuViewSidePanel = nullptr;
    QAction* mnuViewPieChart = nullptr;
    QAction* mnuViewToggleViewer = nullptr;
    std::array<QAction*, 5> mnuViewView {}; // 0..4
    QMenu* mnuViewInitialView = nullptr;
    std::array<QAction*, 4> mnuViewInitialViewi {}; // 0..3
    QAction* mnuViewShowAttribColumn = nullptr;
    QAction* mnuViewShrinkTypeColumn = nullptr;
    QAction* mnuViewTileViewerVertically = nullptr;
    QAction* mnuViewRefresh = nullptr;

    QMenu* mnuConfigure = nullptr;
    QAction* mnuConfigureDefaultEditor = nullptr;
    QAction* mnuConfigureFullPathTabBar = nullptr;
    QAction* mnuConfigureTabBarBottom = nullptr;
    QAction* mnuConfigureShowGridLines = nullptr;
    QAction* mnuConfigureTree = nullptr;
    QAction* mnuConfigureGlobalMemoryCaption = nullptr;
    QAction* mnuConfigureDirectorySizeRead = nullptr;
    QMenu* mnuConfigureFonts = nullptr;
    QAction* mnuConfigureFontsTab = nullptr;
    QAction* mnuConfigureFontsFile = nullptr;
    QAction* mnuConfigureFontsViewer = nullptr;
    QAction* mnuConfigureColours = nullptr;
    QAction* mnuConfigureRememberFolders = nullptr;
    QMenu* mnuConfigureSetFolders = nullptr;
    std::array<QAction*, 10> mnuConfigureSetFoldersi {}; // 1..9
    QAction* mnuConfigureRememberFtp = nullptr;
    QAction* mnuConfigureStartupwithWindows = nullptr;
    QAction* mnuConfigureMinimizetoTray = nullptr;

    QMenu* mnuPie = nullptr;
    QMenu* mnuPieRightClick = nullptr;
    std::array<QAction*, 2> mnuPieRightClicki {};
    QMenu* mnuPieLeftClick = nullptr;
    std::array<QAction*, 3> mnuPieLeftClicki {};
    QMenu* mnuPieLabelFormat = nullptr;
    std::array<QAction*, 4> mnuPieLabelFormati {};
    QAction* mnuPieSmallPercent = nullptr;

    QMenu* mnuCompare = nullptr;
    QAction* mnuCompareSelectExist = nullptr;
    QAction* mnuCompareSelectDoNotExist = nullptr;
    QAction* mnuCompareSelectMatchingCRC32 = nullptr;
    QAction* mnuCompareSelectDifferingCRC32 = nullptr;
    QAction* mnuCompareS0 = nullptr;
    QAction* mnuCompareDeselectExist = nullptr;
    QAction* mnuCompareDeselectDoNotExist = nullptr;
    QAction* mnuCompareDeselectMatchingCRC32 = nullptr;
    QAction* mnuCompareDeselectDifferingCRC32 = nullptr;

    QMenu* mnuTools = nullptr;
    QAction* mnuToolsFormatFloppy = nullptr;
    QAction* mnuToolsCopyDisk = nullptr;
    QMenu* mnuToolsFilenameFunctions = nullptr;
    std::array<QAction*, 7> mnuToolsFilenameFunctionsi {};
    std::array<QAction*, 10> mnuToolsCustom {}; // 0..9, hidden until filled

    QMenu* mnuViewer = nullptr;
    QAction* mnuViewerCleanAscii = nullptr;
    QAction* mnuViewerMaxTabs = nullptr;
    QAction* mnuViewerTextBoxLimit = nullptr;
    QAction* mnuViewerHtmlasAscii = nullptr;
    QAction* mnuViewerAutoSizeLargeImages = nullptr;
    QAction* mnuViewerAllowMultipleScreenSavers = nullptr;
    QAction* mnuViewerSelectAll = nullptr;
    QAction* mnuViewerClearActiveViewer = nullptr;
    QAction* mnuViewerClearAllViewers = nullptr;

    QMenu* mnuWindow = nullptr;
    QAction* mnuWindowTileHorizontal = nullptr;
    QAction* mnuWindowTileVertical = nullptr;
    QAction* mnuWindowMaximize = nullptr;
    QAction* mnuWindowRestore = nullptr;
    QAction* mnuWindowNewFilePanel = nullptr;
    QAction* mnuWindowNewFtpPanel = nullptr;
    QAction* mnuWindowCloseActivePanel = nullptr;

    QMenu* mnuUpdate = nullptr;
    QAction* mnuUpdateCorvane = nullptr;
    QAction* mnuAutoUpdate = nullptr;

    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpHelp = nullptr;
    QAction* mnuHelpSupport = nullptr;
    QAction* mnuHelpHomePage = nullptr;
    QAction* mnuHelpAbout = nullptr;

    // Popup of the tab strips.
    QMenu* mnuTabStripRightMouse = nullptr;
    QAction* mnuTabStripRightMouseSwapSides = nullptr;
    QAction* mnuTabStripRightMouseNewPanel = nullptr;
    QAction* mnuTabStripRightMouseToggleViewer = nullptr;
    QAction* mnuTabStripRightMouseS0 = nullptr;
    QAction* mnuTabStripRightMouseClose = nullptr;

    // Popup of a panel's list (shown by the panel).
    QMenu* mnuPRM = nullptr;
    QAction* mnuPRMPaste = nullptr;
    QAction* mnuPRMSelectAll = nullptr;
    QAction* mnuPRMNewFolder = nullptr;
    QAction* mnuPRMNewFile = nullptr;
    QAction* mnuPRMFind = nullptr;
    QAction* mnuPRMFilter = nullptr;
    QMenu* mnuPRMSortBy = nullptr;
    std::array<QAction*, 8> mnuPRMS {};
    QAction* mnuPRMAddToQuibHill = nullptr;
    QAction* mnuPRMProperties = nullptr;
    QAction* mnuPRMSwapSides = nullptr;
    QAction* mnuPRMLastFolderVisited = nullptr;
    std::array<QAction*, 10> mnuPRMMRU {}; // 1..9

    // The menu item (or submenu's action) with this design name, or nullptr.
    QAction* MenuItem(const QString& name) const;
    // The option items of the menus, one row each (fCorvaneOptions.cpp).
    static std::span<const OptionItem> OptionItems();
    // The toolbar button with this key (object name or "Key"), or nullptr.
    QAction* ToolbarButton(int bar, const QString& key) const;

    // --- Toolbars and path box (fCorvaneToolbars.cpp) ---------------------
    // A click on a button of toolbar Index (0 main, 1 path toolbar).
    void tbToolbar_ButtonClick(int Index, QAction* Button);
    // The pointer over toolbar Index (X and Y in twips on the toolbar).
    void tbToolbar_MouseMove(int Index, int Button, int Shift, double X, double Y);
    // Shows a folder in the active panel, opens a file or starts a command
    // line. True when it failed; Message then holds the error text, if any.
    bool GoToPath(const QString& Path, QString& Message);
    // The path box's keys (true: the key was handled) and focus.
    bool cboPath_KeyDown(int& KeyCode, int Shift);
    void cboPath_KeyUp(int KeyCode, int Shift);
    void cboPath_GotFocus();
    // Puts the path box after the path toolbar's buttons, across the rest.
    void PlacePathBox();
    // What the placeholders of a user tool or button stand for now.
    ToolPlaceholders ToolPlaceholderValues() const;

    // Creates a panel in the first free slot (refused with a beep at nine).
    // lastRestored: while loading, the number of panels being restored; else 0.
    void CreatePanel(bool isFtp, int lastRestored);

    // --- The rest of what a panel asks of its window (PanelHost) ----------
    CIntervalTimer* InfoTimer() const override { return tmrInfo; }
    CIntervalTimer* MemoryTimer() const override { return tmrMS; }
    fPanel* VisiblePanel(int side) const override;
    fPanel* Panel(int number) const override;
    void PanelUnloaded(fPanel* panel) override;
    PanelHostState State() const override;
    void SetPanelResizeLock(bool locked) override;
    void SetCaption(const QString& text) override { setWindowTitle(text); }
    void SetPathBoxText(const QString& text, bool cursorAtEnd) override;
    void SetHistoryButtons(bool canGoBack, bool canGoForward) override;
    void SetLocalCommandsEnabled(bool on) override;
    void ShowActiveSide(int side) override;
    void SetTabIcon(const fPanel* panel, int image) override;
    void SetTabCaption(const fPanel* panel, const QString& caption) override;
    void SelectTab(const fPanel* panel) override;
    bool TabSelected(const fPanel* panel) const override;
    void FollowInTree(PTxShList* list) override;
    void SetLastFolderVisited(const QString& path, const std::optional<QString>& caption) override;
    void SetInfoFile(const QString& path) override;
    void InfoFileRenamed(const QString& oldPath, const QString& newPath) override;
    void InfoFolderLeft(const QString& folder) override;
    void SetListMenuPasteEnabled(bool on) override;
    void PopupListMenu() override;
    QString OpenDocument(const QString& path) override;
    QString FolderTreeDropPath() const override;
    QString RecentFolder(int i) const override;
    void SetRecentFolder(int i, const QString& path, const QString& caption) override;
    QVariant Option(PanelOption id) const override;
    void SetOption(PanelOption id, const QVariant& value) override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    // The option items made from their table (fCorvaneMenus.cpp), read from
    // the store (fCorvane.cpp; the Viewer menu's or all the others) and
    // connected (fCorvaneOptions.cpp).
    void addOptionItems();
    void loadOptionItems(bool viewerMenu);
    // What each row of OptionItems() became: its item (a choice group's
    // submenu action) and a choice group's children by index.
    struct MadeOption {
        QAction* item = nullptr;
        std::vector<QAction*> children;
    };
    std::vector<MadeOption> m_optionItems;
    // The row of OptionItems() that holds a panel's option; -1 when none does.
    int optionRow(PanelOption id) const;
    // The clicks of the commands in commands/ (fCorvaneCommands.cpp).
    void connectCommands();
    // The option items and fonts (fCorvaneOptions.cpp).
    void connectOptions();
    void mnuViewShowAttribColumn_Click(bool on);
    void mnuViewTileViewerVertically_Click(bool on);
    void mnuViewerTextBoxLimit_Click();
    void mnuConfigureDefaultEditor_Click();
    void mnuConfigureTree_Click(bool on);
    void mnuConfigureSetFoldersi_Click(int index);
    void mnuConfigureFonts_Click(FontKind kind);
    TypeColumnShrinker m_typeColumnShrinker;
    // The filter, about and update dialogs (fCorvaneDialogs.cpp).
    void connectDialogs();
    void UnloadDialogs();
    void runUpdateCheck(bool automatic);
    std::unique_ptr<class FilterHost> m_filterHost;
    QPointer<QDialog> m_fFilter;
    // File and View items switched off while an FTP panel is active.
    QList<QPointer<QAction>> m_itemsOff;
    QPointer<QDialog> m_fwb;
    // The Pie Chart command, the Pie menu and the Colours dialog (fCorvanePie.cpp).
    void connectPie();
    void mnuPieSmallPercent_Click();
    void mnuConfigureColours_Click();
    std::unique_ptr<class ColoursHost> m_coloursHost;
    QPointer<QDialog> m_fColours;
    void mnuToolsCustom_Click(QAction* item);
    void buildControls();
    void MainForm_Load();
    // The load's steps, in their order.
    void loadTreePane();
    void appendShortcutTexts();
    void createTimers();
    void loadFontsAndColours();
    void setUpTabStrips();
    void loadUpdateReminder();
    void loadRecentFolders();
    void loadDesktopOptions();
    void loadWindowState();
    void loadEditor();
    void loadOptionMenus();
    void decodeMenuCaptions();
    void loadViewerOptions();
    void loadSideBarVisibility();
    void applyPathBoxFont();
    void setUpFolderTree();
    void setUpShellCombo();
    std::array<QString, 2> createSavedPanels();
    void selectShownTabs(const std::array<QString, 2>& shown);
    void MainForm_QueryUnload();
    void MainForm_Unload();
    void placeDockedRegions();
    void applyTabBarPlacement();
    void syncWindowMenuChecks();
    void ApplyMenuIcons(QMenu* menu);
    // Toolbars, image lists and path box (fCorvaneToolbars.cpp).
    void LoadImageLists();
    void BuildToolbars();
    void AddUserToolbarButtons();
    QAction* AddToolbarButton(
        int bar, const QString& key, int image, const QString& tip, const QString& tag);
    QObject* m_toolbarEvents = nullptr;
    int m_pathBoxFocusSecond = 0; // seconds since midnight of the last handled focus
    void DeleteWorkingFolders();
    // What the window manager's frame takes around the client area.
    QMargins FrameMargins() const;
    // The screens' available areas, the window's own screen first.
    QList<QRect> screenAreas() const;
    // A stored tree width held to the widest screen (twips).
    int heldTreeWidth(int width) const;
    void layoutPanels();
    void layoutSideBar();
    void layoutHeaderLabels();

    void tmrEvents_Timer();
    void showTabStripMenu();
    void ts_Click(int index);
    void ts_MouseDown(int index, Qt::MouseButton button);
    void ts_MouseUp(int index, Qt::MouseButton button, int hit);
    void ts_OLEDragOver(int index, int state, const class QMimeData* data, int hit);

    // Side bar (fCorvaneSideBar.cpp).
    void SetUpSideBar();
    void placeSideBarLabels();
    void connectSideBar();
    void ShowDriveInfo();
    void lblInfo_MouseUp(int Index);
    // A click on a line of a file that is gone says so and empties the lines.
    bool infoFileGone(const QString& path);
    void SetBarDeleteMode(bool on);
    void ShowBarEntry(int index, const QString& name, const QString& path);
    void showBarSlots(int from);
    void openShortcutFolder(const QString& path);
    void lblDrop_Click();
    void lblDrop_OLEDragDrop(const QStringList& files);
    void copyOrMoveToOtherPanel(fPanel* active, bool move);
    void txtFilter_OLEDragDrop(const QStringList& files);
    void PTxShTree1_KeyDown(int& KeyCode, int& Shift);
    QString m_barTitle;
    QString m_memoryCaption;
    QString m_heldCaption;
    QDeadlineTimer m_captionHold;
    bool m_barDeleteMode = false;

    QWidget* m_form = nullptr; // everything below the menu bar
    QWidget* m_client = nullptr;
    QPointer<fPanel> m_activePanel;
    bool m_loaded = false;
    bool m_closing = false;
    double m_tpp = 15;
    bool m_docking = false;
    bool m_firstShown = false; // the first layout of a shown window has run
    bool m_normalPlaced = false; // the saved normal place was applied
    QMetaObject::Connection m_focusConnection;
    int m_treeWidth = 3000;
    bool m_sideBarVisible = false;
};
