// The folder-size fill of a panel over a generated tree, against `du -sb` of
// the same tree in the same run, and the longest time the event loop stood
// still during the fill. Usage:
//   bench_folder_sizes [folders] [files per folder] [rounds] [tree] [large]
// The tree (default: generated in a temp folder) holds `folders` top
// folders, each with nested sub-folders and files of varied sizes. Every
// round lists the tree's top folder in a panel with Directory Size Read on
// (listing and fill) and runs `du -sb` on it; both warm the cache first. The
// best of the rounds counts on each side. Then the same over a large tree of
// `large` files (1,000,000 by default; 0 leaves it out) in four top folders,
// as `/` holds a few very large ones.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/ftp_download/FtpBenchTools.h"
#include "bench/ftp_download/StallWatch.h"
#include "panel/FolderSizeReader.h"
#include "panel/FolderSizes.h"
#include "panel/fPanel.h"
#include "platform/shell/PTxShList.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/support/TestEnvironment.h"

namespace {

// The stall the issue allows a walk on a quiet machine.
constexpr double kStallTargetMs = 50;
constexpr double kRatioTarget = 1.2;

void makeFile(const QByteArray& path, int bytes)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return;
    if (bytes > 0 && ::ftruncate(fd, bytes) != 0)
        std::perror("ftruncate");
    ::close(fd);
}

// Top folders, each two levels deep: files in every folder.
void makeTree(const QString& root, int folders, int files)
{
    ::mkdir(QFile::encodeName(root).constData(), 0755);
    for (int f = 0; f < folders; ++f) {
        const QByteArray top = QFile::encodeName(root) + "/folder" + QByteArray::number(f);
        ::mkdir(top.constData(), 0755);
        for (int s = 0; s < 4; ++s) {
            const QByteArray sub = top + "/sub" + QByteArray::number(s);
            ::mkdir(sub.constData(), 0755);
            const QByteArray deeper = sub + "/deeper";
            ::mkdir(deeper.constData(), 0755);
            for (int i = 0; i < files / 8; ++i) {
                makeFile(sub + "/f" + QByteArray::number(i), (i * 7919) % 200000);
                makeFile(deeper + "/g" + QByteArray::number(i), (i * 104729) % 50000);
            }
        }
        makeFile(top + "/top.bin", 4096 * f);
    }
}

double duMs(const QString& dir, QByteArray* out)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("du"), { QStringLiteral("-sb"), QStringLiteral("--"), dir });
    p.waitForFinished(-1);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (out)
        *out = p.readAllStandardOutput().trimmed();
    return ms;
}

struct Figures {
    double fillMs = 1e300;
    double duMs = 1e300;
    ftpbench::Stall stall;
    QByteArray duLine;
};

// The best of `rounds` on each side; the longest stall of all the fills.
Figures measure(fPanel* panel, const QString& away, const QString& root, int rounds)
{
    // Warm the cache for both sides.
    duMs(root, nullptr);
    FolderSizeBytes(root);
    Figures f;
    StallWatch watch;
    for (int r = 0; r < rounds; ++r) {
        ResetFolderSizeCaches();
        panel->PTxShList1->Folder()->setPathName(away);
        QElapsedTimer t;
        watch.start();
        t.start();
        // The listing-done handler runs the fill before the navigation returns.
        panel->PTxShList1->Folder()->setPathName(root);
        f.fillMs = std::min(f.fillMs, double(t.nsecsElapsed()) / 1e6);
        f.stall.add(watch.stop());
        f.duMs = std::min(f.duMs, duMs(root, &f.duLine));
    }
    return f;
}

void report(const char* what, const QString& root, const Figures& f)
{
    const std::optional<qint64> bytes = FolderSizeBytes(root);
    std::printf("%s: %s\n", what,
        qPrintable(QString::number(gFolderSizeCache.size()) + " folders listed and read"));
    const double ratio = f.duMs > 0 ? f.fillMs / f.duMs : 0.0;
    std::printf("  fill (listing and sizes) %.1f ms; du -sb %.1f ms; ratio %.2f (target %.1f at "
                "most: %s)\n",
        f.fillMs, f.duMs, ratio, kRatioTarget, ratio <= kRatioTarget ? "met" : "not met");
    std::printf("  longest event-loop stall during the fills: %.1f ms, %.1f ms of it the fill's "
                "own, the rest waiting for a CPU (target under %.0f ms: %s)\n",
        f.stall.ms, f.stall.ownMs, kStallTargetMs,
        f.stall.ownMs < kStallTargetMs ? "met" : "not met");
    std::printf("  walk %lld bytes of files; du -sb %s (du also counts the folders themselves)\n",
        static_cast<long long>(bytes.value_or(-1)), f.duLine.constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and working folders of the run stay in its temp folder.
    const TestEnvironment tmp;
    QApplication app(argc, argv);
    const int folders = argc > 1 ? std::max(1, atoi(argv[1])) : 40;
    const int files = argc > 2 ? std::max(8, atoi(argv[2])) : 2000;
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 5;
    const bool ownTree = argc > 4 && argv[4][0] != 0;
    QString root = ownTree ? QString::fromLocal8Bit(argv[4]) : tmp.path() + "/tree";
    const int large = argc > 5 ? std::max(0, atoi(argv[5])) : 1'000'000;
    if (!ownTree)
        makeTree(root, folders, files);

    RecordingPanelHost host;
    host.dirSizeRead = true;
    host.panelCount = 2;
    QWidget window;
    auto* panel = new fPanel(&host, &window);
    panel->setTag("1");
    panel->setbFtp(false);

    if (ownTree)
        std::printf("folder sizes: %s\n", qPrintable(root));
    else
        std::printf("folder sizes: %d folders of %d files\n", folders, files);
    report("tree", root, measure(panel, tmp.path(), root, rounds));

    if (large > 0) {
        const QString big = tmp.path() + "/large";
        QElapsedTimer made;
        made.start();
        makeTree(big, 4, large / 4);
        std::printf("large tree: 4 folders of %d files (made in %.1f s)\n", large / 4,
            double(made.elapsed()) / 1000);
        report("large tree", big, measure(panel, tmp.path(), big, std::min(rounds, 2)));
    }
    panel->Form_Unload();
    return 0;
}
