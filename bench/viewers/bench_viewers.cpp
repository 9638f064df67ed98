// bench_viewers [--entries N] [--rounds N] [--text-bytes N] [--screenshots DIR]
//
// 1. Lists a ZIP archive of N entries (20,000) with the viewer's lister and
//    with Debian's `unzip -l`, best of the rounds each, and prints the ratio
//    (ours over unzip's; at most 1.0 is the aim). Both read the same file
//    from the page cache; unzip's time is its whole process.
// 2. Loads a text file of N bytes (2,000,000) into the text viewer and
//    prints the time until its first screen is painted (no peer).
// With --screenshots, the text view, an archive listing, a picture and a
// playing sound are also saved as PNG pictures in DIR (the ones in docs/).
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/viewers/ViewerBenchTools.h"
#include "panel/viewers/ArchiveListers.h"
#include "panel/viewers/MoviePlayer.h"
#include "panel/viewers/PictureViewer.h"
#include "panel/viewers/TextLinesEdit.h"
#include "panel/viewers/TextViewer.h"
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QtEndian>
#include <cmath>

namespace {

using namespace viewerbench;

// A valid archive of empty stored files, as any zip tool would write it.
QByteArray makeZip(int entries)
{
    // The archive is built in two buffers because the central directory comes after all the local
    // entries, yet each directory record needs the offset of its own local entry. Entry 12345 gets
    // the name "folder123/document-12345.txt", so a folder holds at most 100 entries.
    QByteArray local;
    QByteArray central;
    for (int i = 0; i < entries; ++i) {
        const QByteArray name = QStringLiteral("folder%1/document-%2.txt")
                                    .arg(i / 100, 3, 10, QLatin1Char('0'))
                                    .arg(i, 5, 10, QLatin1Char('0'))
                                    .toLatin1();
        // This must run before the local entry is appended: the size of the local part at this
        // moment is the offset where that entry will start, 0 for the first one.
        AppendCentralEntry(central, name, quint32(local.size()));
        AppendLocalEntry(local, name);
    }
    QByteArray out = local + central;
    // The directory follows straight after the local entries, so the size of the local part is
    // also the directory's offset in the file.
    AppendEndRecord(out, quint32(entries), quint32(central.size()), quint32(local.size()));
    return out;
}

// Replaces the file and returns true only if it opened and took the full byte count. It is closed
// on return, so the caller can hand the path to another process.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The first time the box's visible area is painted after a load.
class PaintWatch : public QObject {
public:
    bool painted = false;
    // The filter runs before the viewport handles the event, so the flag is set just ahead of the
    // drawing. Returning false lets the event go on; true would swallow the paint being timed.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The platform plugin is chosen while QApplication is constructed, so the variable has to be
    // set before that. A value already in the environment is kept, which allows a run on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({ "entries", "Entries in the ZIP archive.", "N", "20000" });
    cli.addOption({ "rounds", "Rounds of each measurement (best is kept).", "N", "5" });
    cli.addOption({ "text-bytes", "Size of the text file.", "N", "2000000" });
    cli.addOption({ "screenshots", "Save pictures of the viewer in this folder.", "DIR" });
    cli.process(app);
    bool ok1 = false, ok2 = false, ok3 = false;
    const int entries = cli.value("entries").toInt(&ok1);
    const int rounds = cli.value("rounds").toInt(&ok2);
    const qint64 textBytes = cli.value("text-bytes").toLongLong(&ok3);
    // A classic ZIP end record counts entries in 16 bits, hence the limit of 65535. At least one
    // round is needed for a best time to exist; a text size of 0 is accepted and gives an empty
    // file.
    if (!ok1 || !ok2 || !ok3 || entries < 1 || entries > 65535 || rounds < 1 || textBytes < 0) {
        std::fprintf(stderr, "bench_viewers: bad option value (entries 1..65535)\n");
        return 2;
    }

    // Holds all the generated input files and is removed with them when main returns; the
    // screenshots go to the user's own folder instead.
    QTemporaryDir dir;
    const QString zipPath = dir.filePath(QStringLiteral("bench.zip"));
    if (!dir.isValid() || !writeFile(zipPath, makeZip(entries))) {
        std::fprintf(stderr, "bench_viewers: cannot write the archive\n");
        return 1;
    }

    // ---- ZIP lister against unzip -l
    qint64 oursBest = -1;
    int listed = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        const ArchiveListing l = ListArchiveFile(zipPath, QStringLiteral("zip"));
        // The clock is read before the lines are counted, so the check below does not add to the
        // lister's time.
        const qint64 ns = t.nsecsElapsed();
        // The listing has two line ends besides those of the entries: 20,000 entries give 20,002
        // line ends. A change in the listing's heading or closing lines must be matched here, or
        // the check after the loop ends the run.
        listed = int(l.text.count(QLatin1Char('\n'))) - 2;
        if (oursBest < 0 || ns < oursBest)
            oursBest = ns;
    }
    std::printf("zip lister: %d entries listed, best %.3f ms\n", listed, oursBest / 1e6);
    // A lister that drops entries would look fast, so a wrong count ends the benchmark before any
    // ratio is printed.
    if (listed != entries) {
        std::fprintf(stderr, "bench_viewers: listed %d of %d entries\n", listed, entries);
        return 1;
    }

    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty()) {
        std::printf("unzip -l: not installed (apt-get install unzip); no ratio\n");
    } else {
        qint64 peerBest = -1;
        for (int r = 0; r < rounds; ++r) {
            QProcess p;
            // The output goes to the null device, so this process spends no time on reading a
            // pipe.
            p.setStandardOutputFile(QProcess::nullDevice());
            QElapsedTimer t;
            t.start();
            p.start(unzip, { QStringLiteral("-l"), zipPath });
            p.waitForFinished(120000);
            const qint64 ns = t.nsecsElapsed();
            if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
                std::fprintf(stderr, "bench_viewers: unzip -l failed\n");
                return 1;
            }
            if (peerBest < 0 || ns < peerBest)
                peerBest = ns;
        }
        std::printf("unzip -l: best %.3f ms\n", peerBest / 1e6);
        std::printf("ratio (lister / unzip -l): %.3f\n", double(oursBest) / double(peerBest));
    }

    // ---- text viewer: load to the first painted screen
    const QString textPath = dir.filePath(QStringLiteral("big.log"));
    QByteArray text;
    text.reserve(textBytes);
    // Whole lines are added until the size is reached or passed, then the surplus is cut off. The
    // file therefore has exactly the requested size, and its last line may be incomplete.
    for (qint64 line = 0; text.size() < textBytes; ++line)
        text += LogLine(line);
    text.truncate(textBytes);
    if (!writeFile(textPath, text)) {
        std::fprintf(stderr, "bench_viewers: cannot write the text file\n");
        return 1;
    }
    QWidget window;
    window.resize(1000, 700);
    auto* viewer = new TextViewer(&window);
    viewer->setGeometry(0, 0, 1000, 700);
    // Showing the window and handling its events here keeps the first layout and paint of the
    // empty viewer out of the first round.
    window.show();
    app.processEvents();
    qint64 loadBest = -1;
    for (int r = 0; r < rounds; ++r) {
        viewer->clear();
        // Repaints caused by clearing are handled before the watch is installed; otherwise one of
        // them could be taken for the paint of the loaded text.
        app.processEvents();
        PaintWatch watch;
        viewer->txtViewer->viewport()->installEventFilter(&watch);
        QElapsedTimer t;
        t.start();
        viewer->showTextFile(textPath, false);
        // A paint that happens inside showTextFile already ends the wait. Otherwise events are
        // handled until one arrives, and processEvents returns only after that paint is done, so
        // the drawing is part of the time. The wait ends after 60 seconds at the latest.
        while (!watch.painted && t.elapsed() < 60000)
            app.processEvents();
        const qint64 ns = t.nsecsElapsed();
        viewer->txtViewer->viewport()->removeEventFilter(&watch);
        if (loadBest < 0 || ns < loadBest)
            loadBest = ns;
    }
    std::printf("text viewer: %lld bytes to the first screen, best %.1f ms\n",
        static_cast<long long>(textBytes), loadBest / 1e6);

    const QString shots = cli.value("screenshots");
    if (!shots.isEmpty()) {
        window.resize(760, 420);
        viewer->setGeometry(0, 0, 760, 420);
        // The search runs before the picture is taken so that its result is in the view; the box
        // is emptied again before the archive listing is shown.
        viewer->txtSrch->setText(QStringLiteral("line 12"));
        viewer->cmdSrch_Click(0);
        app.processEvents();
        viewer->grab().save(shots + QStringLiteral("/text-view.png"));
        viewer->txtSrch->clear();
        const ArchiveListing l = ListArchiveFile(zipPath, QStringLiteral("zip"));
        viewer->showListing(l.text);
        app.processEvents();
        viewer->grab().save(shots + QStringLiteral("/archive-listing.png"));

        // A drawn picture larger than the area, fitted into it.
        QWidget area;
        area.resize(760, 420);
        area.setAutoFillBackground(true);
        area.show();
        QImage image(1500, 1000, QImage::Format_RGB32);
        QPainter painter(&image);
        // Both gradient points have x = 0, so the colour changes only from top to bottom.
        QLinearGradient sky(0, 0, 0, 1000);
        sky.setColorAt(0, QColor(40, 90, 170));
        sky.setColorAt(1, QColor(250, 200, 120));
        painter.fillRect(image.rect(), sky);
        painter.setBrush(QColor(255, 240, 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(1050, 380), 120, 120);
        painter.setBrush(QColor(40, 70, 50));
        painter.drawPolygon(QPolygon({ QPoint(0, 1000), QPoint(0, 700), QPoint(400, 450),
            QPoint(800, 760), QPoint(1100, 600), QPoint(1500, 820), QPoint(1500, 1000) }));
        // Painting has to be finished before the image is saved.
        painter.end();
        const QString picturePath = dir.filePath(QStringLiteral("landscape.png"));
        image.save(picturePath);
        auto* picture = new PictureViewer(&area);
        picture->showFile(picturePath);
        app.processEvents();
        area.grab().save(shots + QStringLiteral("/picture-view.png"));
        picture->clear();

        // A sound of 3:25.12, a few seconds into playing.
        constexpr quint32 rate = 8000;
        // 3:25.12 is 205.12 seconds; at 8000 samples a second that makes 1,640,960 samples of two
        // bytes, 3,281,920 bytes in all.
        QByteArray samples(qsizetype(205.12 * rate) * 2, '\0');
        // Fills the buffer with a 330 Hz sine wave, low byte first as WAV requires, whatever the
        // byte order of the machine.
        for (qsizetype i = 0; i < samples.size() / 2; ++i)
            qToLittleEndian(
                qint16(6000 * std::sin(2 * M_PI * 330 * double(i) / rate)), samples.data() + 2 * i);
        // Lays out the 44-byte WAV header with zeros where numbers belong; the lines below fill
        // them in at fixed offsets, so a change to this layout moves those offsets too.
        QByteArray wav = "RIFF" + QByteArray(4, '\0') + "WAVEfmt " + QByteArray(20, '\0') + "data"
            + QByteArray(4, '\0') + samples;
        // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36 header bytes plus
        // the samples.
        qToLittleEndian(quint32(36 + samples.size()), wav.data() + 4);
        qToLittleEndian(quint32(16), wav.data() + 16);
        // From here the format fields follow: PCM, one channel, the sample rate, 16,000 bytes a
        // second, 2 bytes per sample frame and 16 bits per sample.
        qToLittleEndian(quint16(1), wav.data() + 20);
        qToLittleEndian(quint16(1), wav.data() + 22);
        qToLittleEndian(rate, wav.data() + 24);
        qToLittleEndian(rate * 2, wav.data() + 28);
        qToLittleEndian(quint16(2), wav.data() + 32);
        qToLittleEndian(quint16(16), wav.data() + 34);
        qToLittleEndian(quint32(samples.size()), wav.data() + 40);
        const QString soundPath = dir.filePath(QStringLiteral("sound.mp3.wav"));
        writeFile(soundPath, wav);
        auto* movie = new MoviePlayer(&area);
        movie->layOut();
        movie->PlayMedia(soundPath);
        QElapsedTimer wait;
        wait.start();
        // Waits until playback has reached 3 seconds, or 30 seconds have passed, and takes the
        // picture in either case. Waiting for events avoids a busy loop while the player works.
        while (movie->player()->position() < 3000 && wait.elapsed() < 30000)
            app.processEvents(QEventLoop::WaitForMoreEvents, 50);
        area.grab().save(shots + QStringLiteral("/sound-player.png"));
        std::printf("sound display: %s\n", qPrintable(movie->LCD->text()));
        std::printf("pictures saved in %s\n", qPrintable(shots));
    }
    return 0;
}
