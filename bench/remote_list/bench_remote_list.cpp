// Fills an FTP panel's remote list from a listing cache file of many entries
// (folders among them) and, in the same run, a local panel's list from a
// folder of the same names, and prints both times and their ratio; then the
// same entries as live ones, one event each, against the cache fill. Usage:
//   bench_remote_list [entries] [rounds] [large]
// Every folder of the listing becomes a node of the remote tree as well; the
// tree is emptied before each round, as a new connection empties it. The
// best of the rounds counts on each side. Then a cache of `large` entries
// (1,000,000 by default; 0 leaves it out) fills the list in slices, against
// the same fill in one call: the time to the first rows shown, to all rows
// shown and the longest event-loop stall of each.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/ftp_download/FtpBenchTools.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpPanelForm.h"
#include "ftppanel/FtpViewItems.h"
#include "ftppanel/RemoteListModel.h"
#include "ftppanel/RemoteTreeModel.h"
#include "panel/fPanel.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/propertybag/ListingCacheName.h"
#include "platform/propertybag/ListingEntry.h"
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

// Entry i: name, attributes, size and date.
ListingEntry entryOf(int i)
{
    const bool folder = isFolder(i);
    return { QString::fromUtf8(entryName(i)),
        folder ? QStringLiteral("drwxr-xr-x") : QStringLiteral("-rw-r--r--"),
        QString::number(folder ? 4096 : qint64(i) * 104729 % 3000000000LL),
        QStringLiteral("2024/0") + QString::number(1 + i % 9) + QStringLiteral("/1")
            + QString::number(i % 10) + QStringLiteral(" 10:") + QString::number(10 + i % 50)
            + QStringLiteral(":00") };
}

void writeCache(const QString& path, int entries)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QByteArray out;
    for (int i = 0; i < entries; ++i)
        out += ListingCacheLine(entryOf(i)) + "\r\n";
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

// The stall the issue allows, and the time to the first rows.
constexpr double kLargeTargetMs = 100;

struct FillFigures {
    double firstMs = 1e300; // the first rows painted
    double totalMs = 1e300; // every row in the list, laid out and painted
    ftpbench::Stall stall; // the longest gap between two ticks of a 1 ms timer
    int rows = 0;
};

// One fill of the panel's list from the cache file `text` names, measured
// from inside the event loop; the list is shown in `view`.
FillFigures measureFill(
    QApplication& app, FtpPanel& ftp, QTreeView& view, const QString& text, int expected)
{
    ftp.remoteTree().clear();
    ftp.remoteList().clear();
    app.processEvents();
    FillFigures f;
    QElapsedTimer clock;
    double last = 0;
    qint64 lastWait = 0;
    bool done = false;
    const RemoteListModel& list = ftp.remoteList();
    // Lays out and paints what the view shows now, as the next frame would.
    const auto paint = [&](int row) {
        view.visualRect(list.index(row, 0));
        view.viewport()->repaint();
    };
    const auto look = [&] {
        if (f.firstMs > 1e299 && list.rowCount() > 0) {
            paint(0);
            f.firstMs = double(clock.nsecsElapsed()) / 1e6;
        }
        if (!done && !ftp.CacheFillRunning() && list.rowCount() == expected) {
            paint(0);
            f.totalMs = double(clock.nsecsElapsed()) / 1e6;
            done = true;
        }
    };
    const auto tick = [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        const qint64 wait = ftpbench::ThreadCpuWaitNs();
        const double gap = now - last;
        f.stall.add({ gap, gap - double(wait - lastWait) / 1e6, QString() });
        last = now;
        lastWait = wait;
        look();
    };
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, tick);
    QTimer::singleShot(0, [&] {
        clock.start();
        lastWait = ftpbench::ThreadCpuWaitNs();
        probe.start();
        QString listing = text;
        ftp.FillRemoteListing(listing, true);
        look();
    });
    QElapsedTimer limit;
    limit.start();
    while (!done && limit.elapsed() < 120000)
        app.processEvents(QEventLoop::AllEvents, 50);
    // The ticks after the last rows: a layout or paint still to come counts,
    // and so does the stretch from the last tick (a fill in one call has none).
    const double end = double(clock.nsecsElapsed()) / 1e6 + 50;
    while (double(clock.nsecsElapsed()) / 1e6 < end)
        app.processEvents(QEventLoop::AllEvents, 10);
    probe.stop();
    tick();
    f.rows = list.rowCount();
    return f;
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
    const int large = argc > 3 ? std::max(0, atoi(argv[3])) : 1000000;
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
        liveEntries.append(ListEntryEventText(QStringLiteral("/"), entryOf(i)));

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
        QString text = ListDoneEventText(QStringLiteral("/"), cacheName);
        ftp->FillRemoteListing(text, true);
        while (ftp->CacheFillRunning()) // a fill longer than its first slice
            app.processEvents();
        const double remoteMs = double(t.nsecsElapsed()) / 1e6;
        rows = ftp->remoteList().rowCount();
        nodes = ftp->remoteTree().nodeCount();

        local->PTxShList1->Folder()->setPathName(elsewhere);
        t.restart();
        local->PTxShList1->Folder()->setPathName(folder);
        // A long folder comes in slices after the call: wait for its last.
        while (local->PTxShList1->Items().Count() < entries && t.elapsed() < 60000)
            app.processEvents();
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
    bool whole = rows == entries && localItems == entries && liveRows == entries;
    if (large > 0) {
        // The large listing, in a folder of its own.
        const QString bigName = ListingCacheName(QStringLiteral("Bench"), QStringLiteral("/big"));
        writeCache(WorkingFolderPath(WorkingFolder::FtpCache) + QLatin1Char('/') + bigName, large);
        const QString bigText = ListDoneEventText(QStringLiteral("/big"), bigName);
        // The panel half of the window, its lists laid out as shown.
        remote->setGeometry(600, 0, 600, 800);
        remote->Form_Resize();
        ftp->fraFTP_Resize(0);
        QTreeView& view = *remote->lvArray[0];
        FillFigures oneCall, sliced;
        const auto keep = [](FillFigures& best, const FillFigures& f) {
            best.firstMs = std::min(best.firstMs, f.firstMs);
            best.totalMs = std::min(best.totalMs, f.totalMs);
            best.stall.add(f.stall); // the longest of the rounds
            best.rows = f.rows;
        };
        // The fill in one call (as every fill was before) once: it holds
        // the window for its whole length, tens of seconds when shown.
        const int largeRounds = std::min(rounds, 3);
        for (int r = 0; r < largeRounds; ++r) {
            if (r == 0) {
                FtpPanel::SetCacheFillSlice(0);
                keep(oneCall, measureFill(app, *ftp, view, bigText, large));
            }
            FtpPanel::SetCacheFillSlice(FtpPanel::kCacheFillSliceMs);
            keep(sliced, measureFill(app, *ftp, view, bigText, large));
        }
        const auto say = [](const char* what, const FillFigures& f) {
            std::printf("remote list of %d rows %s: first rows %.1f ms, all rows %.1f ms, longest "
                        "stall %.1f ms (%.1f ms of its own, the rest waiting for a CPU)\n",
                f.rows, what, f.firstMs, f.totalMs, f.stall.ms, f.stall.ownMs);
        };
        say("in one call", oneCall);
        say("in slices", sliced);
        std::printf("ratio all rows slices/one call %.2f (target at most 1.00): %s\n",
            sliced.totalMs / oneCall.totalMs, sliced.totalMs <= oneCall.totalMs ? "yes" : "NO");
        std::printf("first rows within %.0f ms: %s; longest stall under %.0f ms: %s\n",
            kLargeTargetMs, sliced.firstMs < kLargeTargetMs ? "yes" : "NO", kLargeTargetMs,
            sliced.stall.ownMs < kLargeTargetMs ? "yes" : "NO");
        whole = whole && oneCall.rows == large && sliced.rows == large;
    }
    return whole ? 0 : 1;
}
