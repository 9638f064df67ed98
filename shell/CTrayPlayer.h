#pragma once
// The tray's small MP3 player: random files from a base folder tree, a history
// to go back and forward in, and a 1,000 ms poll that starts the next track
// when one ends.

#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "platform/timer/CIntervalTimer.h"

class QAudioOutput;
class QMediaPlayer;

// Tip text: shown position, "/", history length, "..", the path's last 40
// characters; cut to what the tray tip holds (63 characters).
QString TrayTipText(qint32 shown, qint32 historyCount, const QString& path);
// True when the command line (arguments after the program, joined by blanks)
// ends in ".mp3", exactly these lower-case characters.
bool CommandLineAsksPlay(const QStringList& arguments);
// The scan lists "*.mp3" (case-sensitive) of more than 10,000 bytes.
bool IsListedMp3(const QString& fileName, qint64 size);
// Where the scan starts when no base folder was chosen.
QString DefaultMp3Base();

class CTrayPlayer : public QObject {
    Q_OBJECT
public:
    // Modes of the multimedia control as the player polls them (not open
    // also while a new file is being handed to it).
    static constexpr qint32 kModeNotOpen = 524;
    static constexpr qint32 kModeStopped = 525;
    static constexpr qint32 kModePlaying = 526;
    static constexpr qint32 kModePaused = 529;
    static constexpr qint32 kTrayInterval = 1000;
    static constexpr qint32 kTrackGapMs = 500;

    explicit CTrayPlayer(QObject* parent = nullptr);
    ~CTrayPlayer() override;

    // Last step of the tray form's load: autoplay option, empty lists, and
    // the first track when the command line or the option asks for it.
    void StartPlayer(const QStringList& arguments);

    bool AutoPlay() const { return m_autoPlay; }

    // Menu handlers (Play Next is also the tray icon's middle button).
    void aPlay_Click();
    void mOrg_Click();
    void mNMp3_Click();
    void mBack_Click();
    void mStop_Click();
    void tmrTray_Timer();

    // What the tray and the tests read.
    const QStringList& Mp3List() const { return m_mp3List; }
    QStringList PlayHistoryPaths() const;
    qint32 HistoryPos() const { return m_historyPos; }
    QString CurrentFile() const { return m_currentFile; }
    QString Tip() const { return m_tip; }
    qint32 Mode() const;
    // The media objects are made on first use: making them starts the media
    // framework and its plugins, which a start without autoplay never needs.
    QMediaPlayer* MMControl1();
    QAudioOutput* AudioOutput();
    bool HasMediaObjects() const { return m_player != nullptr; }
    CIntervalTimer& tmrTray() { return m_tmrTray; }
    void setRandomSeed(quint32 seed) { m_random.seed(seed); }

signals:
    void TipChanged(const QString& tip);
    void AutoPlayChanged(bool checked);
    // Around the blocking scan, so the tray form can show its caption.
    void ScanStarted();
    void ScanFinished();
    // Play Next found no MP3 file under the base folder.
    void NothingToPlay(const QString& baseFolder);

private:
    struct HistoryItem {
        qint32 number = 0;
        QString path;
    };

    QString BaseFolder() const;
    void ScanMp3Base();
    void ScanMp3Folder(const QString& path);
    bool IsInPlayHistory(const QString& path);
    void PlayMp3(const QString& path);
    QString DrawUnplayed();
    void ApplyPendingSource(bool evenWhileLoading);
    void MakeMediaObjects();

    QMediaPlayer* m_player = nullptr; // children of this object, once made
    QAudioOutput* m_audio = nullptr;
    CIntervalTimer m_tmrTray;
    QRandomGenerator m_random;
    QStringList m_mp3List;
    QList<HistoryItem> m_playHistory;
    qint32 m_historyPos = 0;
    qint32 m_lastPlayerMode = 0;
    bool m_autoPlay = false;
    bool m_sourceFailed = false;
    // The control is given a new file from the event loop, and only once the
    // file before it has finished loading: switching while the media back
    // end links a new stream can lock it up, and quick clicks coalesce.
    bool m_switchPending = false;
    QTimer m_switchTimer;
    QTimer m_loadingTimeout;
    QString m_currentFile;
    QString m_tip;
};
