// A local panel lists a folder of 10^3 to 10^6 files: how long until the
// first rows are shown, until every row is in (the listing-done event with
// the whole count), and the longest time the event loop stood still
// meanwhile, beside `ls -l` of the same folder in the same run.
// Usage: bench_large_folder [--sizes 1000,10000,100000,1000000] [--rounds N]
//                           [--limit S] [--root DIR]
// Each listing runs in a child process of its own, stopped after S seconds
// (300 by default). The folders are made in a temp folder, or below DIR
// where they are kept for the next run.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

#include "bench/large_lists/LargeListTools.h"
#include "panel/fPanel.h"
#include "platform/shell/PTxShList.h"
#include "tests/support/StallWatchdog.h"
#include "tests/support/TestEnvironment.h"

using namespace largelists;

namespace {

constexpr double kTargetMs = 100;

// Notes the first paint of the list that shows rows; the time is taken once
// that paint is over (the next turn of the event loop).
class FirstRowsPaint : public QObject {
public:
    FirstRowsPaint(QAbstractItemView* view, const QElapsedTimer* clock)
        : m_view(view)
        , m_clock(clock)
    {
        view->viewport()->installEventFilter(this);
    }
    double ms = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && m_clock->isValid()
            && m_view->model()->rowCount() > 0) {
            m_seen = true;
            QTimer::singleShot(0, this, [this] { ms = double(m_clock->nsecsElapsed()) / 1e6; });
        }
        return false;
    }

private:
    QAbstractItemView* m_view;
    const QElapsedTimer* m_clock;
    bool m_seen = false;
};

int runChild(const QString& folder, int count, const QString& empty, int limitS)
{
    ShownPanel shown;
    PTxShList* list = shown.panel->PTxShList1;
    if (!ListAndWait(shown.panel, empty, 0, 10000))
        return 1;
    auto* view = list->findChild<QTreeView*>();
    QElapsedTimer clock;
    FirstRowsPaint first(view, &clock);
    double allMs = -1;
    QObject::connect(list, &PTxShList::OnListingDone, list, [&] {
        if (allMs < 0 && list->Items().Count() == count)
            allMs = double(clock.nsecsElapsed()) / 1e6;
    });
    StallWatchdog stalls(limitS * 1000);
    bool ok = true;
    QTimer::singleShot(0, list, [&] {
        clock.start();
        ok = list->Folder()->setPathName(folder);
        if (allMs < 0 && list->Items().Count() == count)
            allMs = double(clock.nsecsElapsed()) / 1e6; // a listing done in the one call
    });
    QElapsedTimer wall;
    wall.start();
    while (ok && (allMs < 0 || first.ms < 0) && wall.elapsed() < qint64(limitS) * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // A last beat of the watchdog after the end.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    std::printf("RESULT first=%.1f all=%.1f stall=%lld count=%d\n", first.ms, allMs,
        static_cast<long long>(stalls.longestMs()), list->Items().Count());
    std::fflush(stdout);
    return ok && allMs >= 0 ? 0 : 1;
}

const char* met(bool yes)
{
    return yes ? "met" : "NOT met";
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const TestEnvironment env;
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int limitS = Option(args, "--limit", 300);
    if (args.size() >= 6 && args.at(1) == QLatin1String("--child"))
        return runChild(args.at(2), args.at(3).toInt(), args.at(4), args.at(5).toInt());

    const int rounds = Option(args, "--rounds", 3);
    QTemporaryDir tmp;
    const QString root = Root(args, tmp.path());
    const QString empty = MakeFolder(root, 0);
    std::printf("local list of a large folder, %d rounds (best counts); %s\n", rounds,
        qPrintable(LoadLine()));
    bool allMet = true;
    for (const int count : Sizes(args)) {
        QElapsedTimer made;
        made.start();
        const QString folder = MakeFolder(root, count);
        std::printf("%d files (folder ready in %.1f s)\n", count, double(made.elapsed()) / 1000);
        std::fflush(stdout);
        LsMs(folder); // both sides read from the cache
        QList<double> firsts, alls, stalls, lss;
        bool timedOut = false;
        for (int r = 0; r < rounds && !timedOut; ++r) {
            const QString result
                = RunChild({ QStringLiteral("--child"), folder, QString::number(count), empty,
                               QString::number(limitS) },
                    limitS + 30, &timedOut);
            firsts << Field(result, QStringLiteral("first"));
            alls << Field(result, QStringLiteral("all"));
            stalls << Field(result, QStringLiteral("stall"));
            lss << LsMs(folder);
        }
        if (timedOut) {
            std::printf("  not done within %d s\n", limitS);
            allMet = false;
            continue;
        }
        const double first = Best(firsts), all = Best(alls), stall = Best(stalls), ls = Best(lss);
        double worstStall = 0;
        for (double s : stalls)
            worstStall = std::max(worstStall, s);
        std::printf("  first rows %.1f ms, all rows %.1f ms, longest stall %.0f ms (worst round "
                    "%.0f) | ls -l %.1f ms | ratio all rows / ls -l %.2f\n",
            first, all, stall, worstStall, ls, ls > 0 ? all / ls : 0.0);
        std::printf("  first rows under %.0f ms: %s; no stall of %.0f ms: %s\n", kTargetMs,
            met(first >= 0 && first < kTargetMs), kTargetMs, met(stall >= 0 && stall < kTargetMs));
        std::fflush(stdout);
        allMet = allMet && first >= 0 && first < kTargetMs && stall >= 0 && stall < kTargetMs;
    }
    std::printf("%s\n", qPrintable(LoadLine()));
    return allMet ? 0 : 2;
}
