// Lists a generated folder of 100,000 files through the shell list and its
// model, and prints the time beside `ls -f | wc -l` on the same folder in the
// same run. Usage: bench_shell_list [file count]
#include "platform/shell/PTxShList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    return ok && items == count ? 0 : 1;
}
