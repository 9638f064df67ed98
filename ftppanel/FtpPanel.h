#pragma once
// The FTP form of one panel: the engine object and its events, the worker
// frames and command labels, the log and the queue view. It lives as a child
// of its fPanel (found again with Of) and uses the panel's own controls
// (lvArray, tvFTP, txtLog, fraFTP, lblHdr) beside the ones it adds here.
// While connected, lvArray(0) and tvFTP show the remote list and folder
// tree, whose models it owns.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "ftppanel/FileNamePattern.h"
#include "ftppanel/RemotePath.h"
#include "ftppanel/RemoteTreeModel.h"
#include "ftppanel/SkelvoClient.h"
#include "platform/propertybag/ListingEntry.h"

class QFrame;
class QGroupBox;
class QLabel;
class QMimeData;
class QModelIndex;
class QStandardItemModel;
class QWidget;
class RemoteListModel;
class FtpBookmarks;
class FtpLabelButton;
class PanelHost;
class fPanel;

class FtpPanel : public QObject {
    Q_OBJECT
public:
    static constexpr int kWorkerFrames = 7; // workers 0 to 6, whatever MaxWorkers says

    explicit FtpPanel(fPanel& panel);
    ~FtpPanel() override;

    // The FTP form of a panel, or null for a local panel.
    static FtpPanel* Of(const fPanel& panel);
    fPanel& panel() const { return m_panel; }
    SkelvoClient& workers() { return *m_client; }
    // The models of the remote list lvArray(0), the remote folder tree tvFTP
    // and the queue view lvArray(1).
    RemoteListModel& remoteList() const { return *m_remoteList; }
    RemoteTreeModel& remoteTree() const { return *m_remoteTree; }
    QStandardItemModel& queueList() const { return *m_queue; }

    // ---- Set-up ----
    // The FTP steps of the bFtp let. With a null engine (no engine library)
    // the panel still works as a bookmark editor.
    void SetUp(std::unique_ptr<QObject> engine);
    // Writes the default site's values once (their marker is "95Reconnect
    // Attempts"); false when the site was there already.
    static bool SeedDefaultSite();
    static const QString& DefaultHost();

    // ---- Engine events ----
    void mWorkers_AddToLog(qint16 WorkerIndex, const QString& sMsg, qint32 Colour);
    void mWorkers_FtpEvent(qint16 WorkerIndex, qint32 lEvent, const QString& sParam);
    void mWorkers_TransferProgress(qint16 WorkerIndex, const QString& sTransferType,
        const QString& sFileName, const QString& sStats, const QString& sProgress,
        const QString& sIncrement);
    void mWorkers_Closed(qint16 WorkerIndex);
    void mWorkers_Status(qint16 WorkerIndex, const QString& sMsg);
    void mWorkers_TransferComplete(qint16 WorkerIndex, const QString& sMsg);

    // ---- Worker frames and command labels ----
    // 1 the tree column, 0 the list column, 2 the list column with the log
    // enlarged; other values do nothing.
    void fraFTP_Resize(int iMode);
    void picSpawn_Resize();
    // The status or transfer text of frame i, in one or two lines.
    void SetSpawnText(int i, const QString& first, const QString& second = QString());
    void cmdFTP_Click(int Index);
    void lblSpawnClose_Click(int Index);
    // "43Maximum Workers" of the default site (default 3) and of the
    // connected site (default: the default site's).
    static int DefaultMaxWorkers();
    int SiteMaxWorkers() const;
    // The connected site's registry key (the tree path in the tree's tag).
    QString SiteKeyPath() const;
    // The connected site's key: the tree's tag after its first "\".
    QString SiteKey() const;

    // ---- Log and queue view ----
    void UpdateLogQueueButton();
    void RefreshQueueView();
    void AddQueueRow(const TransferInfo& t, int icon);

    // ---- Connecting and the remote view ----
    // Connects to the site selected in the bookmark tree.
    void tvFTP_DblClick();
    // The tree and the list show the remote folders and entries, emptied,
    // with the list's columns; the connection's first step.
    void ShowRemoteView();
    // The connected part of a node click: the folder change follows 300 ms
    // after the last click (tmrPie_Timer).
    void tvFTP_NodeClickConnected(const QModelIndex& Node);
    // The FTP branch of the panel's tmrPie.
    void tmrPie_Timer();
    // GoUp of a connected FTP panel.
    void GoUp();
    // F5 on the remote list: the current folder's listing from the server.
    void RefreshRemoteList();
    // The unload step: the remote list's sort order and column.
    void Unload();
    // Adds the node of one listed folder or link below the folder the list shows.
    void AddRemotePathNodes(const QString& Name, int Image);
    // Makes a node exist for every folder of the path; the last one's key.
    QString SelectRemotePathNode(const QString& Path);
    // True when no node has that key.
    bool FindRemoteNode(const QString& Key) const;
    // A long cache listing fills the list in slices between other events:
    // the first rows at once, the rest after, sorted as they join.
    void FillRemoteListing(QString& sText, bool bFromCache);
    // Whether a cache listing is still filling the list.
    bool CacheFillRunning() const { return m_cacheFill != nullptr; }
    // The work of one slice of a cache fill; 0 or less fills in one call.
    // For the tests and the benchmark, which set it for every panel.
    static constexpr int kCacheFillSliceMs = 12;
    static void SetCacheFillSlice(int milliseconds);
    // The last listing from the cache once more, under the panel's file filter.
    void RefillRemoteList();
    // 0 sorts by the remembered column and writes it back.
    void SortRemoteList(int& lColumn);
    // Drops the cached listings of a remote folder (and, unless
    // onlyThisFolder, of every folder below it).
    void PurgeFtpCache(const QString& sRemotePath, bool onlyThisFolder);
    // Fills the tree with the bookmarks.
    void ShowBookmarkTree();

    // ---- Input on the remote list (0) and the queue view (1) ----
    void lvArray_KeyDown(int Index, int KeyCode, int Shift);
    void lvArray_KeyUp(int Index, int KeyCode);
    void lvArray_MouseUp(int Index, Qt::MouseButton Button);
    void lvArray_DblClick(int Index);
    void lvArray_ColumnClick(int Index, int Column);
    void lvArray_GotFocus(int Index);
    void lvArray_LostFocus(int Index);
    // The label-edit flag the tree and the remote list share.
    bool EditingLabel() const;
    void SetEditingLabel(bool on);

    // ---- Drag and drop ----
    void lvArray_MouseDown(int Index, Qt::MouseButton Button, const QPoint& at);
    void lvArray_MouseMove(int Index, Qt::MouseButtons Buttons);
    // The drag's data (filled when a target asks) and its allowed effects.
    QMimeData* lvArray_OLEStartDrag(int Index, int& AllowedEffects);
    // A target asks for the file list: the selected rows' names for this
    // panel, their download records on the clipboard for a target outside
    // the FTP panels, nothing for another FTP panel.
    QStringList lvArray_OLESetData(int Index);
    void lvArray_OLECompleteDrag(int Index, int Effect);
    // Effects 0 none, 1 copy, 2 move; states 0 enter, 1 leave, 2 over; `at`
    // in the viewport.
    void lvArray_OLEDragOver(int Index, const QMimeData* Data, int& Effect, int Button, int Shift,
        const QPoint& at, int State);
    void lvArray_OLEDragDrop(
        int Index, const QMimeData* Data, int& Effect, int Button, int Shift, const QPoint& at);
    void tvFTP_OLEDragOver(
        const QMimeData* Data, int& Effect, int Button, int Shift, const QPoint& at, int State);
    void tvFTP_OLEDragDrop(
        const QMimeData* Data, int& Effect, int Button, int Shift, const QPoint& at);

    // The site prefix of queue-file and listing-cache names, set on connect.
    QString sSitePrefix;
    // The remote list's sort column (1-based; 0 until the first sort).
    int lSortColumn = 0;
    // The sort direction of every remote list (true descending).
    static bool gFtpSortOrder;
    // The drag counter of the remote list: 0 idle, 1 after a press on a row.
    int lDragMoves = 0;

    // ---- Controls of the FTP form ----
    QWidget* picSpawn = nullptr;
    std::array<QLabel*, 7> cmdFTP {};
    std::array<QGroupBox*, kWorkerFrames> fraSpawn {};
    std::array<QLabel*, kWorkerFrames> lblSpawn {};
    std::array<QLabel*, kWorkerFrames> lblProgress {};
    std::array<FtpLabelButton*, kWorkerFrames> lblSpawnClose {};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void installDragHandling();
    void setListDropRow(int row);
    void setTreeDropNode(const QModelIndex& node);
    // Queue files for the local files and folders of the drop, into the remote folder.
    void queueUploads(const QMimeData* Data, const QString& remoteFolder);
    void connectEvents();
    void installListInput();
    void labelClicked(QLabel* label, int index);
    void listingDone(const QString& sParam);
    // The header's count of the remote list's rows.
    void showItemCount();
    void renameRefused(const QString& sParam);
    void fileGone(const QString& sParam);
    void folderGone(const QString& sParam);
    // A refused MKD: the user, who named the folder in a box, is told in one.
    void folderNotMade(const QString& sParam);
    void connected();
    QString cacheFolder() const;
    // The site whose cache files the panel reads: the engine's, else the tree's.
    QString cacheSite() const;
    void showListingProgress();
    void addQueueFileRows(); // the site's queue files not taken yet
    // The local lists showing the folder of a download that ended read it
    // again (soon, once for the downloads ending together).
    void showDownloadedFile(int workerIndex);

    // The selected node of the remote tree; invalid when there is none or the
    // tree shows the bookmarks.
    QModelIndex currentRemoteNode() const;
    void setCurrentRemoteNode(const QModelIndex& node);
    bool currentRemoteNodeIs(const RemotePath& folder) const;
    QModelIndex selectRemotePathNode(const RemotePath& path);
    void fillFromCache(QString& sText);
    // The cache fill under way: its file, read a slice at a time.
    struct CacheFill {
        QFile file;
        QByteArray buffer;
        RemotePath folder;
        quint64 generation = 0; // the list's, when the fill began
        bool read = false; // the whole file is read
        // The nodes of the folders and links read, added to the tree when
        // the list next grows: the tree lays out its nodes once for them.
        std::vector<RemoteTreeModel::NewFolder> nodes;
        QSet<RemotePath> noded; // those paths, and the ones added before
    };
    // Entries from the cache until the file ends (true) or until expired.
    bool readCacheSlice(CacheFill& fill, const QDeadlineTimer& until);
    // The next slice of the fill, once the other events have run; a fill
    // whose list was emptied or shows another folder ends.
    void continueCacheFill();
    // The fill in one call, before anything else changes the list.
    void finishCacheFill();
    // A listed folder's or link's node, as AddRemotePathNodes adds it; the
    // fill's nodes go into the tree in one insertion.
    void addCacheFillNode(const QString& name, int image);
    void addCacheFillNodes();
    void addLiveEntry(const QString& sText);
    // Starts what the entries of a listing share; live entries keep what
    // the last one of the same folder, filter and host started.
    void shareEntries(const QString& folder, bool live);
    // The row of an entry, or for a live one the update of the row of its
    // name and kind; a folder or link gets its node below the list's folder.
    void addListedEntry(ListingEntry entry, bool live);
    int fileImage(const QString& name);

    fPanel& m_panel;
    SkelvoClient* m_client = nullptr;
    FtpBookmarks* m_bookmarks = nullptr;
    RemoteListModel* m_remoteList = nullptr;
    RemoteTreeModel* m_remoteTree = nullptr;
    QStandardItemModel* m_queue = nullptr;
    // What the entries of one listing share: the filter, and the host's
    // answers, asked once per extension and picture. A live listing comes
    // one entry per event, so it lasts from one entry to the next.
    struct EntryShared {
        bool live = false;
        QString folder;
        QString filterText;
        FileNameFilter filter { QString() };
        PanelHost* host = nullptr;
        QHash<QString, int> extensionImages;
        QSet<int> hostPictures; // the numbers whose pictures the list has
    };
    EntryShared m_entryShared;
    std::unique_ptr<CacheFill> m_cacheFill;
    // What the last fill from the cache was given.
    QString m_lastCacheListing;
    // Local folders a download ended in since their lists last read them.
    QSet<QString> m_downloadedInto;
    // The worker rows of the spawn area during this connection (-1: none yet).
    int m_spawnRows = -1;
    // Each frame's text as last given, and the font size that fits it: the
    // size is looked for again only when a line's length or the label's
    // width changed, not for every block of a transfer.
    struct SpawnText {
        QString first, second;
        QString shownSecond; // the second line as it fits
        int largest = 0; // pixels the label's height allows
        int pixels = 0;
        qsizetype firstLength = -1;
        qsizetype secondLength = -1;
        int width = -1;
    };
    std::array<SpawnText, kWorkerFrames> m_spawnText {};
};
