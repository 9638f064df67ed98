// Videos made here by GStreamer's own tools, played through the real viewer
// and media backend beside a sound server of the test's own
// (tests/support/run-with-sound.sh): the window goes on while they play, and
// a watchdog ends the test when its event loop stops for more than 2 s.
#include <QtTest>

#include <QAudioDevice>
#include <QAudioOutput>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QScreen>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include "panel/fPanel.h"
#include "panel/viewers/MoviePlayer.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/panel/ViewerPanel.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/StallWatchdog.h"
#include "tests/support/TestEnvironment.h"

class tst_MoviePlayback : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void videos_data();
    void videos();
    void videoScreenshot();

private:
    QString makeVideo(const QString& name, const QStringList& pipeline);

    std::unique_ptr<TestEnvironment> m_env;
    RecordingPanelHost m_host;
    std::unique_ptr<QWidget> m_window;
    fPanel* m_panel = nullptr;
};

// Empty when gst-launch-1.0 failed.
QString tst_MoviePlayback::makeVideo(const QString& name, const QStringList& pipeline)
{
    const QString path = m_env->folder(QStringLiteral("files")) + QLatin1Char('/') + name;
    QStringList args { QStringLiteral("-q") };
    for (const QString& part : pipeline)
        args << part.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    args.replaceInStrings(QStringLiteral("OUT"), path);
    QProcess gst;
    gst.start(QStringLiteral("gst-launch-1.0"), args);
    if (!gst.waitForFinished(120000) || gst.exitCode() != 0) {
        qWarning() << gst.readAllStandardError();
        return {};
    }
    return path;
}

void tst_MoviePlayback::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0")).isEmpty())
        QSKIP("gst-launch-1.0 is missing (scripts/deps.sh installs gstreamer1.0-tools)");
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        QSKIP("no sound server of the test's own: run through tests/support/run-with-sound.sh");
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
    QVERIFY2(!QMediaDevices::audioOutputs().isEmpty(), "the test's sound server is not seen");
    // The media framework loads its plugins with the first player and video
    // widget (a second under the sanitizers): done before the event loop is
    // watched.
    QMediaPlayer player;
    QVideoWidget video;
    player.setVideoOutput(&video);
}

void tst_MoviePlayback::init()
{
    Prompts::set(std::make_unique<RecordingPrompts>());
    m_host = RecordingPanelHost();
    m_window = std::make_unique<QWidget>();
    m_panel = ShowViewerPanel(&m_host, m_window.get());
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_MoviePlayback::cleanup()
{
    m_window.reset();
    Prompts::set(nullptr);
}

void tst_MoviePlayback::videos_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("pipeline");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("sound");

    QTest::newRow("MPEG-4 AVI, 320 x 240")
        << "mpeg4.avi"
        << QStringList { "videotestsrc num-buffers=150 ! video/x-raw,width=320,height=240 !",
               "videoconvert ! avenc_mpeg4 ! avimux ! filesink location=OUT" }
        << QSize(320, 240) << false;
    QTest::newRow("MJPEG AVI with a PCM sound track, 640 x 360")
        << "mjpeg.avi"
        << QStringList { "videotestsrc num-buffers=90 !",
               "video/x-raw,width=640,height=360,framerate=30/1 ! jpegenc ! avimux name=mux !",
               "filesink location=OUT audiotestsrc num-buffers=130 !",
               "audio/x-raw,format=S16LE,rate=44100,channels=2 ! mux." }
        << QSize(640, 360) << true;
}

void tst_MoviePlayback::videos()
{
    QFETCH(QString, name);
    QFETCH(QStringList, pipeline);
    QFETCH(QSize, size);
    QFETCH(bool, sound);
    const QString path = makeVideo(name, pipeline);
    QVERIFY(!path.isEmpty());

    StallWatchdog watchdog(2000);
    m_panel->ViewFile(path);
    MoviePlayer* movie = m_panel->moviePlayer;
    QVERIFY(movie && movie->isShown());
    QMediaPlayer* player = movie->player();
    int frames = 0;
    QSize frameSize;
    // The sink outlives this function: the connection ends with what it writes.
    QObject scope;
    connect(movie->videoWidget()->videoSink(), &QVideoSink::videoFrameChanged, &scope,
        [&](const QVideoFrame& frame) {
            ++frames;
            frameSize = frame.size();
        });

    QTRY_VERIFY_WITH_TIMEOUT(frames > 10, 60000);
    QCOMPARE(frameSize, size);
    QCOMPARE(player->hasAudio(), sound);
    QCOMPARE(player->error(), QMediaPlayer::NoError);
    QVERIFY(movie->soundNotice().isEmpty());
    // The frame takes the video's shape inside the viewer.
    QVERIFY(movie->fraMovie->isVisible());
    const QSize shown = movie->fraMovie->size();
    QVERIFY2(qAbs(shown.width() * size.height() - shown.height() * size.width())
            <= qMax(size.width(), size.height()),
        qPrintable(QStringLiteral("%1 x %2").arg(shown.width()).arg(shown.height())));

    // A resize while it plays lays the player out again.
    m_panel->picViewer->resize(500, 350);
    QTRY_VERIFY_WITH_TIMEOUT(movie->LCD->y() + movie->LCD->height() == 350, 30000);

    // To its end, the display then reads zero.
    QTRY_COMPARE_WITH_TIMEOUT(movie->LCD->text(), QStringLiteral("00:00.00"), 120000);
    QCOMPARE(player->error(), QMediaPlayer::NoError);
    qInfo("longest event-loop stall: %lld ms", watchdog.longestMs());
}

// Only with CORVANE_VIDEO_SCREENSHOT=<file.png> (for the docs), on an X
// server: the viewer while a video plays.
void tst_MoviePlayback::videoScreenshot()
{
    const QString shot = qEnvironmentVariable("CORVANE_VIDEO_SCREENSHOT");
    if (shot.isEmpty())
        QSKIP("CORVANE_VIDEO_SCREENSHOT not set");
    const QString path = makeVideo(QStringLiteral("shot.avi"),
        { "videotestsrc pattern=smpte num-buffers=300 !",
            "video/x-raw,width=640,height=360,framerate=30/1 ! videoconvert ! avenc_mpeg4 !",
            "avimux name=mux ! filesink location=OUT audiotestsrc num-buffers=440 !",
            "audio/x-raw,format=S16LE,rate=44100,channels=2 ! mux." });
    QVERIFY(!path.isEmpty());
    // The viewer area alone, as the other pictures of the viewers show it.
    m_window->resize(760, 420);
    m_panel->setGeometry(0, 0, 760, 420);
    m_panel->picViewer->setGeometry(0, 0, 760, 420);
    m_panel->ViewFile(path);
    // The panel's header lies over the area's top.
    for (QLabel* label : m_panel->lblHdr) {
        if (label)
            label->hide();
    }
    MoviePlayer* movie = m_panel->moviePlayer;
    QTRY_VERIFY_WITH_TIMEOUT(movie->player()->position() > 2500, 60000);
    movie->player()->pause();
    QTest::qWait(500);
    const QPoint at = m_panel->picViewer->mapToGlobal(QPoint(0, 0));
    const QPixmap screen = m_panel->picViewer->screen()->grabWindow(
        0, at.x(), at.y(), m_panel->picViewer->width(), m_panel->picViewer->height());
    QVERIFY(screen.save(shot));
    qInfo("saved %s, display %s", qPrintable(shot), qPrintable(movie->LCD->text()));
}

QTEST_MAIN(tst_MoviePlayback)
#include "tst_movieplayback.moc"
