// bench_large_picture [--width N] [--height N] [--rounds N]
//
// A PNG of N x N pixels (12000 x 9000) of each kind picture tools write
// (8-bit RGB, 16-bit grey, palette, interlaced RGB), shown fitted by the
// picture viewer of a panel (a 600 x 400 viewer area), against the toolkit's
// own fitted read of the same file (QImageReader with a scaled size, one
// blocking call, as the viewer read pictures before). Each read runs in a
// child process of its own, so that its peak resident memory (VmHWM) is the
// read's; printed are that peak, the time until the picture is whole and the
// longest stall of the event loop (the peer's read is one stall), best of the
// rounds, and the ratios ours/peer.
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

#include "panel/fPanel.h"
#include "panel/viewers/PictureViewer.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/PngWriter.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/StallWatchdog.h"

namespace {

struct Kind {
    const char* name;
    int colourType;
    int depth;
    bool interlaced;
};

constexpr Kind kKinds[] = {
    { "8-bit RGB", 2, 8, false },
    { "16-bit grey", 0, 16, false },
    { "palette", 3, 8, false },
    { "interlaced RGB", 2, 8, true },
};

bool WritePicture(const QString& path, const Kind& kind, QSize size)
{
    PngLayout layout;
    layout.colourType = kind.colourType;
    layout.depth = kind.depth;
    layout.interlaced = kind.interlaced;
    if (kind.colourType == 3) {
        for (quint32 i = 0; i < 256; ++i)
            layout.palette << (0xFF000000u | i << 16 | (255 - i) << 8 | 64);
    }
    const int w = size.width();
    return WritePng(path, size, layout, [&](int y, uchar* row) {
        for (int x = 0; x < w; ++x) {
            const int rise = int(qint64(x) * 255 / w);
            if (kind.colourType == 0) {
                const int v = int(qint64(x) * 65535 / w);
                *row++ = uchar(v >> 8);
                *row++ = uchar(v);
            } else if (kind.colourType == 3) {
                *row++ = uchar(rise);
            } else {
                *row++ = uchar(rise);
                *row++ = uchar((y * 6 / size.height()) * 40);
                *row++ = 128;
            }
        }
    });
}

struct Figures {
    qint64 peakMB = -1;
    qint64 ms = -1;
    qint64 stallMs = -1;
    bool ok = false;
};

// In the child: one read, its figures on stdout. Both sides have the same
// panel on screen, so that their memory starts alike.
int RunChild(const QString& how, const QString& path)
{
    Prompts::set(std::make_unique<RecordingPrompts>());
    RecordingPanelHost host;
    host.autoSizeLargeImages = true;
    QWidget window;
    window.resize(800, 600);
    auto* panel = new fPanel(&host, &window);
    panel->setTag("1");
    panel->setbFtp(false);
    window.show();
    QCoreApplication::processEvents();
    panel->picViewer->setGeometry(0, 0, 600, 400);
    panel->picViewer->show();

    Figures f;
    QElapsedTimer clock;
    if (how == QLatin1String("peer")) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        // As much as the viewer allows a picture: a quarter of the memory.
        const qint64 mib
            = qint64(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE) / 4 / (1 << 20);
        QImageReader::setAllocationLimit(int(qMin<qint64>(mib, 1 << 30)));
        clock.start();
        QImageReader reader(&file);
        const QSize natural = reader.size();
        reader.setScaledSize(natural.scaled(QSize(600, 400), Qt::KeepAspectRatio));
        f.ok = !reader.read().isNull();
        f.ms = clock.elapsed();
        f.stallMs = f.ms;
    } else {
        StallWatchdog stalls(600000);
        clock.start();
        panel->ViewFile(path);
        while (panel->imgViewer->reading() && clock.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        f.ms = clock.elapsed();
        QCoreApplication::processEvents();
        f.stallMs = stalls.longestMs();
        f.ok = panel->imgViewer->message().isEmpty()
            && panel->imgViewer->decodedSize() == QSize(533, 400);
    }
    f.peakMB = PeakResidentMB();
    std::printf("%lld %lld %lld %d\n", f.peakMB, f.ms, f.stallMs, f.ok ? 1 : 0);
    return 0;
}

Figures Measure(const QString& how, const QString& path)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--child"), how, path });
    Figures f;
    if (!child.waitForFinished(900000) || child.exitCode() != 0)
        return f;
    const QList<QByteArray> v = child.readAllStandardOutput().trimmed().split(' ');
    if (v.size() == 4) {
        f.peakMB = v[0].toLongLong();
        f.ms = v[1].toLongLong();
        f.stallMs = v[2].toLongLong();
        f.ok = v[3] == "1";
    }
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({ "width", "picture width", "N", "12000" });
    parser.addOption({ "height", "picture height", "N", "9000" });
    parser.addOption({ "rounds", "rounds of each read", "N", "2" });
    parser.addOption({ "child", "one read in this process (ours or peer)", "how" });
    parser.addPositionalArgument("file", "the picture, with --child");
    parser.process(app);
    if (parser.isSet("child"))
        return RunChild(parser.value("child"), parser.positionalArguments().value(0));

    const QSize size(parser.value("width").toInt(), parser.value("height").toInt());
    const int rounds = qMax(1, parser.value("rounds").toInt());
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    std::printf("%d x %d pixels shown fitted in 600 x 400; best of %d rounds\n", size.width(),
        size.height(), rounds);
    for (const Kind& kind : kKinds) {
        const QString path = dir.filePath(QStringLiteral("picture.png"));
        if (!WritePicture(path, kind, size)) {
            std::printf("%s: could not be written\n", kind.name);
            return 1;
        }
        Figures best[2];
        for (int r = 0; r < rounds; ++r) {
            int i = 0;
            for (const char* how : { "ours", "peer" }) {
                const Figures f = Measure(QString::fromLatin1(how), path);
                Figures& b = best[i++];
                if (f.ok && (b.ms < 0 || f.ms < b.ms))
                    b = f;
            }
        }
        std::printf("%-15s viewer: %5lld MB peak %6lld ms, longest stall %5lld ms | toolkit "
                    "read: %5lld MB peak %6lld ms",
            kind.name, best[0].peakMB, best[0].ms, best[0].stallMs, best[1].peakMB, best[1].ms);
        if (best[0].ok && best[1].ok)
            std::printf(" | ratio ours/peer: memory %.2f time %.2f\n",
                double(best[0].peakMB) / double(best[1].peakMB),
                double(best[0].ms) / double(qMax<qint64>(1, best[1].ms)));
        else
            std::printf(" | %s\n", best[0].ok ? "the toolkit's read failed" : "ours failed");
        QFile::remove(path);
    }
    return 0;
}
