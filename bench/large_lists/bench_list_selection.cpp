// Edit > Select All and Invert Selection in a local panel of 10^3 to 10^6
// files, each followed by one paint of the details header, beside the list's
// own Ctrl+A (one call of the view) in the same run; and the longest time the
// event loop stood still around each command. View > Refresh with all rows
// selected is measured until the selection is whole again.
// Usage: bench_list_selection [--sizes 1000,10000,100000,1000000] [--rounds N]
//                             [--limit S] [--root DIR]
//                             [--commands ctrl-a,select-all,invert,refresh]
// Each command runs in a child process of its own, stopped after S seconds
// (300 by default); the folders are made as bench_large_folder makes them.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <functional>

#include "bench/large_lists/LargeListTools.h"
#include "panel/fPanel.h"
#include "platform/shell/PTxShList.h"
#include "tests/support/StallWatchdog.h"
#include "tests/support/TestEnvironment.h"

using namespace largelists;

namespace {

// A stall must stay strictly below this to pass, so one of exactly 100 ms does not.
constexpr double kTargetMs = 100;

// Adds up the heights of the selection's ranges instead of asking for one index per row, so the
// count stays cheap at 10^6 rows: a single range from row 0 to 999999 gives 1000000 in one step.
// It relies on ranges that span whole rows, since two ranges over different columns of one row
// would count it twice.
int selectedRows(QTreeView* view)
{
    int rows = 0;
    for (const QItemSelectionRange& r : view->selectionModel()->selection())
        rows += r.bottom() - r.top() + 1;
    return rows;
}

// Runs `command` from the event loop, then paints the header once; prints
// its time, the paint's and the longest stall as "<name>=ms <name>Paint=ms
// <name>Stall=ms <name>Rows=n".
void measure(
    const char* name, QTreeView* view, const std::function<void()>& command, QString* result)
{
    StallWatchdog stalls(3600 * 1000);
    // Negative means the command has not run yet; the wait below ends only once the timer's lambda
    // has stored a time. That also keeps the locals the lambda captures by reference alive while
    // it runs.
    double ms = -1;
    QTimer::singleShot(0, view, [&] {
        QElapsedTimer t;
        t.start();
        command();
        ms = double(t.nsecsElapsed()) / 1e6;
    });
    while (ms < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // Rendering into a pixmap draws the header at once, within the timed stretch, where an
    // update() would only queue a paint for later.
    QWidget* header = view->header()->viewport();
    QPixmap canvas(header->size());
    QElapsedTimer t;
    t.start();
    header->render(&canvas);
    const double paintMs = double(t.nsecsElapsed()) / 1e6;
    // Gives the watchdog a last beat and lets work the command put off run before the figures are
    // read. The stall reported is never less than the call or the paint: with a call of 250 ms, a
    // paint of 3 ms and 180 ms seen by the watchdog, it is 250.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    *result
        += QStringLiteral(" %1=%2 %1Paint=%3 %1Stall=%4 %1Rows=%5")
               .arg(QLatin1String(name))
               .arg(ms, 0, 'f', 1)
               .arg(paintMs, 0, 'f', 1)
               .arg(std::max<double>(double(stalls.longestMs()), std::max(ms, paintMs)), 0, 'f', 0)
               .arg(selectedRows(view));
}

// Refresh with every row selected, from the event loop: prints the call's
// time, the first paint after it, the time until the listing is done and
// every row is selected again, and the longest stall from the call on, as
// "refresh=ms refreshPaint=ms refreshWhole=ms refreshStall=ms refreshRows=n".
void measureRefresh(fPanel* panel, QTreeView* view, int count, QString* result)
{
    PTxShList* list = panel->PTxShList1;
    // Done before the watchdog exists, so the cost of this first selection is not counted as a
    // stall of the refresh.
    view->selectAll();
    StallWatchdog stalls(3600 * 1000);
    double ms = -1;
    // Started inside the timer just before the call, so the whole time includes the call itself
    // and the paint below as well as the wait for the rows.
    QElapsedTimer whole;
    QTimer::singleShot(0, view, [&] {
        whole.start();
        QElapsedTimer t;
        t.start();
        list->Refresh();
        ms = double(t.nsecsElapsed()) / 1e6;
    });
    while (ms < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QPixmap canvas(view->viewport()->size());
    QElapsedTimer t;
    t.start();
    view->viewport()->render(&canvas);
    const double paintMs = double(t.nsecsElapsed()) / 1e6;
    // Stays -1 when the selection is not whole in time; Best() then passes over this round.
    double wholeMs = -1;
    // Past this the selection is taken as never coming back whole.
    constexpr qint64 kWholeLimitMs = 120 * 1000;
    // The 120 s lie below the default limit of 300 s for the child, so a selection that stays
    // incomplete normally still yields a RESULT line with the other figures instead of a timeout.
    while (whole.elapsed() < kWholeLimitMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // All three must hold at once: a finished listing may still lack its selection, and a full
        // count may come before the listing is done. The ranges are summed last, only when the two
        // cheaper tests pass.
        if (!list->Listing() && list->Items().Count() == count && selectedRows(view) == count) {
            wholeMs = double(whole.nsecsElapsed()) / 1e6;
            break;
        }
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    *result
        += QStringLiteral(" refresh=%1 refreshPaint=%2 refreshWhole=%3 refreshStall=%4 "
                          "refreshRows=%5 refreshListing=%6 refreshCount=%7")
               .arg(ms, 0, 'f', 1)
               .arg(paintMs, 0, 'f', 1)
               .arg(wholeMs, 0, 'f', 1)
               .arg(std::max<double>(double(stalls.longestMs()), std::max(ms, paintMs)), 0, 'f', 0)
               .arg(selectedRows(view))
               .arg(list->Listing() ? 1 : 0)
               .arg(list->Items().Count());
}

// Measures one mode on a fresh panel. A listing that fails returns 1 without a RESULT line, which
// the parent reads as -1 for each figure.
int runChild(const QString& mode, const QString& folder, int count)
{
    ShownPanel shown;
    fPanel* panel = shown.panel;
    // The parent's limit covers this listing too, and at its default it strikes long before this
    // hour is up.
    if (!ListAndWait(panel, folder, count, 3600 * 1000))
        return 1;
    auto* view = panel->PTxShList1->findChild<QTreeView*>();
    QString result;
    if (mode == QLatin1String("ctrl-a")) {
        measure(
            "ctrlA", view, [view] { view->selectAll(); }, &result);
    } else if (mode == QLatin1String("select-all")) {
        measure(
            "selectAll", view, [panel] { panel->SelectAll(); }, &result);
    } else if (mode == QLatin1String("refresh")) {
        measureRefresh(panel, view, count, &result);
    } else {
        // The order matters: starting from all rows selected, the first inversion has to clear
        // them and the second, starting from none, has to select them again. For 1000 files the
        // rows go 1000, 0, 1000.
        view->selectAll();
        measure(
            "invertToNone", view, [panel] { panel->InvertSelection(); }, &result);
        measure(
            "invertToAll", view, [panel] { panel->InvertSelection(); }, &result);
    }
    // No space after RESULT is needed here, because each piece appended to the result begins with
    // one; RunChild() looks for "RESULT " with it.
    std::printf("RESULT%s\n", qPrintable(result));
    std::fflush(stdout);
    return 0;
}

// One command's figures at one size, with one value per finished round in each list. Empty lists
// without a timeout mean the command was not asked for.
struct Figures {
    QList<double> ms, paint, stall, whole;
    int rows = -1;
    bool timedOut = false;
    void add(const QString& result, const QString& name)
    {
        ms << Field(result, name);
        paint << Field(result, name + QStringLiteral("Paint"));
        stall << Field(result, name + QStringLiteral("Stall"));
        // Only the refresh prints this key; the other commands store -1 here.
        whole << Field(result, name + QStringLiteral("Whole"));
        // Overwritten by each round, so the last one's count is checked; a missing value becomes
        // -1 and shows as WRONG.
        rows = int(Field(result, name + QStringLiteral("Rows")));
    }
};

void print(const char* label, const Figures& f, int wantRows, const Figures& peer, int limitS)
{
    // Comes first, since rounds finished before the timeout may have left values that would
    // otherwise be printed as a result.
    if (f.timedOut) {
        std::printf("  %-22s not done within %d s\n", label, limitS);
        return;
    }
    if (f.ms.isEmpty()) {
        std::printf("  %-22s not run\n", label);
        return;
    }
    // The ratio compares best with best: 50 ms against a peer's 20 ms gives 2.50. It reads 0.00
    // when the peer has no time, as when ctrl-a is left out of --commands.
    const double ms = Best(f.ms), peerMs = Best(peer.ms);
    std::printf("  %-22s %9.1f ms, paint %8.1f ms, longest stall %7.0f ms, %d rows "
                "selected (%s) | ratio to Ctrl+A %.2f\n",
        label, ms, Best(f.paint), Best(f.stall), f.rows, f.rows == wantRows ? "ok" : "WRONG",
        peerMs > 0 ? ms / peerMs : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const TestEnvironment env;
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Five arguments: the program, --child, the mode, the folder and the count. A child leaves
    // here, before it could make folders or start children itself.
    if (args.size() >= 5 && args.at(1) == QLatin1String("--child"))
        return runChild(args.at(2), args.at(3), args.at(4).toInt());
    const int limitS = Option(args, "--limit", 300);
    const int rounds = Option(args, "--rounds", 3);
    QStringList commands { "ctrl-a", "select-all", "invert", "refresh" };
    if (const qsizetype at = args.indexOf(QStringLiteral("--commands"));
        at >= 0 && at + 1 < args.size())
        commands = args.at(at + 1).split(QLatin1Char(','));
    // Without --root the folders lie in here and are deleted when main returns.
    QTemporaryDir tmp;
    const QString root = Root(args, tmp.path());
    std::printf("selection commands in a local panel, %d rounds (best counts); %s\n", rounds,
        qPrintable(LoadLine()));
    bool allMet = true;
    for (const int count : Sizes(args)) {
        const QString folder = MakeFolder(root, count);
        std::printf("%d files\n", count);
        std::fflush(stdout);
        Figures ctrlA, selectAll, toNone, toAll, refresh;
        // Runs one mode for all rounds, handing each result line to `take`. The first timeout ends
        // the mode, so a hanging command costs one limit and not one per round.
        const auto run = [&](const char* mode, const std::function<void(const QString&)>& take,
                             const std::function<void()>& timedOut) {
            if (!commands.contains(QLatin1String(mode)))
                return;
            for (int r = 0; r < rounds; ++r) {
                bool late = false;
                const QString result = RunChild({ QStringLiteral("--child"), QLatin1String(mode),
                                                    folder, QString::number(count) },
                    limitS, &late);
                if (late) {
                    timedOut();
                    return;
                }
                // A child that failed in time also arrives here, with an empty line: its figures
                // become -1, so it counts as run and, if no round succeeds, as not met.
                take(result);
            }
        };
        run(
            "ctrl-a", [&](const QString& r) { ctrlA.add(r, QStringLiteral("ctrlA")); },
            [&] { ctrlA.timedOut = true; });
        run(
            "select-all", [&](const QString& r) { selectAll.add(r, QStringLiteral("selectAll")); },
            [&] { selectAll.timedOut = true; });
        // One child measures both directions, so its line feeds two sets of figures and a timeout
        // marks both.
        run(
            "invert",
            [&](const QString& r) {
                toNone.add(r, QStringLiteral("invertToNone"));
                toAll.add(r, QStringLiteral("invertToAll"));
            },
            [&] { toNone.timedOut = toAll.timedOut = true; });
        run(
            "refresh", [&](const QString& r) { refresh.add(r, QStringLiteral("refresh")); },
            [&] { refresh.timedOut = true; });
        print("Ctrl+A (the peer)", ctrlA, count, ctrlA, limitS);
        print("Select All", selectAll, count, ctrlA, limitS);
        // The label names the state before the command: inverting a full selection must leave 0
        // rows, inverting an empty one all of them.
        print("Invert Selection (all)", toNone, 0, ctrlA, limitS);
        print("Invert Selection (none)", toAll, count, ctrlA, limitS);
        print("Refresh (all selected)", refresh, count, ctrlA, limitS);
        if (!refresh.timedOut && !refresh.ms.isEmpty())
            std::printf("  %-22s selection whole again after %.1f ms\n", "", Best(refresh.whole));
        // Ctrl+A is left out, being the yardstick and not under test.
        for (const Figures* f : { &selectAll, &toNone, &toAll, &refresh }) {
            if (f->ms.isEmpty() && !f->timedOut)
                continue;
            // The best round decides, so one disturbed by other load does not fail the target; the
            // test for at least 0 rejects the -1 of rounds that all failed.
            const bool met = !f->timedOut && Best(f->stall) >= 0 && Best(f->stall) < kTargetMs;
            allMet = allMet && met;
        }
        std::printf("  no stall of %.0f ms in Select All, Invert Selection and Refresh: %s\n",
            kTargetMs, allMet ? "met" : "NOT met");
        std::fflush(stdout);
    }
    std::printf("%s\n", qPrintable(LoadLine()));
    // 2 tells a missed target apart from the 1 a child returns when its listing fails.
    return allMet ? 0 : 2;
}
