/*
 * Plays random MP3 files from a folder tree, one after another. mNMp3_Click and mBack_Click pick a
 * path, PlayMp3 records it and marks a switch as pending, and ApplyPendingSource hands it to the
 * media player later, from the event loop. The tick of m_tmrTray compares Mode() with the mode
 * kept from the tick before, and playing followed by stopped counts as the end of a track.
 * m_historyPos is 0 while new files are drawn, else the 1-based place in m_playHistory.
 */
#include "shell/CTrayPlayer.h"

#include <QAudioOutput>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QThread>
#include <QUrl>
#include <algorithm>

#include "platform/prompts/Prompts.h"
#include "platform/registry/SettingsStore.h"

namespace {

const QString kAutoValue = QStringLiteral("TrayMP3Auto");
const QString kBaseValue = QStringLiteral("TrayMP3Base");

// Above this many listed files the history keeps at most this many items.
constexpr qsizetype kHistoryKeep = 51;

} // namespace

QString TrayTipText(qint32 shown, qint32 historyCount, const QString& path)
{
    // 40 characters of path, the slash and the two dots leave 20 of the 63 for the numbers, enough
    // for two of ten digits.
    const QString tip = QString::number(shown) + QLatin1Char('/') + QString::number(historyCount)
        + QStringLiteral("..") + path.right(40);
    return tip.left(63);
}

bool CommandLineAsksPlay(const QStringList& arguments)
{
    // Only the end of the joined text counts: "a.mp3 -x" does not ask for play.
    return arguments.join(QLatin1Char(' ')).endsWith(QStringLiteral(".mp3"), Qt::CaseSensitive);
}

bool IsListedMp3(const QString& fileName, qint64 size)
{
    return fileName.endsWith(QStringLiteral(".mp3"), Qt::CaseSensitive) && size > 10000;
}

QString DefaultMp3Base()
{
    return QDir::homePath();
}

CTrayPlayer::CTrayPlayer(QObject* parent)
    : QObject(parent)
{
    connect(&m_tmrTray, &CIntervalTimer::Timer, this, &CTrayPlayer::tmrTray_Timer);
    m_switchTimer.setSingleShot(true);
    // A zero interval fires once control is back in the event loop; starting it again before then
    // still gives one switch.
    m_switchTimer.setInterval(0);
    connect(&m_switchTimer, &QTimer::timeout, this, [this] { ApplyPendingSource(false); });
    // A file that never finishes loading must not hold the player forever.
    m_loadingTimeout.setSingleShot(true);
    m_loadingTimeout.setInterval(5000);
    connect(&m_loadingTimeout, &QTimer::timeout, this, [this] { ApplyPendingSource(true); });
}

CTrayPlayer::~CTrayPlayer()
{
    m_tmrTray.setInterval(0);
    if (m_player)
        m_player->stop();
}

void CTrayPlayer::MakeMediaObjects()
{
    if (m_player)
        return;
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
        [this](QMediaPlayer::MediaStatus status) {
            // A switch held back by a loading file is tried again at the next other status. It
            // goes through the timer so that the source is not replaced inside the player's own
            // signal.
            if (m_switchPending && status != QMediaPlayer::LoadingMedia)
                m_switchTimer.start();
        });
    // An unplayable file leaves the control stopped: the poll must not take
    // that for the end of a track, or a folder of bad files would cycle on.
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error == QMediaPlayer::NoError)
            return;
        m_sourceFailed = true;
        m_lastPlayerMode = kModeStopped;
    });
}

QMediaPlayer* CTrayPlayer::MMControl1()
{
    MakeMediaObjects();
    return m_player;
}

QAudioOutput* CTrayPlayer::AudioOutput()
{
    MakeMediaObjects();
    return m_audio;
}

void CTrayPlayer::StartPlayer(const QStringList& arguments)
{
    m_autoPlay = ReadSettingNumber(kAutoValue, m_autoPlay ? 1 : 0) != 0;
    emit AutoPlayChanged(m_autoPlay);
    // This replaces a seed set earlier, so setRandomSeed has an effect only after StartPlayer.
    m_random.seed(quint32(QDateTime::currentMSecsSinceEpoch()));
    m_mp3List.clear();
    m_playHistory.clear();
    m_historyPos = 0;
    // The arguments decide only whether to start; the first track is drawn from the base folder
    // either way.
    if (CommandLineAsksPlay(arguments) || m_autoPlay)
        mNMp3_Click();
}

QStringList CTrayPlayer::PlayHistoryPaths() const
{
    QStringList paths;
    for (const HistoryItem& item : m_playHistory)
        paths.append(item.path);
    return paths;
}

qint32 CTrayPlayer::Mode() const
{
    // The order matters: while a switch is pending the player still shows the old file, whose stop
    // must not look like the end of the new one.
    if (m_switchPending)
        return kModeNotOpen;
    if (m_sourceFailed)
        return kModeStopped;
    if (!m_player)
        return kModeNotOpen;
    switch (m_player->playbackState()) {
    case QMediaPlayer::PlayingState:
        return kModePlaying;
    case QMediaPlayer::PausedState:
        return kModePaused;
    case QMediaPlayer::StoppedState:
        break;
    }
    return m_player->source().isEmpty() ? kModeNotOpen : kModeStopped;
}

void CTrayPlayer::aPlay_Click()
{
    m_autoPlay = !m_autoPlay;
    WriteSettingNumber(kAutoValue, m_autoPlay ? 1 : 0);
    emit AutoPlayChanged(m_autoPlay);
}

QString CTrayPlayer::BaseFolder() const
{
    const QString base = ReadSettingText(kBaseValue, DefaultMp3Base());
    return base.isEmpty() ? DefaultMp3Base() : base;
}

void CTrayPlayer::mOrg_Click()
{
    const QString chosen = Prompts::instance().folderName(
        nullptr, QStringLiteral("Select A New MP3 Base Folder"), BaseFolder());
    if (chosen.isEmpty())
        return;
    WriteSettingText(kBaseValue, chosen);
    // An empty list is filled by the next Play Next anyway.
    if (!m_mp3List.isEmpty())
        ScanMp3Base();
}

void CTrayPlayer::ScanMp3Base()
{
    QString base = BaseFolder();
    emit ScanStarted();
    m_mp3List.clear();
    // ScanMp3Folder joins names straight onto its path, so the path must end in a slash.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    ScanMp3Folder(base);
    emit ScanFinished();
}

void CTrayPlayer::ScanMp3Folder(const QString& path)
{
    // Depth first, in name order; an unreadable folder lists nothing.
    const QFileInfoList entries = QDir(path).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            // A linked folder may lead back up the tree: never follow one.
            if (!entry.isSymLink())
                ScanMp3Folder(path + entry.fileName() + QLatin1Char('/'));
        } else if (entry.isFile() && IsListedMp3(entry.fileName(), entry.size())) {
            m_mp3List.append(path + entry.fileName());
        }
    }
}

// More than a test: when the path is not found, the oldest items are dropped to make room for the
// one PlayMp3 then appends.
bool CTrayPlayer::IsInPlayHistory(const QString& path)
{
    // Paths are compared as the file system does, with case.
    for (const HistoryItem& item : m_playHistory) {
        if (item.path == path)
            return true;
    }
    if (m_mp3List.size() > kHistoryKeep) {
        while (m_playHistory.size() > kHistoryKeep)
            m_playHistory.removeFirst();
    } else {
        // Leaves one place below the number of files: with 3 listed and 3 in the history, one goes
        // and the append makes 3 again. An empty list empties the history.
        while (!m_playHistory.isEmpty() && m_playHistory.size() >= m_mp3List.size())
            m_playHistory.removeFirst();
    }
    return false;
}

// Needs a non-empty m_mp3List, which mNMp3_Click makes sure of before it calls.
QString CTrayPlayer::DrawUnplayed()
{
    const auto unplayed = [this] {
        QStringList files;
        for (const QString& file : std::as_const(m_mp3List)) {
            const bool played = std::any_of(m_playHistory.cbegin(), m_playHistory.cend(),
                [&file](const HistoryItem& item) { return item.path == file; });
            if (!played)
                files.append(file);
        }
        return files;
    };
    QStringList candidates = unplayed();
    if (candidates.isEmpty()) {
        // Every listed file has been played: start a new round, keeping the
        // newest item so the track just heard does not come straight back.
        while (m_playHistory.size() > 1)
            m_playHistory.removeFirst();
        candidates = unplayed();
        // Still empty only when the list holds nothing but the newest track, such as a single
        // file, which may then repeat.
        if (candidates.isEmpty()) {
            m_playHistory.clear();
            candidates = m_mp3List;
        }
    }
    // Equally likely among the files not played, as drawing again until one
    // is found would be, but always ends.
    const QString chosen = candidates.at(qsizetype(m_random.bounded(quint32(candidates.size()))));
    IsInPlayHistory(chosen);
    return chosen;
}

void CTrayPlayer::PlayMp3(const QString& path)
{
    if (!IsInPlayHistory(path)) {
        // Numbers run on from the newest item, even after older ones were dropped.
        const qint32 number = m_playHistory.isEmpty() ? 1 : m_playHistory.constLast().number + 1;
        m_playHistory.append({ number, path });
    }
    const qint32 count = qint32(m_playHistory.size());
    m_tip = TrayTipText(m_historyPos != 0 ? m_historyPos : count, count, path);
    emit TipChanged(m_tip);

    m_currentFile = path;
    m_sourceFailed = false;
    // A second call before the switch only replaces m_currentFile, so the last path asked for is
    // the one played.
    m_switchPending = true;
    m_switchTimer.start();
    m_tmrTray.setInterval(kTrayInterval);
}

void CTrayPlayer::ApplyPendingSource(bool evenWhileLoading)
{
    if (!m_switchPending)
        return;
    MakeMediaObjects();
    if (!evenWhileLoading && m_player->mediaStatus() == QMediaPlayer::LoadingMedia) {
        // Not restarted while it runs, so repeated clicks cannot put off the forced switch.
        if (!m_loadingTimeout.isActive())
            m_loadingTimeout.start();
        return; // mediaStatusChanged comes back here
    }
    m_loadingTimeout.stop();
    // Cleared before the player is touched, as the status changes from stop and setSource would
    // otherwise start the switch timer again.
    m_switchPending = false;
    m_sourceFailed = false;
    m_player->stop();
    // Emptying the source first makes the same path a change of source too, as when a single file
    // repeats.
    m_player->setSource(QUrl());
    m_player->setSource(QUrl::fromLocalFile(m_currentFile));
    m_player->play();
}

void CTrayPlayer::mNMp3_Click()
{
    // A lone file that has been played is a reason to look for new ones before repeating it.
    if (m_mp3List.size() == 1 && !m_playHistory.isEmpty())
        ScanMp3Base();
    if (m_mp3List.isEmpty())
        ScanMp3Base();
    if (m_mp3List.isEmpty()) {
        Prompts::instance().beep();
        emit NothingToPlay(BaseFolder());
        return;
    }
    // Going forward after Back: with 5 items, position 3 moves to 4 and replays it; position 5
    // moves to 6, past the end, and a new file is drawn.
    if (m_historyPos != 0) {
        ++m_historyPos;
        if (m_historyPos >= 1 && m_historyPos <= m_playHistory.size()) {
            PlayMp3(m_playHistory.at(m_historyPos - 1).path);
            return;
        }
    }
    m_historyPos = 0;
    PlayMp3(DrawUnplayed());
}

void CTrayPlayer::mBack_Click()
{
    // With 5 items the first Back plays item 5, the newest, and the next one item 4. From 1 it
    // reaches 0, which plays nothing, and the Back after that starts at the newest again.
    m_historyPos = m_historyPos == 0 ? qint32(m_playHistory.size()) : m_historyPos - 1;
    if (m_historyPos > m_playHistory.size())
        m_historyPos = 0;
    if (m_historyPos != 0)
        PlayMp3(m_playHistory.at(m_historyPos - 1).path);
}

void CTrayPlayer::mStop_Click()
{
    // Dropped first, so that the status changes below cannot bring the switch back. The history
    // and the place in it stay.
    m_switchPending = false;
    m_switchTimer.stop();
    m_loadingTimeout.stop();
    if (m_player) {
        m_player->stop();
        m_player->setSource(QUrl());
    }
    m_currentFile.clear();
    m_tmrTray.setInterval(0);
}

void CTrayPlayer::tmrTray_Timer()
{
    if (Mode() == kModeStopped && m_lastPlayerMode == kModePlaying) {
        // The track has ended.
        if (m_mp3List.size() == 1)
            ScanMp3Base();
        // Blocks this thread, event loop included, for the half second between tracks.
        QThread::msleep(kTrackGapMs);
        mNMp3_Click();
    }
    // Read again, since mNMp3_Click may have left a switch pending: that reads as not open, and
    // the next tick does not see the same end twice.
    m_lastPlayerMode = Mode();
}
