// Fills an FTP panel's remote list from a listing cache file of many entries
// (folders among them) and, in the same run, a local panel's list from a
// folder of the same names, and prints both times and their ratio; then the
// same entries as live ones, one event each, against the cache fill. Usage:
//   bench_remote_list [entries] [rounds]
// Every folder of the listing becomes a node of the remote tree as well; the
// tree is emptied before each round, as a new connection empties it. The
// best of the rounds counts on each side.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpPanelForm.h"
#include "ftppanel/FtpViewItems.h"
#include "ftppanel/RemoteListModel.h"
#include "ftppanel/RemoteTreeModel.h"
#include "panel/fPanel.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/propertybag/ListingCacheName.h"
#include "platform/shell/PTxShList.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/support/TestEnvironment.h"

namespace {

const char* const kExtensions[]
    = { "txt", "jpg", "cpp", "pdf", "mp3", "h", "png", "doc", "tar.gz" };

// Entry i: one in ten a folder, the rest files of varied types and sizes.
bool isFolder(int i)
{
    return i % 10 == 3;
}

QByteArray entryName(int i)
{
    if (isFolder(i))
        return "folder " + QByteArray::number(i);
    return "File_" + QByteArray::number(i * 7919 % 100000) + '_' + QByteArray::number(i) + '.'
        + kExtensions[i % 9];
}

// Entry i as the cache and the engine's live entries give it: name,
// attributes, size and date, tab-separated.
QByteArray entryFields(int i)
{
    const bool folder = isFolder(i);
    return entryName(i) + '\t' + (folder ? "drwxr-xr-x" : "-rw-r--r--") + '\t'
        + QByteArray::number(folder ? 4096 : qint64(i) * 104729 % 3000000000LL) + '\t' + "2024/0"
        + QByteArray::number(1 + i % 9) + "/1" + QByteArray::number(i % 10)
        + " 10:" + QByteArray::number(10 + i % 50) + ":00";
}

void writeCache(const QString& path, int entries)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QByteArray out;
    for (int i = 0; i < entries; ++i)
        out += entryFields(i) + "\r\n";
    f.write(out);
}

void makeFolder(const QString& dir, int entries)
{
    ::mkdir(QFile::encodeName(dir).constData(), 0755);
    for (int i = 0; i < entries; ++i) {
        const QByteArray path = QFile::encodeName(dir) + '/' + entryName(i);
        if (isFolder(i)) {
            ::mkdir(path.constData(), 0755);
        } else {
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and working folders of the run stay in its temp folder.
    const TestEnvironment tmp;
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::max(10, atoi(argv[1])) : 20000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    InstallFtpPanelForm();

    RecordingPanelHost host;
    host.panelCount = 2;
    for (int k = 0; k < 9; ++k)
        host.extensionIcons.insert(QString::fromLatin1(kExtensions[k]).section('.', -1), 100 + k);
    QWidget window;
    window.resize(1200, 800);
    auto* local = new fPanel(&host, &window);
    local->setTag("1");
    local->setbFtp(false);
    auto* remote = new fPanel(&host, &window);
    remote->setTag("2");
    remote->setbFtp(true);
    FtpPanel* ftp = FtpPanel::Of(*remote);
    if (!ftp) {
        std::fprintf(stderr, "no FTP form\n");
        return 1;
    }

    // The root's cache file of the site the panel's tree names.
    const QString cacheName = ListingCacheName(QStringLiteral("Bench"), QStringLiteral("/"));
    writeCache(WorkingFolderPath(WorkingFolder::FtpCache) + QLatin1Char('/') + cacheName, entries);
    const QString folder = tmp.path() + QStringLiteral("/many");
    makeFolder(folder, entries);
    const QString elsewhere = tmp.path() + QStringLiteral("/empty");
    QDir().mkpath(elsewhere);

    ftp->sSitePrefix = QStringLiteral("Bench");
    SetControlTag(remote->tvFTP, QStringLiteral("Ftp Settings\\Bench"));
    ftp->ShowRemoteView();
    remote->bConnected = true;
    window.show();

    // The same entries as live ones, as a `LIST -a` brings them one event each.
    QStringList liveEntries;
    for (int i = 0; i < entries; ++i)
        liveEntries.append(QStringLiteral("/\t") + QString::fromUtf8(entryFields(i)));

    double bestRemote = 1e300;
    double bestLocal = 1e300;
    double bestLive = 1e300;
    int liveRows = 0;
    int rows = 0;
    int nodes = 0;
    int localItems = 0;
    // Round 0 warms both sides and is not counted.
    for (int r = 0; r <= rounds; ++r) {
        ftp->remoteTree().clear();
        ftp->remoteList().clear();
        QElapsedTimer t;
        t.start();
        QString text = QStringLiteral("/\t") + cacheName;
        ftp->FillRemoteListing(text, true);
        const double remoteMs = double(t.nsecsElapsed()) / 1e6;
        rows = ftp->remoteList().rowCount();
        nodes = ftp->remoteTree().nodeCount();

        local->PTxShList1->Folder()->setPathName(elsewhere);
        t.restart();
        local->PTxShList1->Folder()->setPathName(folder);
        const double localMs = double(t.nsecsElapsed()) / 1e6;
        localItems = local->PTxShList1->Items().Count();

        ftp->remoteTree().clear();
        ftp->remoteList().clear();
        t.restart();
        for (const QString& entry : liveEntries) {
            QString live = entry;
            ftp->FillRemoteListing(live, false);
        }
        const double liveMs = double(t.nsecsElapsed()) / 1e6;
        liveRows = ftp->remoteList().rowCount();
        if (r > 0) {
            bestRemote = std::min(bestRemote, remoteMs);
            bestLocal = std::min(bestLocal, localMs);
            bestLive = std::min(bestLive, liveMs);
        }
        app.processEvents();
    }
    std::printf("remote list: %d entries (%d rows, %d tree nodes) from the cache in %.1f ms\n",
        entries, rows, nodes, bestRemote);
    std::printf("local list: %d entries listed in %.1f ms\n", localItems, bestLocal);
    std::printf("ratio remote/local %.2f (target at most 2.00): %s\n", bestRemote / bestLocal,
        bestRemote <= 2 * bestLocal ? "yes" : "NO");
    std::printf(
        "live list: %d entries (%d rows) one event each in %.1f ms\n", entries, liveRows, bestLive);
    std::printf("ratio live/cache %.2f (target at most 1.50): %s\n", bestLive / bestRemote,
        bestLive <= 1.5 * bestRemote ? "yes" : "NO");
    return rows == entries && localItems == entries && liveRows == entries ? 0 : 1;
}
