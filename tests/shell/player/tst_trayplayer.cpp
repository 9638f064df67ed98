/*
 * Drives a tray MP3 player through its menu clicks, its timer tick and its start call, and checks
 * what it lists, draws, remembers, stores and plays. A typical test fills a folder under one
 * temporary root, stores it as the base folder, builds a muted player and clicks for the next
 * track, which makes the player scan and draw. The settings and the installed prompts outlive a
 * single test, so they are reset around every one, while the files stay until the run ends.
 * Playback tests also wait in the event loop, because the media back end answers later than the
 * click.
 */
#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/registry/SettingsStore.h"
#include "shell/CTrayPlayer.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"

namespace {

// The base folder is stored as text and the auto-play flag as a number, which is why the settings
// calls below end in false for the first and true for the second.
const QString kBase = QStringLiteral("TrayMP3Base");
const QString kAuto = QStringLiteral("TrayMP3Auto");

} // namespace

class tst_TrayPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pureRules_data();
    void pureRules();
    void tipText_data();
    void tipText();
    void scanListsBigLowerCaseMp3sWithoutFollowingLinks();
    void nothingToPlayBeeps_data();
    void nothingToPlayBeeps();
    void backAndForwardWalkTheHistory();
    void drawsAlwaysEnd_data();
    void drawsAlwaysEnd();
    void startPlayerPlaysWhenAsked_data();
    void startPlayerPlaysWhenAsked();
    void mediaObjectsWaitForTheFirstTrack();
    void autoPlayIsStored();
    void baseFolderRescansOrCancels();
    void playbackRunsAndTheNextTrackFollows();
    void unplayableFilesEndPlayback();

private:
    QString folderOf(const QString& name, int files);
    void copyTone(const QString& path);
    void writeJunk(const QString& path, qint64 size);
    void setBase(const QString& folder);
    std::unique_ptr<CTrayPlayer> makePlayer();
    RecordingPrompts* prompts() { return m_prompts; }

    TestEnvironment m_root;
    QString m_tone; // a real MP3 made for the run
    RecordingPrompts* m_prompts = nullptr; // owned by Prompts
    // Raised for every folderOf call, so that data rows asking for the same name still get
    // separate folders.
    int m_folderCount = 0;
};

void tst_TrayPlayer::initTestCase()
{
    QVERIFY(m_root.isValid());

    // 1.5 s of tone: large enough to be listed, short enough to end soon.
    m_tone = m_root.path() + "/tone.mp3";
    // The tone goes through an uncompressed file first: sox makes it from no input, then lame
    // encodes it. At 128 kbit/s, 1.5 s comes to about 24,000 bytes, well over the 10,000 a file
    // must exceed to be listed.
    const QString wav = m_root.path() + "/tone.wav";
    QProcess sox;
    sox.start("sox", { "-n", "-r", "22050", "-c", "1", wav, "synth", "1.5", "sine", "440" });
    QVERIFY2(sox.waitForFinished(20000) && sox.exitCode() == 0, "sox is needed (scripts/deps.sh)");
    QProcess lame;
    lame.start("lame", { "--quiet", "-b", "128", wav, m_tone });
    QVERIFY2(
        lame.waitForFinished(20000) && lame.exitCode() == 0, "lame is needed (scripts/deps.sh)");
    QVERIFY(QFileInfo(m_tone).size() > 10000);
}

// Runs before every test and every data row. With both values removed, a player starts without a
// base folder and with auto-play off unless the test stores something first.
void tst_TrayPlayer::init()
{
    auto recording = std::make_unique<RecordingPrompts>();
    // The plain pointer has to be taken before the move, which leaves the unique_ptr empty. It
    // lets the tests set answers and read counts while Prompts owns the object.
    m_prompts = recording.get();
    Prompts::set(std::move(recording));
    RegRemoveValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, kBase);
    RegRemoveValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, kAuto);
}

void tst_TrayPlayer::cleanup()
{
    Prompts::set(nullptr);
    m_prompts = nullptr;
}

// Makes a fresh folder such as "draws-4" holding track01.mp3, track02.mp3 and so on, all copies of
// the tone. The number is padded to two digits, so name order and number order agree for the 60
// files used at most.
QString tst_TrayPlayer::folderOf(const QString& name, int files)
{
    const QString folder = m_root.path() + QStringLiteral("/%1-%2").arg(name).arg(++m_folderCount);
    QDir().mkpath(folder);
    for (int i = 1; i <= files; ++i)
        copyTone(folder + QStringLiteral("/track%1.mp3").arg(i, 2, 10, QLatin1Char('0')));
    return folder;
}

// QFile::copy does not overwrite, so every path must be new within the run. A failed check leaves
// only this helper: the test is marked as failed, but its caller carries on.
void tst_TrayPlayer::copyTone(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QVERIFY(QFile::copy(m_tone, path));
}

// Writes a file of an exact size with no audio in it, for rules that look at name and size alone
// and for tracks that must fail to play.
void tst_TrayPlayer::writeJunk(const QString& path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

void tst_TrayPlayer::setBase(const QString& folder)
{
    RegWriteValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, kBase, folder, false);
}

// Muting comes before the start, so that nothing can be heard. The start gets no arguments and
// plays nothing as long as auto-play is off, and the fixed seed is in place before the test's
// first click draws a file.
std::unique_ptr<CTrayPlayer> tst_TrayPlayer::makePlayer()
{
    auto player = std::make_unique<CTrayPlayer>();
    player->AudioOutput()->setMuted(true);
    player->StartPlayer({});
    player->setRandomSeed(7);
    return player;
}

void tst_TrayPlayer::pureRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("listed");
    // The limit is strict: 10,001 bytes is listed and 10,000 is not. The ending is compared with
    // its case, and only at the very end of the name.
    QTest::newRow("big mp3") << "a.mp3" << qint64(10001) << true;
    QTest::newRow("exactly 10,000 bytes") << "a.mp3" << qint64(10000) << false;
    QTest::newRow("capital extension") << "a.MP3" << qint64(50000) << false;
    QTest::newRow("mp3 inside the name") << "a.mp3.txt" << qint64(50000) << false;
    // 5 GiB is 5,368,709,120 bytes, more than 32 bits hold, so a size narrowed on the way would
    // show here. Starting the product from a qint64 keeps the multiplication itself from
    // overflowing.
    QTest::newRow("huge") << "a.mp3" << qint64(5) * 1024 * 1024 * 1024 << true;
}

void tst_TrayPlayer::pureRules()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(bool, listed);
    QCOMPARE(IsListedMp3(name, size), listed);
    // The command line rule is the same ending, over the joined arguments.
    QCOMPARE(CommandLineAsksPlay({ "--x", name }), name.endsWith(".mp3"));
}

void tst_TrayPlayer::tipText_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("tip");
    QTest::newRow("short path") << 1 << 1 << "/m/a.mp3"
                                << "1/1../m/a.mp3";
    // The path is cut from the left so that the file name survives. The 40 characters kept start
    // inside "Some Artist", at "me Artist/", and with the prefix "12/12.." the tip is 47
    // characters long.
    QTest::newRow("last 40 characters")
        << 12 << 12 << "/home/user/Music/Some Artist/Some Album/01 - First Song.mp3"
        << "12/12..me Artist/Some Album/01 - First Song.mp3";
    QTest::newRow("browsing back") << 2 << 3 << "/x.mp3"
                                   << "2/3../x.mp3";
}

void tst_TrayPlayer::tipText()
{
    QFETCH(int, shown);
    QFETCH(int, count);
    QFETCH(QString, path);
    QFETCH(QString, tip);
    QCOMPARE(TrayTipText(shown, count, path), tip);
    QVERIFY(TrayTipText(shown, count, path).size() <= 63);
}

void tst_TrayPlayer::scanListsBigLowerCaseMp3sWithoutFollowingLinks()
{
    const QString base = m_root.path() + "/scan";
    const QString outside = m_root.path() + "/outside";
    copyTone(base + "/a.mp3");
    copyTone(base + "/b/c.mp3");
    copyTone(base + "/b/d/e.mp3");
    // Listed although it is not audio, since the scan goes by name and size. Its neighbour is one
    // byte smaller and must be left out.
    writeJunk(base + "/big.mp3", 10001);
    writeJunk(base + "/small.mp3", 10000);
    copyTone(base + "/CAPS.MP3");
    copyTone(base + "/.hidden/h.mp3");
    writeJunk(base + "/note.txt", 50000);
    copyTone(outside + "/far.mp3");
    QVERIFY(QFile::link(outside, base + "/linked"));
    QVERIFY(QFile::link(base, base + "/b/loop")); // would never end if followed
    setBase(base); // no trailing slash: the scan adds it

    auto player = makePlayer();
    player->mNMp3_Click();
    // The order is checked too, and it follows the character codes of the whole path: "." sorts
    // before the letters, and "b/" before "bi", so the contents of folder b come ahead of big.mp3.
    const QStringList expected = {
        base + "/.hidden/h.mp3",
        base + "/a.mp3",
        base + "/b/c.mp3",
        base + "/b/d/e.mp3",
        base + "/big.mp3",
    };
    QCOMPARE(player->Mp3List(), expected);
    QVERIFY(expected.contains(player->CurrentFile()));
    player->mStop_Click();
    // An interval of 0 means the poll is off; a playing track sets it to 1,000.
    QCOMPARE(player->tmrTray().Interval(), 0);
}

void tst_TrayPlayer::nothingToPlayBeeps_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing base folder") << false;
    QTest::newRow("only small files") << true;
}

void tst_TrayPlayer::nothingToPlayBeeps()
{
    QFETCH(bool, exists);
    // The missing folder lies under the temporary root and is never created. Both rows must end
    // alike: one beep, one signal, and no list, current file or running poll.
    const QString base = m_root.path() + (exists ? "/smallonly" : "/no/such/folder");
    if (exists) {
        QDir().mkpath(base);
        writeJunk(base + "/tiny.mp3", 100);
    }
    setBase(base);
    auto player = makePlayer();
    // The spy has to exist before the click, as it records only signals sent after it is attached.
    QSignalSpy nothing(player.get(), &CTrayPlayer::NothingToPlay);
    player->mNMp3_Click();
    QCOMPARE(prompts()->count("beep"), 1);
    // The tray says it, naming the folder it searched.
    QCOMPARE(nothing.size(), 1);
    QCOMPARE(nothing.at(0).at(0).toString(), base);
    QVERIFY(player->Mp3List().isEmpty());
    QVERIFY(player->CurrentFile().isEmpty());
    QCOMPARE(player->tmrTray().Interval(), 0);
}

void tst_TrayPlayer::backAndForwardWalkTheHistory()
{
    // Five files leave two unplayed after three draws, so the later step past the end of the
    // history can find a new one.
    setBase(folderOf("history", 5));
    auto player = makePlayer();
    for (int i = 0; i < 3; ++i)
        player->mNMp3_Click();
    const QStringList played = player->PlayHistoryPaths();
    QCOMPARE(played.size(), 3);
    QCOMPARE(QSet<QString>(played.begin(), played.end()).size(), 3);
    QCOMPARE(player->CurrentFile(), played.at(2));
    QVERIFY(player->Tip().startsWith("3/3.."));
    QCOMPARE(player->tmrTray().Interval(), 1000);

    // Positions count from 1, and 0 means not browsing. The first Back therefore only enters the
    // history at its newest item, 3, which is the file already current; the second Back reaches 2.
    player->mBack_Click(); // the current one again
    QCOMPARE(player->CurrentFile(), played.at(2));
    QCOMPARE(player->HistoryPos(), 3);
    player->mBack_Click();
    QCOMPARE(player->CurrentFile(), played.at(1));
    QVERIFY(player->Tip().startsWith("2/3.."));
    player->mNMp3_Click(); // forward through the history
    QCOMPARE(player->CurrentFile(), played.at(2));
    player->mNMp3_Click(); // past its end: a new file
    QCOMPARE(player->HistoryPos(), 0);
    QVERIFY(!played.contains(player->CurrentFile()));
    QCOMPARE(player->PlayHistoryPaths().mid(0, 3), played);
    QCOMPARE(player->PlayHistoryPaths().size(), 4);

    // Back past the first item plays nothing and starts again at the newest.
    for (int i = 0; i < 4; ++i)
        player->mBack_Click();
    QCOMPARE(player->CurrentFile(), played.at(0));
    player->mBack_Click();
    QCOMPARE(player->HistoryPos(), 0);
    QCOMPARE(player->CurrentFile(), played.at(0));
    player->mBack_Click();
    QCOMPARE(player->HistoryPos(), 4);
    QCOMPARE(player->CurrentFile(), player->PlayHistoryPaths().at(3));
}

void tst_TrayPlayer::drawsAlwaysEnd_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("maxHistory");
    QTest::newRow("one file") << 1 << 1;
    QTest::newRow("two files") << 2 << 2;
    QTest::newRow("three files") << 3 << 3;
    QTest::newRow("52 files") << 52 << 52;
    // With more files than the history can hold, the oldest items must drop out, and there is
    // always some file left that is not in it.
    QTest::newRow("60 files") << 60 << 52; // 51 older items and the new one
}

// Draws more than twice as many times as there are files, 123 times for 60, to go well past the
// point where every file has been played or the history is full. Small folders are the hard case:
// with two files the draws must strictly alternate, and with one the same file must come again
// instead of the search running on.
void tst_TrayPlayer::drawsAlwaysEnd()
{
    QFETCH(int, files);
    QFETCH(int, maxHistory);
    setBase(folderOf("draws", files));
    auto player = makePlayer();
    QStringList sequence;
    for (int i = 0; i < 2 * files + 3; ++i) {
        // Taken before the click, because the drawn file is already the last history item
        // afterwards.
        const QStringList before = player->PlayHistoryPaths();
        player->mNMp3_Click();
        const QString drawn = player->CurrentFile();
        QVERIFY(!drawn.isEmpty());
        QVERIFY(player->PlayHistoryPaths().size() <= maxHistory);
        QCOMPARE(player->PlayHistoryPaths().constLast(), drawn);
        // Read after the click, since the first click is what fills the list; before it the list
        // is empty and would count as all played.
        const QStringList& listed = player->Mp3List();
        const bool allPlayed = std::all_of(
            listed.begin(), listed.end(), [&](const QString& f) { return before.contains(f); });
        // A draw takes a file not in the history, unless every file was in it.
        if (!allPlayed)
            QVERIFY2(!before.contains(drawn), qPrintable(drawn));
        // Holds even when every file is in the history and repeats are allowed. A single file has
        // no alternative, so it is exempt.
        if (files > 1 && !sequence.isEmpty())
            QVERIFY(sequence.constLast() != drawn);
        sequence.append(drawn);
    }
    // Until the history is full no file comes twice.
    const QStringList firstRound = sequence.mid(0, maxHistory);
    QCOMPARE(QSet<QString>(firstRound.begin(), firstRound.end()).size(), maxHistory);
    QCOMPARE(prompts()->count("beep"), 0);
}

void tst_TrayPlayer::startPlayerPlaysWhenAsked_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("autoPlay");
    QTest::addColumn<bool>("plays");
    // The named file does not exist: only the ending of the arguments counts, and the track comes
    // from the base folder.
    QTest::newRow("command line names an mp3") << QStringList { "/elsewhere/x.mp3" } << 0 << true;
    QTest::newRow("autoplay set") << QStringList() << 1 << true;
    QTest::newRow("capital extension") << QStringList { "/elsewhere/x.MP3" } << 0 << false;
    QTest::newRow("neither") << QStringList { "--verbose" } << 0 << false;
}

void tst_TrayPlayer::startPlayerPlaysWhenAsked()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, autoPlay);
    QFETCH(bool, plays);
    const QString base = folderOf("start", 2);
    setBase(base);
    // Stored before StartPlayer, which picks up the flag and announces it exactly once, even when
    // it is 0.
    RegWriteValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, kAuto, autoPlay, true);
    CTrayPlayer player;
    player.AudioOutput()->setMuted(true);
    QSignalSpy autoChanged(&player, &CTrayPlayer::AutoPlayChanged);
    player.StartPlayer(arguments);
    QCOMPARE(player.AutoPlay(), autoPlay != 0);
    QCOMPARE(autoChanged.size(), 1);
    // A random file of the base folder plays, never the one named.
    QCOMPARE(!player.CurrentFile().isEmpty(), plays);
    if (plays)
        QVERIFY(player.CurrentFile().startsWith(base + "/"));
    player.mStop_Click();
}

// Making them starts the media framework: a start that plays nothing must not.
void tst_TrayPlayer::mediaObjectsWaitForTheFirstTrack()
{
    setBase(folderOf("lazy", 2));
    // Built by hand, because makePlayer asks for the audio output, and no media object may be
    // requested before the check below. For the same reason muting waits until the first track has
    // brought them in.
    CTrayPlayer player;
    player.StartPlayer({ "--verbose" });
    // A timer tick and a Stop with nothing open must not create the media objects either.
    player.tmrTray_Timer();
    player.mStop_Click();
    QCOMPARE(player.Mode(), CTrayPlayer::kModeNotOpen);
    QVERIFY(!player.HasMediaObjects());
    player.mNMp3_Click();
    QTRY_VERIFY_WITH_TIMEOUT(player.HasMediaObjects(), 10000);
    player.AudioOutput()->setMuted(true);
    QCOMPARE(player.MMControl1()->source(), QUrl::fromLocalFile(player.CurrentFile()));
    player.mStop_Click();
}

void tst_TrayPlayer::autoPlayIsStored()
{
    auto player = makePlayer();
    QVERIFY(!player->AutoPlay());
    player->aPlay_Click();
    // The default of -1 tells a value that was never written from a stored 0.
    QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, kAuto, -1, true).toInt(), 1);
    player->aPlay_Click();
    QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, kAuto, -1, true).toInt(), 0);
    QVERIFY(!player->AutoPlay());
}

// The two folders hold 2 and 3 files, so the length of the list shows which of them was scanned
// last.
void tst_TrayPlayer::baseFolderRescansOrCancels()
{
    const QString first = folderOf("first", 2);
    const QString second = folderOf("second", 3);
    setBase(first);
    auto player = makePlayer();

    // Nothing listed yet: the choice is stored, the next Play Next scans.
    prompts()->textAnswers = { second };
    player->mOrg_Click();
    QCOMPARE(prompts()->asked.constLast().title, QString("Select A New MP3 Base Folder"));
    QCOMPARE(
        RegReadValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, kBase, {}, false).toString(), second);
    QVERIFY(player->Mp3List().isEmpty());
    player->mNMp3_Click();
    QCOMPARE(player->Mp3List().size(), 3);

    // Cancelled: nothing changes.
    player->mOrg_Click();
    QCOMPARE(
        RegReadValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, kBase, {}, false).toString(), second);
    QCOMPARE(player->Mp3List().size(), 3);

    // Files listed: the new folder is scanned at once.
    prompts()->textAnswers = { first };
    player->mOrg_Click();
    QCOMPARE(player->Mp3List().size(), 2);
    QVERIFY(player->Mp3List().at(0).startsWith(first + "/"));
    player->mStop_Click();
}

void tst_TrayPlayer::playbackRunsAndTheNextTrackFollows()
{
    setBase(folderOf("playback", 2));
    auto player = makePlayer();
    player->mNMp3_Click();
    QMediaPlayer* control = player->MMControl1();
    // Waits for either outcome, so that a machine without a usable decoder skips the test at once
    // instead of running into the 30 s limit.
    QTRY_VERIFY_WITH_TIMEOUT(control->playbackState() == QMediaPlayer::PlayingState
            || control->error() != QMediaPlayer::NoError,
        30000);
    if (control->error() != QMediaPlayer::NoError)
        QSKIP(qPrintable("the media back end cannot play here: " + control->errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(control->position() > 0, 30000);
    QCOMPARE(player->Mode(), CTrayPlayer::kModePlaying);

    // The 1,000 ms poll sees the track end and draws the other file.
    const QString first = player->CurrentFile();
    // Nothing is clicked here. The wait runs the event loop, the timer ticks, and the end of the
    // 1.5 s tone must bring a second history item; with two files that has to be the other one.
    QTRY_COMPARE_WITH_TIMEOUT(player->PlayHistoryPaths().size(), 2, 30000);
    QVERIFY(player->CurrentFile() != first);
    QTRY_COMPARE_WITH_TIMEOUT(control->playbackState(), QMediaPlayer::PlayingState, 30000);

    player->mStop_Click();
    QCOMPARE(control->playbackState(), QMediaPlayer::StoppedState);
    QCOMPARE(player->tmrTray().Interval(), 0);
}

// A failed track must stop the player and not count as one that ended. Otherwise a folder of bad
// files would be drawn from over and over.
void tst_TrayPlayer::unplayableFilesEndPlayback()
{
    const QString base = m_root.path() + "/junk";
    QDir().mkpath(base);
    // 20,000 bytes gets both files past the size rule, so the second one is there to be drawn if
    // the player wrongly moved on.
    writeJunk(base + "/bad1.mp3", 20000);
    writeJunk(base + "/bad2.mp3", 20000);
    setBase(base);
    auto player = makePlayer();
    player->mNMp3_Click();
    player->tmrTray_Timer(); // a tick before the control gives up
    QTRY_VERIFY_WITH_TIMEOUT(player->MMControl1()->error() != QMediaPlayer::NoError, 30000);
    // Ticks by hand after the error: the history must stay at one item and the mode must settle on
    // stopped.
    for (int i = 0; i < 3; ++i)
        player->tmrTray_Timer();
    QCOMPARE(player->PlayHistoryPaths().size(), 1);
    QCOMPARE(player->Mode(), CTrayPlayer::kModeStopped);
}

// Supplies main and runs the private slots. As the Q_OBJECT class is declared in a .cpp file, its
// moc output has to be included after it.
QTEST_MAIN(tst_TrayPlayer)
#include "tst_trayplayer.moc"
