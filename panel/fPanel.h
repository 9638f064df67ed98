#pragma once
// One panel of the main window: a local folder through the shell list
// PTxShList1, or (once bFtp is set true) an FTP site. The main window drives
// it through the public members below, many of them also by name through
// Qt's meta-object system; the panel reaches the window only through its
// PanelHost.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>

#include "panel/FolderHistory.h"
#include "panel/PanelLayout.h"
#include "panel/PieChart.h"

class CIntervalTimer;
class QAction;
class FtpPanelHooks;
class PanelHost;
class PTxShList;
class PTxShListItem;
class QLabel;
class QMimeData;
class QTextEdit;
class QTreeView;
class TextViewer;
class WebViewer;
class RichTextViewer;
class ArchiveViewer;
class PictureViewer;
class MoviePlayer;

// Set by the Clean Ascii command: the next ViewFile shows its file as the
// clean-ASCII extract; that ViewFile clears it.
extern bool gCleanAsciiOnce;

class fPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString GoBackToolTip READ GoBackToolTip)
    Q_PROPERTY(QString GoForwardToolTip READ GoForwardToolTip)
    Q_PROPERTY(QString FolderDisplayName READ FolderDisplayName)
    Q_PROPERTY(qint32 FMts READ FMts WRITE setFMts)
    Q_PROPERTY(bool bActive READ bActive)
    Q_PROPERTY(bool bFtp READ bFtp WRITE setbFtp)
    Q_PROPERTY(bool DirtyBit READ DirtyBit WRITE setDirtyBit)
    Q_PROPERTY(bool g_bNewFileSystemObject MEMBER g_bNewFileSystemObject)
    Q_PROPERTY(QString Tag READ Tag WRITE setTag)

public:
    // The host is the window that holds the panel; it outlives the panel.
    explicit fPanel(PanelHost* host, QWidget* parent = nullptr);
    ~fPanel() override;

    // Set by the main window just before it creates a folder or file in the
    // listed folder; the item-added handler selects and renames the new item.
    bool g_bNewFileSystemObject = false;

    // History and navigation.
    Q_INVOKABLE void GoBack();
    Q_INVOKABLE void GoForward();
    Q_INVOKABLE void GoUp();
    QString GoBackToolTip() const;
    QString GoForwardToolTip() const;
    QString FolderDisplayName() const { return sFolderDisplayName; }
    // A local panel's tab caption: its title or, without the full-path option, its folder's name.
    QString LocalTabCaption(bool fullPath) const
    {
        return fullPath ? sPanelTitle : sFolderDisplayName;
    }

    // Side (which tab strip holds the tab); the let only stores the value.
    qint32 FMts() const { return m_FMts; }
    void setFMts(qint32 tsIndex) { m_FMts = tsIndex; }
    bool bActive() const { return m_bActive; }
    // The let builds the panel once, in its local or FTP form.
    bool bFtp() const { return bIsFtp; }
    void setbFtp(bool isFtp);
    // The text viewer's modified flag.
    bool DirtyBit() const;
    void setDirtyBit(bool fDirtyBitA);
    // The slot number as text (set by the main window's CreatePanel).
    QString Tag() const { return m_tag; }
    void setTag(const QString& tag) { m_tag = tag; }

    // Viewer area.
    Q_INVOKABLE void ToggleHTMLasTXT(bool bBool);
    Q_INVOKABLE void ViewFile(const QString& sFile);
    Q_INVOKABLE void ViewerClearAll();
    Q_INVOKABLE void ViewerFrameKill();
    // The text viewer is the viewer on screen.
    bool textViewerShown() const;

    // Drag and drop of FTP transfers and files; the folder tree forwards its
    // own drop events here. aEffect is the drop effect (1 copy, 2 move, 4 link),
    // aState 0 enter, 1 leave, 2 over.
    void PTxShList1_OnOleDragDrop(
        const QMimeData* AData, int& aEffect, int aButton, int aShift, float ax, float ay);
    void PTxShList1_OnOleDragOver(const QMimeData* AData, int& aEffect, int aButton, int aShift,
        float ax, float ay, int aState);

    // Selection commands and column widths of the local list.
    Q_INVOKABLE void SelectAll();
    Q_INVOKABLE void SelectAllType();
    Q_INVOKABLE void UnSelectAllType();
    Q_INVOKABLE void InvertSelection();
    Q_INVOKABLE void ResizeSCPColumns();

    // Pie redraw (local) or deferred remote folder change (FTP).
    Q_INVOKABLE void tmrPie_Timer();
    // Draws the chart again only where one is shown: a local panel in pie
    // mode with its canvas visible (never a viewer's edited text, never an
    // FTP panel's folder change). For the options that change the chart.
    Q_INVOKABLE void RedrawPie();

    // FTP form.
    Q_INVOKABLE void fraFTP_Resize(int Index);
    // The remote list's column widths, from its width inside its scroll bar:
    // a listing's dates, sizes and the settings' labels whole, the name (the
    // settings' value) the rest. A model may give a column's widest text as
    // kWidestTextRole of its header (PanelLayout.h), so that no row is measured.
    void ResizeRemoteColumns();
    void mWorkers_Closed(int WorkerIndex);
    void mWorkers_Status(int WorkerIndex, const QString& sMsg);
    void mWorkers_TransferComplete(int WorkerIndex, const QString& sMsg);

    // Fills the size column of the listed folders (folder sizes); called by
    // the listing-done handler.
    void FillFolderSizes();

    // Form events, called by the main window's single activation path.
    // Form_Activate does nothing unless the focus is inside this panel.
    void Form_Activate();
    void Form_Deactivate();
    // The nine unload steps; the main window then clears the slot and
    // deletes the panel with deleteLater().
    void Form_Unload();
    // Lays the panel out again (also what WM_SIZE with 0, 0 means here).
    void Form_Resize();

    // The FTP form's behaviour, installed once by the FTP panel library.
    static void setFtpHooks(std::unique_ptr<FtpPanelHooks> hooks);
    static FtpPanelHooks* ftpHooks();

    PanelHost* host() const { return m_host; }

    // ---- Controls reached by name from other forms ----
    PTxShList* PTxShList1 = nullptr;
    std::array<QLabel*, 6> lblHdr {};
    // Viewer area and pie canvas; its tag (dynamic property "Tag") is "Pie"
    // while the pie chart is shown.
    QWidget* picViewer = nullptr;
    QTextEdit* rtbViewer = nullptr; // the text viewer's box
    TextViewer* textViewer = nullptr; // text, rich text and archive listings
    WebViewer* wbViewer = nullptr; // created the first time a page is viewed
    QWidget* fraViewer = nullptr; // host of windows shown inside the viewer
    PictureViewer* imgViewer = nullptr;
    MoviePlayer* moviePlayer = nullptr; // fraMovie, mmcMovie and LCD; made on first use
    QWidget* picSpl = nullptr; // the bar shown while a splitter is dragged
    QWidget* imgSpl = nullptr; // FTP splitter grip
    QWidget* imgViewerSpl = nullptr; // viewer splitter grip
    std::array<QWidget*, 2> fraFTP {};
    std::array<QTreeView*, 2> lvArray {}; // the FTP form gives them their models
    QTreeView* tvFTP = nullptr;
    QTextEdit* txtLog = nullptr;

    // Timers (released by Form_Unload) and the FTP engine (empty on local panels).
    QPointer<CIntervalTimer> tmrPie;
    QPointer<CIntervalTimer> tmrMRU;
    QPointer<CIntervalTimer> tmrPTxShList;
    QPointer<QObject> mWorkers;

    // ---- State shared by the local and the FTP form ----
    FolderHistory vHistory;
    QString sFolderPath;
    QString sPanelTitle;
    QString sFolderDisplayName;
    QString sViewedFile;
    QString sTmpDownloadPath;
    bool bIsFtp = false;
    bool bConnected = false;
    bool bHtmlAsText = false;
    PanelLayoutState layout; // splitter positions of the last layout

    // The viewer area takes part in the layout (its visible flag).
    bool viewerShown() const;
    // The pie canvas is in pie mode (tag "Pie").
    bool pieMode() const;

    // ---- Pie chart ----
    // Totals of the listed items (the drive's size for a drive root) and the
    // slack of a drive root, in KB, and the drive's facts: left by the size
    // fill for the chart.
    qint64 lPieTotalKB = 0;
    qint64 lSlackKB = 0;
    PieDiskSpace udtDiskSpace;
    // The fill found a volume root whose items claim more than its used
    // space (sparse files): the chart measures them by their allocated KB.
    bool bPieAllocated = false;
    // The chart last built, and the picture of it the canvas shows.
    PieChart pieChart;
    QImage pieImage;
    void InitPieCanvas();
    void BuildPieChart();
    // Mouse on the canvas (x, y in twips); acts only in pie mode.
    void picViewer_MouseDown(int button, int shift, float x, float y);
    void picViewer_MouseUp(int button, int shift, float x, float y);

    // ---- Shell-list handlers ----
    void PTxShList1_OnFolderChanged();
    void PTxShList1_OnSelectionChanged(const PTxShListItem& item);
    void PTxShList1_OnMouseDown(int button, int shift);
    void PTxShList1_OnMouseUp(int button, int shift);
    void PTxShList1_OnItemAdded(const PTxShListItem& item);
    void PTxShList1_OnItemDeleted(const PTxShListItem& item);
    void PTxShList1_OnItemRenamed(const PTxShListItem& item, const QString& oldPath);
    void PTxShList1_OnDblClick();
    void PTxShList1_OnItemExecute(bool& handled);
    void PTxShList1_OnListingStart();
    void PTxShList1_OnListingDone();
    void PTxShList1_OnKeyDown(int& KeyCode, int Shift);
    void PTxShList1_OnKeyUp(int KeyCode, int Shift);
    void PTxShList1_OnEvent36();
    void PTxShList1_OnEvent38();
    // lblHdr(1): the number of items the local list shows.
    void ShowItemCount();
    // An item the program changed itself (wrote into, renamed, set a bit of)
    // shows at once in every local list of its folder.
    void ShowChangedItem(const QString& path);
    // The program renamed an item (in place, by its attribute box, by the
    // Filename Functions): the side bar and the viewed file follow it.
    void ItemRenamed(const QString& oldPath, const QString& newPath);
    void tmrPTxShList_Timer();
    void tmrMRU_Timer();

    // Header labels (index as in lblHdr).
    void lblHdr_Click(int Index);
    void lblHdr_MouseUp(int Index, Qt::MouseButton button);
    void lblHdr_DblClick(int Index);

    qint32 lPendingListAction = 0; // 0 none, 1 context menu, 2 close this panel
    bool bDeleteKeyDown = false;

    // A listing's handler (its size fill) is on the stack, letting events run:
    // the panel and its list are not to be deleted until it has returned.
    bool ListingHandlerRunning() const { return m_listingsOnStack > 0; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void localSetUp();
    // Text of one cell of the list (column 2 is the type), "" when none.
    QString GetListItemText(int position, int column) const;
    void PushHistory();
    void navigateTo(const QString& path);
    void setHistoryButtons();
    void updateViewerGripCursor();
    fPanel* otherPanel() const;
    // Label-as-button: highlight while the pointer is over lblHdr(1)/(2).
    void lblHdr_Highlight(int Index, bool on);
    // Splitters.
    void splitterMouseDown(QWidget* grip);
    void splitterMouseMove(QWidget* grip, int xTwips, int yTwips);
    void splitterMouseUp(QWidget* grip);
    void takeSnapshot();
    void paintBar();

    // Viewer area: one viewer on screen at a time.
    void createViewers();
    void watchPieCanvas();
    void ResetViewer(const QString& name);
    void ResetTextViewer();
    void picViewer_Resize();
    void applyViewerLook();
    bool ShowPicture(const QString& path);
    bool PlayMedia(const QString& path);
    void createMoviePlayer();
    bool PreviewScreenSaver(const QString& path);
    // The text fallback, and the steps that end every view.
    void showAsText(const QString& path, bool cleanAscii);
    void showViewedName(const QString& path);
    void finishView(const QString& path);
    quint64 m_viewSerial = 0; // counts every view and every clear
    std::unique_ptr<RichTextViewer> m_richText;
    std::unique_ptr<ArchiveViewer> m_archive;
    QString sViewerExt;
    QString sLastViewer;
    bool bBrowserAdded = false;
    bool bInViewerResize = false;

    PanelHost* m_host = nullptr;
    qint32 m_FMts = 0;
    bool m_bActive = false;
    QString m_tag;
    bool m_unloaded = false;
    quint64 m_sizeFill = 0; // the panel's latest size fill; an older one gives way
    // Listings whose size fill the host counts as running; an unload ends them,
    // as the host may be gone by the time their handlers return.
    int m_scansCounted = 0;
    int m_listingsOnStack = 0;
    void scanStarted();
    void scanEnded();
    bool m_kindSet = false;
    bool m_hdrHighlighted[3] = { false, false, false };
    QString m_hdr1Caption;
    QImage m_snapshot; // inverted image of the panels' area while a bar is dragged
};
