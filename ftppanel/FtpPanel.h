#pragma once
// The FTP form of one panel: the engine object and its events, the worker
// frames and command labels, the log and the queue view. It lives as a child
// of its fPanel (found again with Of) and uses the panel's own controls
// (lvArray, tvFTP, txtLog, fraFTP, lblHdr) beside the ones it adds here.

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>

#include "ftppanel/SkelvoClient.h"

class QFrame;
class QGroupBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class FtpBookmarks;
class FtpLabelButton;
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
    void cmdFTP_Click(int Index);
    void lblSpawnClose_Click(int Index);
    // "43Maximum Workers" of the default site (default 3) and of the
    // connected site (default: the default site's).
    static int DefaultMaxWorkers();
    int SiteMaxWorkers() const;
    // The connected site's registry key (the tree path in the tree's tag).
    QString SiteKeyPath() const;

    // ---- Log and queue view ----
    void UpdateLogQueueButton();
    void RefreshQueueView();
    void AddQueueRow(const TransferInfo& t, int icon);

    // ---- Remote view ----
    void FillRemoteListing(QString& sText, bool bFromCache);
    // Drops the cached listings of a remote folder (and, unless
    // onlyThisFolder, of every folder below it).
    void PurgeFtpCache(const QString& sRemotePath, bool onlyThisFolder);
    // Makes a node exist for each folder of the path; the last one's key.
    QString AddRemotePathNodes(const QString& sPath, int image = 55);
    // The node of that folder (added when missing) becomes the selected one.
    void SelectRemotePathNode(const QString& sPath);
    // Fills the tree with the bookmarks.
    void ShowBookmarkTree();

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
    void connectEvents();
    void labelClicked(QLabel* label, int index);
    void listingDone(const QString& sParam);
    void renameRefused(const QString& sParam);
    void fileGone(const QString& sParam);
    void folderGone(const QString& sParam);
    void connected();
    QString cacheFolder() const;

    fPanel& m_panel;
    SkelvoClient* m_client = nullptr;
    FtpBookmarks* m_bookmarks = nullptr;
};
