// The folder-size fill of a panel over a generated tree, against `du -sb` of
// the same tree in the same run. Usage:
//   bench_folder_sizes [folders] [files per folder] [rounds] [tree]
// The tree (default: generated in a temp folder) holds `folders` top
// folders, each with nested sub-folders and files of varied sizes. Every
// round lists the tree's top folder in a panel with Directory Size Read on
// (listing and fill) and runs `du -sb` on it; both warm the cache first. The
// best of the rounds counts on each side.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "panel/FolderSizeReader.h"
#include "panel/FolderSizes.h"
#include "panel/fPanel.h"
#include "platform/shell/PTxShList.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/support/TestEnvironment.h"

namespace {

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
    QString root = argc > 4 ? QString::fromLocal8Bit(argv[4]) : tmp.path() + "/tree";
    if (argc <= 4) {
        ::mkdir(QFile::encodeName(root).constData(), 0755);
        makeTree(root, folders, files);
    }

    RecordingPanelHost host;
    host.dirSizeRead = true;
    host.panelCount = 2;
    QWidget window;
    auto* panel = new fPanel(&host, &window);
    panel->setTag("1");
    panel->setbFtp(false);

    // Warm the cache for both sides.
    duMs(root, nullptr);
    FolderSizeBytes(root);

    double best = 1e300;
    double bestDu = 1e300;
    QByteArray duLine;
    for (int r = 0; r < rounds; ++r) {
        ResetFolderSizeCaches();
        panel->PTxShList1->Folder()->setPathName(tmp.path());
        QElapsedTimer t;
        t.start();
        // The listing-done handler runs the fill before the navigation returns.
        host.scans = 0;
        panel->PTxShList1->Folder()->setPathName(root);
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
        bestDu = std::min(bestDu, duMs(root, &duLine));
    }
    const std::optional<qint64> bytes = FolderSizeBytes(root);
    std::printf("folder sizes: %d folders of %d files, %s\n", folders, files,
        qPrintable(QString::number(gFolderSizeCache.size()) + " folders read"));
    std::printf(
        "fill (listing and sizes) %.1f ms; du -sb %.1f ms; ratio %.2f (target 1.2 at most)\n", best,
        bestDu, bestDu > 0 ? best / bestDu : 0.0);
    std::printf("walk %lld bytes of files; du -sb %s (du also counts the folders themselves)\n",
        static_cast<long long>(bytes.value_or(-1)), duLine.constData());
    panel->Form_Unload();
    return 0;
}
