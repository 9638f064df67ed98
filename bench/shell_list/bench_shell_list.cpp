// Lists a generated folder of 100,000 files through the shell list and its
// model, and prints the time beside `ls -f | wc -l` on the same folder in the
// same run. Then moves 20,000 files to the trash from a shown list (select
// all, Delete, Yes) and prints the time beside `gio trash` of as many files in
// the same run, each side with a trash of its own, and the longest time the
// event loop stood still meanwhile.
// Usage: bench_shell_list [file count] [files to trash]
#include "platform/shell/PTxShList.h"
#include "tests/support/RecordingPrompts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void makeFiles(const QString& dir, int count)
{
    ::mkdir(QFile::encodeName(dir).constData(), 0755);
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QFile::encodeName(dir) + "/trash" + QByteArray::number(i) + ".txt";
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

int entries(const QString& dir)
{
    return int(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size());
}

struct TrashRun {
    double ms = 0;
    double longestStallMs = 0;
    bool ok = false;
};

// Select all, Delete, Yes: until the rows are gone and the handler is done.
TrashRun trashInList(const QString& dir, const QString& dataHome, int count)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    PTxShList list;
    list.resize(800, 600);
    list.show();
    TrashRun run;
    if (!list.Folder()->setPathName(dir) || list.Items().Count() != count)
        return run;
    QList<PTxShListItem> all;
    for (int i = 0; i < list.Items().Count(); ++i)
        all << list.Items().Item(i);
    list.SetItemsSelected(all, true);
    QCoreApplication::processEvents();
    auto prompts = std::make_unique<RecordingPrompts>();
    prompts->buttonAnswers << QMessageBox::Yes;
    Prompts::set(std::move(prompts));
    QElapsedTimer sinceTick;
    qint64 longestNs = 0;
    QTimer watchdog;
    QElapsedTimer t;
    QObject::connect(&watchdog, &QTimer::timeout, &list, [&] {
        longestNs = std::max(longestNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    t.start();
    sinceTick.start();
    watchdog.start(1);
    const bool done = list.DoCommandForAllSelected(QStringLiteral("Delete"));
    longestNs = std::max(longestNs, sinceTick.nsecsElapsed());
    run.ms = double(t.nsecsElapsed()) / 1e6;
    watchdog.stop();
    Prompts::set(nullptr);
    run.longestStallMs = double(longestNs) / 1e6;
    run.ok = done && list.Items().Count() == 0 && entries(dir) == 0
        && entries(dataHome + QStringLiteral("/Trash/files")) == count
        && entries(dataHome + QStringLiteral("/Trash/info")) == count;
    return run;
}

// `gio trash` with every file as an argument, a few thousand a process.
TrashRun trashWithGio(const QString& dir, const QString& dataHome, int count)
{
    TrashRun run;
    QStringList files;
    for (const QString& n : QDir(dir).entryList(QDir::Files))
        files << dir + QLatin1Char('/') + n;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("GIO_USE_VFS"), QStringLiteral("local"));
    QElapsedTimer t;
    t.start();
    bool ok = true;
    for (qsizetype i = 0; i < files.size(); i += 4000) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(
            QStringLiteral("gio"), QStringList { QStringLiteral("trash") } + files.mid(i, 4000));
        ok = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0
            && ok;
    }
    run.ms = double(t.nsecsElapsed()) / 1e6;
    run.ok = ok && entries(dir) == 0 && entries(dataHome + QStringLiteral("/Trash/files")) == count;
    return run;
}

double timeLs(const QString& dir)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    // The folder goes in as an argument, never into the command text.
    p.start(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("ls -f -- \"$1\" | wc -l"), QStringLiteral("sh"),
            dir });
    p.waitForFinished(-1);
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/many");
    ::mkdir(QFile::encodeName(dir).constData(), 0755);
    static const char* const exts[] = { "txt", "jpg", "cpp", "pdf", "mp3", "h", "png", "doc" };
    for (int i = 0; i < count; ++i) {
        const QByteArray name
            = QFile::encodeName(dir) + "/file" + QByteArray::number(i) + '.' + exts[i % 8];
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) {
            if (i % 3 == 0 && ::write(fd, "x", 1) < 0)
                std::perror("write");
            ::close(fd);
        }
    }
    // Warm the cache for both sides.
    timeLs(dir);

    PTxShList list;
    list.resize(800, 600);
    QElapsedTimer t;
    double listMs = 0;
    bool done = false;
    const auto first = QObject::connect(&list, &PTxShList::OnListingDone, &list, [&] {
        listMs = double(t.nsecsElapsed()) / 1e6;
        done = true;
    });
    t.start();
    const bool ok = list.Folder()->setPathName(dir);
    const int items = list.Items().Count();
    QObject::disconnect(first);
    t.restart();
    list.SortByColumn(2, true); // by type: every type is looked up once per extension
    const double sortTypeMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    list.Refresh();
    const double refreshMs = double(t.nsecsElapsed()) / 1e6;
    const double lsMs = timeLs(dir);

    std::printf(
        "shell list: %d files listed (%s) in %.1f ms; ls -f | wc -l in %.1f ms; ratio %.2f\n",
        items, ok && done ? "ok" : "FAILED", listMs, lsMs, lsMs > 0 ? listMs / lsMs : 0.0);
    std::printf("sort by type %.1f ms, refresh %.1f ms (ratio %.2f to ls)\n", sortTypeMs, refreshMs,
        lsMs > 0 ? refreshMs / lsMs : 0.0);
    std::printf("%s: under one second: %s\n", "listing", listMs < 1000.0 ? "yes" : "NO");

    const int trashCount = argc > 2 ? std::max(1, atoi(argv[2])) : 20000;
    const QString ours = tmp.path() + QStringLiteral("/ours");
    const QString theirs = tmp.path() + QStringLiteral("/theirs");
    makeFiles(ours, trashCount);
    makeFiles(theirs, trashCount);
    const TrashRun corvane
        = trashInList(ours, tmp.path() + QStringLiteral("/ours-data"), trashCount);
    bool gioFound = !QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty();
    const TrashRun gio = gioFound
        ? trashWithGio(theirs, tmp.path() + QStringLiteral("/theirs-data"), trashCount)
        : TrashRun {};
    std::printf("trash: %d files from the list (%s) in %.1f ms; ", trashCount,
        corvane.ok ? "ok" : "FAILED", corvane.ms);
    if (gioFound)
        std::printf("gio trash (%s) in %.1f ms; ratio %.2f (target at most 1.5)\n",
            gio.ok ? "ok" : "FAILED", gio.ms, gio.ms > 0 ? corvane.ms / gio.ms : 0.0);
    else
        std::printf("gio not found (Debian libglib2.0-bin): no peer\n");
    std::printf(
        "trash: longest event-loop stall %.1f ms (target under 100)\n", corvane.longestStallMs);
    return ok && items == count && corvane.ok && (!gioFound || gio.ok) ? 0 : 1;
}
