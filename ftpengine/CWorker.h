#pragma once
// One FTP session of a pool: its control connection, its parameter table, its
// command queue and reply automaton, its time-out watch and its current
// transfer. Made by CWorkers only; reports through the pool's CWorkerEvent.
//
// The work is split by concern:
//   CWorker.cpp           set-up, parameters, site settings, states, events
//   CWorkerQueue.cpp      commands and dispatch, the transfer set-up
//   CWorkerReplies.cpp    the control connection's events, the reply reader
//   CWorkerAutomaton.cpp  the reply automaton, the login and resume steps
//   CWorkerTimeouts.cpp   the watch, socket errors, shutdown
//   CWorkerData.cpp       the control connection's opening, the data connections
//   CWorkerPauses.cpp     the transfers' pauses, on the worker's own timer
//   CWorkerDownload.cpp   downloads
//   CWorkerUpload.cpp     uploads
//   CWorkerFxp.cpp        server-to-server copies
//   CWorkerListing.cpp    listings, their cache files and child records
// The states are those of ftpengine/WorkerStates.h, each changed only by its
// setter below.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

#include "ftpengine/CTransfer.h"
#include "ftpengine/ListParser.h"
#include "ftpengine/SkelvoTypes.h"
#include "ftpengine/TransferGauge.h"
#include "ftpengine/TypeAText.h"
#include "ftpengine/WorkerStates.h"

class CIntervalTimer;
class QFile;
// The reply automaton's stages and steps (CWorkerAutomaton.cpp).
enum class ReplyStage : int;
enum class ReplyStep : int;
class QTimer;
class CTransfers;
class CWorkerEvent;
class IWinsock;

class CWorker : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* Transfer READ Transfer)
    Q_PROPERTY(QString AppPath READ AppPath WRITE setAppPath)
public:
    static constexpr int kSlots = 100;

    explicit CWorker(QObject* parent = nullptr);
    ~CWorker() override;

    // --- public interface ------------------------------------------------
    QObject* Transfer() const { return m_Transfer.get(); }
    Q_INVOKABLE void SetParam(qint32 lCmd, const QString& sParam);
    QString AppPath() const { return m_AppPath; }
    void setAppPath(const QString& path) { m_AppPath = path; }
    // Builds and queues (or sends) one command. Returns lCmd as the caller
    // passed it back (negated for the waiting commands in rapid-fire mode).
    Q_INVOKABLE qint32 ftpCmd(qint32 lCmd, const QString& sParam = QString());

    // --- inside the engine -----------------------------------------------
    qint16 WorkerIndex() const { return m_WorkerIndex; }
    void setWorkerIndex(qint16 index) { m_WorkerIndex = index; }
    // Gives the worker its relay and builds its sockets, timers and queues.
    void setWorkerEvent(CWorkerEvent* relay);
    void setTransfers(CTransfers* transfers);
    // Sets m_SiteKey, slot 57 and the site of the cache file names.
    void setSiteKey(const QString& siteKey);
    // The pool's way to make the worker quit: only m_SiteKey changes.
    void setOwnSiteKey(const QString& siteKey) { m_SiteKey = siteKey; }
    QString ownSiteKey() const { return m_SiteKey; }
    void StartQueueTimer();
    bool IsWorkerIdle() const;
    void ShutdownWorker();
    void ApplyResumeMode(const QString& text);

    // Parameter table; numbers outside 0..99 read empty and write nothing.
    QString Param(int slot) const;
    void setParamSlot(int slot, const QString& value);
    TransferKind transferKind() const { return m_TransferKind; }
    qint32 ResumeMode() const { return m_ResumeMode; }

    // Timer handlers, reachable for tests that drive the clock themselves.
    Q_INVOKABLE void tmrQueue_Timer();
    Q_INVOKABLE void tmrwsTimeout_Timer();

    // Read-only views for the pool and for tests.
    QList<QString> CmdLines() const; // the queued lines, as they will be sent
    QList<qint32> CmdNumbers() const; // their numbers, as queued
    QList<qint32> Pending() const; // awaited replies, as queued
    QString LastArg() const { return m_LastArg; }
    bool FreeForTransfer() const { return m_FreeForTransfer; }
    IWinsock* controlSocket() const { return ws21; }
    CIntervalTimer* queueTimer() const { return tmrQueue; }
    CIntervalTimer* timeoutTimer() const { return tmrwsTimeout; }
    bool TimeoutArmed() const { return m_TimeoutArmed; }
    qint32 TimeoutTicks() const { return m_TimeoutTicks; }
    SessionState Session() const { return m_Session; }
    bool isShutDown() const { return m_Session == SessionState::ShutDown; }
    // In one of a transfer's pauses: busy, the shared thread running on.
    bool InPause() const;
    // Stops timers and sockets without raising anything (the pool's teardown).
    void silence();

    // Server-to-server copies: the partner is the worker at the other server.
    void setPartner(CWorker* partner) { m_Partner = partner; }
    CWorker* Partner() const { return m_Partner; }
    // Hand-shake steps, called by the partner.
    void FxpStep(qint32 step);
    void FxpSetPartnerAddress(const QString& port);
    Q_INVOKABLE void tmrFxp_Timer();
    // The byte count after the file name in a STAT reply line; -1 for none.
    static qint64 FxpStatNumber(const QString& reply, const QString& fileName);

private:
    struct QueuedCommand {
        QString line; // verb and argument, as it goes out
        qint32 number = 0; // negative when not waited for (rapid-fire mode)
        QString argument;
    };
    struct PendingReply {
        qint32 number = 0; // as queued: negative when not waited for
        QString argument;
        bool second = false; // the closing reply of a data command
    };
    // A folder that would not open, tried as a file under its own queue file
    // (batch): should the file fail too, the red line is the folder's.
    struct FolderTriedAsFile {
        QString batch;
        QString folder;
        QString refusal;
    };
    // The current transfer's facts: made anew when a transfer is set up (a
    // server-to-server partner's when the copy starts it), so that none
    // outlives its transfer.
    struct TransferRun {
        // In type A line ends are converted, and the file is never resumed or
        // compared by size (its byte counts differ by the CRs).
        bool typeA = false;
        bool inViewFolder = false; // it goes into the viewers' download folder
        bool downloadWritten = false; // a piece of the download reached the local file
        bool localMade = false; // the download made its local file (empty)
        bool storAnswered = false; // STOR's 125/150 has come
        bool uploadFailed = false; // the upload ended with its red line
        bool fxpPassive = false; // our PORT was refused: our server listens instead
        FolderTriedAsFile folderAsFile;
    };

    // The states, each changed only here: the change is logged.
    void setSession(SessionState next);
    void setListSteps(ListSteps next);
    void setListReply(ListReply next);
    void setDataSide(DataSide next);
    bool isQuitting() const
    {
        return m_Session == SessionState::Quitting
            || m_Session == SessionState::QuittingBeforeLogin;
    }
    void startQuitting(); // QUIT has gone out
    // From a connection attempt to its login only the login's own commands
    // go out: anything queued meanwhile waits for the new session.
    bool loginAwaited() const;
    bool listStepQueued() const;
    bool listCloseHeld() const;
    // The two facts of a listing's steps: a step is posted, its close waits.
    void setListSteps(bool stepQueued, bool closeHeld);
    bool folderTransfer() const { return m_DataSide == DataSide::FolderListing; }
    void setFolderTransfer(bool folder);
    bool dataCloseHeld() const;
    void setDataCloseHeld(bool held);
    bool endsAfterData() const;

    // Raise routines: every event carries the worker's own index.
    void RaiseAddToLog(const QString& sMsg, qint32 Colour, int filterIndex);
    void RaiseAddToLog(const QString& sMsg, qint32 Colour)
    {
        RaiseAddToLog(sMsg, Colour, m_WorkerIndex);
    }
    void RaiseStatus(const QString& sMsg);
    void RaiseTransferProgress(
        const QString& sStats, const QString& sProgress, const QString& sIncrement);
    void RaiseTransferComplete(const QString& sMsg);
    void RaiseFtpEvent(qint32 lEvent, const QString& sParam);
    void RaiseWorkerEvent(qint32 lEvent, const QString& sMsg);

    // Parameters and site settings.
    void ReadSiteSettings();
    // Every write of SlotTransferType goes here, to keep m_TransferKind in step.
    void setTransferType(const QString& type);
    double ParamNumber(int slot) const;

    // Command queue and dispatch.
    void setFreeForTransfer(bool free);
    void SendQueuedCommand(QByteArray& toSend, qsizetype k);
    qsizetype nextSendable() const; // -1: nothing may go out now
    qint32 PendingCommand() const;
    QString PendingArgument() const;
    void PopPendingReply();
    void dataCommandRefused(qint32 command);
    // The red line with the file and the server's reply, then the transfer
    // ends for the queue as a finished one does. A folder's refusal says
    // that its content was not copied.
    void endRefusedTransfer();
    // A listing refused (its LIST or its PORT): its connection and file go.
    // `afterUpload`: the upload's own listing, of its file as a pattern.
    void listRefused(bool afterUpload = false);
    // The listing cache file of a folder of the worker's site.
    QString cacheNameOf(const QString& folder) const;
    void ClearCommandQueues();
    void ReportBrowseDirChange(bool quitting);
    void queueLine(qint32 number, qint32 signedNumber, const QString& verb, const QString& arg);
    // Takes the first queued line of that command out of the queue; false
    // when none is queued.
    bool takeQueued(qint32 command, QString* argument = nullptr);
    void sendImmediate(const QByteArray& line);
    QString typeForFileName(const QString& fileName) const;
    QString portArgument() const;
    void setUpTransfer(std::unique_ptr<CTransfer> t);
    QString TransferListArgument() const;
    void cmdList(const QString& sParam);
    // TYPE, PORT or PASV and LIST with that argument, as every listing goes.
    void queueListing(const QString& argument);
    // Moves what was queued from position `from` on to the front of the queue.
    void toFrontOfQueue(qsizetype from);
    int makeFolderLevels(QString& folder); // the MKD of each "\" level; their count
    void cmdSize(QString sParam);
    void cmdQuit();

    // Control connection and replies.
    void ws21_Connect();
    void ws21_DataArrival(qint64 bytesTotal);
    void ws21_Error(int number, const QString& description);
    void ws21_Close();
    void handleReplyLine(qint32& code, QString& line);
    void getFTPPathFromStr(QString& line);
    void reportNewFolder();
    void FTPAutomate(qint32 code, const QString& text, qint32 openCode);
    // The step of the first row of the automaton's table that fits.
    ReplyStep replyStep(ReplyStage stage, qint32 command, qint32 code) const;
    void takeReplyStep(ReplyStep step, qint32 command, qint32 code, const QString& text);
    void loginDone();
    // A refused DELE, RMD, MKD, RNFR or RNTO: one red line, "the server
    // refused to " what, and the reply.
    void refusalLine(const QString& what);
    void changeRefused(qint32 command);
    void resumeProbeYes();
    void resumeProbeNo();
    void writeSiteResumeMode(const QString& mode);

    // Time-outs and shutdown.
    void resetWatch() { m_TimeoutArmed = false; }
    void HandleSocketError(int number);
    // The control connection has ended, closed by the server or after its
    // 421: during QUIT the worker ends, a plain download waits for its data,
    // and any other end is a lost connection.
    void controlConnectionEnded(const QString& how);
    // One red line while browsing, "Connection lost: <host>:<port>: <how>",
    // then the reconnection the site's settings ask for, or the end.
    void connectionLost(const QString& how);
    // A login retry or a reconnection where the site's settings allow one;
    // otherwise the worker ends.
    void reconnectOrEnd();
    void closeControlForRetry();
    // A command time-out before the login or during a transfer.
    void serverNotAnswering();
    // A reply line longer than any reply: the connection is given up.
    void replyLineTooLong();
    // The connection ends with a transfer under way: what arrived is kept and
    // reported, and its queue file ends like that of any ended transfer.
    void finishInterruptedTransfer();

    // Pauses of a transfer (after a download's close, at an upload's end, the
    // throttle's per block, the passes of a close wait): `then` runs from the
    // worker's own timer once `ms` have passed; the worker is not idle till then.
    void pauseThen(int ms, std::function<void()> then);
    void pauseOver();
    void finishPause(); // runs what the pause was to run, at once
    void cancelPause();
    // ws20's events that came during a pause, handled once it is over.
    void releaseHeldEvents();
    // Closes `socket` until it reports closed, a 1 ms pause between passes,
    // logging `label` and the state on each pass (nothing when empty); then
    // `then`(closed), at once when it is closed already.
    void closeWaitThen(IWinsock* socket, const QString& label, bool beep,
        std::function<void(bool closed)> then, int pass = 0);

    // Data side (control opening, data connection preparation).
    void FTPConnect();
    void ftpws20ListListen(std::function<void()> then = nullptr);
    void ftpws20Listen();
    // `then` runs once the preparation has queued its commands.
    void listenOn(IWinsock* socket, bool listing, std::function<void()> then);
    void listenClosed(IWinsock* socket, bool listing);
    void dataConnectionStep(qint32 command, qint32 code);
    // Drops the current transfer; a record still held ends as a failed one.
    void EndTransfer();
    // Ends the current transfer as failed: the red line, then its queue file
    // goes with a TransferComplete (no record stays in FtpTmpC), then EndTransfer.
    void failTransfer(const QString& redLine);
    void ftpTransfer();

    // Downloads (ws20).
    void ws20_Connect();
    void ws20_ConnectionRequest(qint32 requestId);
    void ws20_DataArrival(qint64 bytesTotal);
    void handleDataPieces(); // the rest of m_DataIncoming, piece by piece
    void ws20_Error(int number, const QString& description);
    void ws20_Close();
    void ws20_CloseDone(); // after the pause that follows the close
    void CheckSkipOrOverwrite();
    void sizeReply(qint32 code, const QString& text);
    bool writeDownloadPiece(const char* data, qint64 size);
    // What a piece of a download puts into the local file: the piece itself,
    // or in type A its local form (in m_TypeALocal).
    QByteArrayView localForm(const char* data, qint64 size);
    // The last CR of a type A download, held for a LF that never came.
    void finishTypeA();
    void putQueueFileBack();
    void emptyLocalFile();
    void completeQueueFile();
    QString localPath() const; // in the record form
    QString localFile() const; // the same in the local file's own bytes
    QString localPathShown() const;
    void msgUpdateGauge(qint64 bytes, qint64 delay = -1); // delay: FtpDelay when already read

    // Uploads (ws20).
    void FTPSendFile(const QString& path);
    void ws20_SendComplete();
    void sendNextBlock();
    // One block of the upload's file, in type A in its network form.
    bool sendBlock(qint64 from, qint64 length);
    void uploadEnd(bool failed); // after the pause that follows the last block
    // The data connection ended while blocks were still to go: the upload
    // fails. False when no upload was under way.
    bool uploadCut();
    void uploadClosed(bool failed); // once the data connection is closed
    void storReply(qint32 code);
    QString uploadPath() const;

    // Server-to-server copies.
    void fxpStart();
    bool isFxpType() const;
    QString fxpRemoteFile() const;
    void fxpPasvReply(qint32 code);
    void fxpPortReply(qint32 code);
    void fxpStorReply(qint32 code);
    void fxpRetrReply(qint32 code);
    void msgUpdateFxpGauge(const QString& text);

    // Listings (ws20List).
    void ws20List_Connect();
    void ws20List_ConnectionRequest(qint32 requestId);
    void ws20List_DataArrival(qint64 bytesTotal);
    void queueListStep();
    // One step of the waiting lines (all of them `atOnce`); a close that waited
    // for them follows the last. False when the listing was dropped or the
    // worker is gone.
    bool takeListLines(bool atOnce = false);
    void ws20List_Error(int number, const QString& description);
    void ws20List_Close();
    // The close's work once every line before it is handled; `controlUp`: the
    // control connection was still up when the data connection closed.
    void listClosed(bool controlUp);
    // A close that waits for its lines, and the replies held meanwhile, done
    // at once: whatever comes after them (a command, a parameter, the control
    // connection's end, the worker's end) finds the listing handled, as it
    // came first. False when the worker has ended.
    bool finishListSteps();
    void releaseHeldReplies();
    void handleListLine(const QByteArray& bytes);
    void writeListEntry(const std::optional<ListingEntry>& entry);
    void listLineTooLong();
    void createBatchFile(const ListingEntry& entry);
    // A child queue file of the current folder transfer; false when it
    // could not be written (the red line is logged).
    bool writeChildRecord(const CTransfer& child, bool folder);
    // Lists a folder as browsing does: CWD into it, a LIST without argument
    // (some servers read a LIST argument as options and patterns, split at
    // blanks), then CWD back to where the server was.
    void listFolderByCwd(const QString& folder);
    // The reply to a folder listing's CWD in or back out.
    void folderCwdReply(qint32 code);
    // A folder transfer's folder that would not open: a link to a file comes
    // down as that file, under the folder's queue file; anything else fails
    // with the folder's red line.
    void folderNotEntered();
    // "Transfer failed: <folder> : the folder could not be listed, ..."
    QString folderNotListedLine(const QString& folder, const QString& replies) const;
    // An upload's wildcard listing refused: its folder is listed instead.
    void listUploadedFile();
    void closeListFile();
    // A cache listing counts once its data has ended and its closing reply
    // says it is whole; one cut short is never kept.
    void listReply(qint32 code);
    void keepListing();
    // `written`: its cache file is closed already, under m_CacheName.
    void dropListing(const QString& why, bool written);
    bool acceptDataConnection(IWinsock* socket, qint32 requestId, const QString& label);

public:
    // The REST offset for a resume of a local file of that length: a multiple
    // of the block size at least two blocks before its end; 0 where a resume
    // is not worth it (near either end of the remote file).
    static qint64 RestOffset(qint64 localLength, qint64 remoteSize, qint64 blockSize);
    static void CreateLocalFolders(const QString& path);
    // Sets the file's modification and access times from a listing date read
    // as local time (the creation time cannot be set on Linux file systems).
    static bool SetLocalFileTime(const QString& path, const QString& dateText);
    qint64 TransferPos() const { return m_TransferPos; }
    qint64 TransferSize() const { return m_TransferSize; }

    // Display helpers, pure.
    static QString SocketStateText(qint16 state);
    static QString ToFtpPath(const QString& text);
    static QString WildcardFileName(const QString& text);
    // Port from a 227 reply; 0 when it cannot be read. `hexText` gets "&H1389".
    static qint32 parsePort(const QString& reply, QString* hexText, bool* ok);
    static QString maskPassword(qint32 number, const QString& line);
    // Any 4xx or 5xx reply: the server will not do what was asked.
    static bool isRefusal(qint32 code) { return code >= 400 && code <= 599; }

private:
    qint32 getPort(const QString& reply);

    qint16 m_WorkerIndex = 0;
    QString m_AppPath;
    QPointer<CWorkerEvent> m_WorkerEvent;
    QPointer<CTransfers> m_Transfers;
    std::array<QString, kSlots> m_Param;
    TransferKind m_TransferKind = TransferKind::None; // SlotTransferType, parsed
    qint32 m_ResumeMode = 0;
    QString m_SiteKey;
    QString m_CacheSite; // the site key the cache file names are made of

    IWinsock* ws21 = nullptr;
    IWinsock* ws20 = nullptr;
    IWinsock* ws20List = nullptr;
    CIntervalTimer* tmrwsTimeout = nullptr;
    CIntervalTimer* tmrQueue = nullptr;
    CIntervalTimer* tmrFxp = nullptr;

    SessionState m_Session = SessionState::Closed;
    // One more for every session that ends: what an ended session sent is
    // never read as the next one's.
    quint32 m_SessionSerial = 0;
    QList<QueuedCommand> m_CmdQueue;
    QList<PendingReply> m_PendingReplies;
    // The MKDs an upload sends for its folder's levels, until answered: one
    // refused is a level there already, no refusal to report.
    QStringList m_OwnFolderLevels;
    QString m_LastArg;
    bool m_FreeForTransfer = false; // the worker may take a transfer
    qint32 m_PacingCountdown = 0;
    std::unique_ptr<CTransfer> m_Transfer;
    TransferRun m_Run;

    QByteArray m_ReceiveBuffer;
    QByteArray m_Incoming; // reused for every arrival
    qint32 m_OpenMultiLineCode = 0;
    QString m_ReplyLine;

    bool m_TimeoutArmed = false;
    qint32 m_TimeoutTicks = 0;

    qint64 m_TransferPos = 0;
    qint64 m_TransferSize = 0;
    std::unique_ptr<QFile> m_DownloadFile; // open from the first piece to the close
    QByteArray m_DataIncoming; // reused for every arrival
    qint64 m_DataDone = 0; // bytes of m_DataIncoming handled
    TransferGauge m_Gauge;
    // The gauge's time of day: read from the clock once a second, counted on
    // from a monotonic timer in between (the local time costs a time-zone
    // check on every read, too slow for every block).
    QElapsedTimer m_GaugeClock;
    qint64 m_GaugeClockBase = 0;
    // Read once per transfer: the settings store is a database, too slow to
    // ask for every arrival of a fast download.
    qint64 m_FtpDelay = 0;
    TypeAReader m_TypeAReader;
    QByteArray m_TypeALocal; // reused for every piece
    std::unique_ptr<QFile> m_UploadFile; // open from the first block to the last
    qint64 m_UploadBlock = 0; // blocks handed to the socket so far
    qint64 m_UploadSent = 0; // bytes handed to the socket so far
    QTimer* m_PauseTimer = nullptr;
    std::function<void()> m_AfterPause;
    DataSide m_DataSide = DataSide::Plain;
    QString m_CacheName;
    enum class FolderCwd { None, Entering, Returning };
    FolderCwd m_FolderCwd = FolderCwd::None; // what the next CWD reply answers
    QString m_EnterDir; // the folder a folder listing enters
    QString m_ReturnDir; // where it goes back to; empty: nowhere
    QString m_ServerDir; // where the server is, when known
    QString m_ListOnlyName; // a listing that raises this name's entry alone
    std::unique_ptr<QFile> m_ListFile; // the open cache file of a listing
    qint64 m_ListBytes = 0;
    ListReply m_ListReply = ListReply::Awaited; // the closing reply to this LIST
    QString m_ListFolder; // the folder of the held listing
    std::unique_ptr<ListLineAssembler> m_ListLines;
    // Today and the date order, read when the listing's connection opens.
    ListDateContext m_ListDates;
    // While the listing's close is held, the control connection's replies
    // wait too, so that they come after the close's work as before.
    ListSteps m_ListSteps = ListSteps::Idle;
    bool m_ListCloseControlUp = false; // the control connection was up at the held close
    QByteArray m_ListIncoming; // reused for every arrival
    qint32 m_BlockSize = 0;
    bool m_PasswordUnreadable = false; // the stored password would not unprotect
    bool m_Silent = false;
    QPointer<CWorker> m_Partner;
};
