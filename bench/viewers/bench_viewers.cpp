// bench_viewers [--entries N] [--rounds N] [--text-bytes N] [--screenshots DIR]
//
// 1. Lists a ZIP archive of N entries (20,000) with the viewer's lister and
//    with Debian's `unzip -l`, best of the rounds each, and prints the ratio
//    (ours over unzip's; at most 1.0 is the aim). Both read the same file
//    from the page cache; unzip's time is its whole process.
// 2. Loads a text file of N bytes (2,000,000) into the text viewer and
//    prints the time until its first screen is painted (no peer).
// With --screenshots, the text view and an archive listing are also saved
// as PNG pictures in DIR (the ones in docs/).
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <cstdio>

#include "panel/viewers/ArchiveListers.h"
#include "panel/viewers/TextViewer.h"

namespace {

void put16(QByteArray& out, quint32 v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A valid archive of empty stored files, as any zip tool would write it.
QByteArray makeZip(int entries)
{
    QByteArray local;
    QByteArray central;
    const quint16 time = 14 * 2048 + 30 * 32 + 2;
    const quint16 date = (2024 - 1980) * 512 + 5 * 32 + 17;
    for (int i = 0; i < entries; ++i) {
        const QByteArray name = QStringLiteral("folder%1/document-%2.txt")
                                    .arg(i / 100, 3, 10, QLatin1Char('0'))
                                    .arg(i, 5, 10, QLatin1Char('0'))
                                    .toLatin1();
        const quint32 offset = quint32(local.size());
        local += "PK\x03\x04";
        put16(local, 10);
        put16(local, 0);
        put16(local, 0);
        put16(local, time);
        put16(local, date);
        put32(local, 0);
        put32(local, 0);
        put32(local, 0);
        put16(local, quint32(name.size()));
        put16(local, 0);
        local += name;

        central += "PK\x01\x02";
        put16(central, 0x031E);
        put16(central, 10);
        put16(central, 0);
        put16(central, 0);
        put16(central, time);
        put16(central, date);
        put32(central, 0);
        put32(central, 0);
        put32(central, 0);
        put16(central, quint32(name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0x81A40000u);
        put32(central, offset);
        central += name;
    }
    QByteArray out = local + central;
    out += "PK\x05\x06";
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(entries));
    put16(out, quint32(entries));
    put32(out, quint32(central.size()));
    put32(out, quint32(local.size()));
    put16(out, 0);
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The first time the box's visible area is painted after a load.
class PaintWatch : public QObject {
public:
    bool painted = false;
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
    if (!ok1 || !ok2 || !ok3 || entries < 1 || entries > 65535 || rounds < 1 || textBytes < 0) {
        std::fprintf(stderr, "bench_viewers: bad option value (entries 1..65535)\n");
        return 2;
    }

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
        const qint64 ns = t.nsecsElapsed();
        listed = int(l.text.count(QLatin1Char('\n'))) - 2;
        if (oursBest < 0 || ns < oursBest)
            oursBest = ns;
    }
    std::printf("zip lister: %d entries listed, best %.3f ms\n", listed, oursBest / 1e6);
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
    for (qint64 line = 0; text.size() < textBytes; ++line)
        text += QByteArray("2026-12-16 13:00:00 line ") + QByteArray::number(line)
            + " of the benchmark log, some words to fill it\n";
    text.truncate(textBytes);
    if (!writeFile(textPath, text)) {
        std::fprintf(stderr, "bench_viewers: cannot write the text file\n");
        return 1;
    }
    QWidget window;
    window.resize(1000, 700);
    auto* viewer = new TextViewer(&window);
    viewer->setGeometry(0, 0, 1000, 700);
    window.show();
    app.processEvents();
    qint64 loadBest = -1;
    for (int r = 0; r < rounds; ++r) {
        viewer->clear();
        app.processEvents();
        PaintWatch watch;
        viewer->rtbViewer->viewport()->installEventFilter(&watch);
        QElapsedTimer t;
        t.start();
        viewer->showTextFile(textPath, false);
        while (!watch.painted && t.elapsed() < 60000)
            app.processEvents();
        const qint64 ns = t.nsecsElapsed();
        viewer->rtbViewer->viewport()->removeEventFilter(&watch);
        if (loadBest < 0 || ns < loadBest)
            loadBest = ns;
    }
    std::printf("text viewer: %lld bytes to the first screen, best %.1f ms\n",
        static_cast<long long>(textBytes), loadBest / 1e6);

    const QString shots = cli.value("screenshots");
    if (!shots.isEmpty()) {
        window.resize(760, 420);
        viewer->setGeometry(0, 0, 760, 420);
        viewer->txtSrch->setText(QStringLiteral("line 12"));
        viewer->cmdSrch_Click(0);
        app.processEvents();
        viewer->grab().save(shots + QStringLiteral("/text-view.png"));
        viewer->txtSrch->clear();
        const ArchiveListing l = ListArchiveFile(zipPath, QStringLiteral("zip"));
        viewer->showListing(l.text);
        app.processEvents();
        viewer->grab().save(shots + QStringLiteral("/archive-listing.png"));
        std::printf("pictures saved in %s\n", qPrintable(shots));
    }
    return 0;
}
