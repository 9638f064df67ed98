/*
 * Helpers for measuring file lists of up to a million entries. MakeFolder() prepares a folder of a
 * known size, ShownPanel puts a real panel on screen, and ListAndWait() runs the event loop until
 * the panel's list holds that many items. A measurement can run in a child process, whose "RESULT
 * " line RunChild() returns and Field() takes apart. A figure that is missing is -1 throughout,
 * and Best() passes over it.
 */
#include "bench/large_lists/LargeListTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "panel/fPanel.h"
#include "platform/shell/PTxShList.h"
#include "tests/panel/RecordingPanelHost.h"

namespace largelists {

namespace {

// The argument after the option `name`; null when there is none.
QString ValueAfter(const QStringList& args, const QString& name)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

} // namespace

// The defaults apply only when the option or its argument is absent. Entries that are not positive
// numbers are dropped, so "100,x,0,5" gives 100 and 5, and a list with no usable entry gives an
// empty result.
QList<int> Sizes(const QStringList& args)
{
    const QString list = ValueAfter(args, QStringLiteral("--sizes"));
    if (list.isNull())
        return { 1000, 10000, 100000, 1000000 };
    QList<int> sizes;
    for (const QString& s : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int n = s.toInt();
        if (n > 0)
            sizes << n;
    }
    return sizes;
}

// A given value is raised to at least 1, and text that is no number reads as 0, so "abc" and "-5"
// both give 1. The fallback is returned as it is.
int Option(const QStringList& args, const char* name, int fallback)
{
    const QString value = ValueAfter(args, QLatin1String(name));
    return value.isNull() ? fallback : std::max(1, value.toInt());
}

QString Root(const QStringList& args, const QString& fallback)
{
    const QString value = ValueAfter(args, QStringLiteral("--root"));
    return value.isNull() ? fallback : value;
}

QString MakeFolder(const QString& root, int count)
{
    const QString dir = root + QStringLiteral("/files") + QString::number(count);
    const QByteArray native = QFile::encodeName(dir);
    ::mkdir(native.constData(), 0755);
    // A folder that is already full is reused: for 1000 files the count must be 1002. Otherwise
    // the loop goes over all names again, and files already there are opened without being
    // emptied.
    if (QDir(dir).count() == uint(count) + 2) // with . and ..
        return dir;
    static const char* const exts[] = { "txt", "jpg", "cpp", "pdf", "mp3", "h", "png", "doc" };
    for (int i = 0; i < count; ++i) {
        const QByteArray name = native + "/file" + QByteArray::number(i) + '.' + exts[i % 8];
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0)
            continue;
        // Files 0, 3, 6 and so on hold one byte and the others none, so sizes differ within the
        // list.
        if (i % 3 == 0 && ::write(fd, "x", 1) < 0)
            std::perror("write");
        ::close(fd);
    }
    return dir;
}

QString LoadLine()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    QString load = QStringLiteral("?");
    // Keeps the first three fields, the load averages: "0.10 0.20 0.30 1/200 4321" becomes "0.10
    // 0.20 0.30".
    if (f.open(QIODevice::ReadOnly))
        load = QString::fromLatin1(f.read(64)).section(QLatin1Char(' '), 0, 2);
    return QStringLiteral("load %1 (%2 CPUs)").arg(load).arg(QThread::idealThreadCount());
}

ShownPanel::ShownPanel()
    : host(std::make_unique<RecordingPanelHost>())
    , window(std::make_unique<QWidget>())
{
    window->resize(900, 600);
    panel = new fPanel(host.get(), window.get());
    panel->setTag("1");
    panel->setbFtp(false);
    panel->setGeometry(0, 0, 900, 600);
    window->show();
    QCoreApplication::processEvents();
    panel->PTxShList1->setViewStyle(PTxShList::Details);
}

ShownPanel::~ShownPanel()
{
    // Runs while the host and the window still exist, as members are destroyed only after this
    // body.
    if (panel)
        panel->Form_Unload();
}

bool ListAndWait(fPanel* panel, const QString& folder, int count, int ms)
{
    PTxShList* list = panel->PTxShList1;
    bool done = false;
    // Connected before the folder is set, so a listing that finishes inside that call is not
    // missed. A listing done with another count does not end the wait.
    const auto connection = QObject::connect(list, &PTxShList::OnListingDone, list,
        [&] { done = done || list->Items().Count() == count; });
    QElapsedTimer t;
    t.start();
    const bool ok = list->Folder()->setPathName(folder);
    done = done || (ok && list->Items().Count() == count);
    while (ok && !done && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The lambda refers to locals of this call, and the list outlives it, so the connection must
    // not remain.
    QObject::disconnect(connection);
    return ok && done;
}

// Starts this same program again and returns its first result line. A null string means it did not
// start, ran out of time or printed no such line; timedOut is true only for the second case.
QString RunChild(const QStringList& childArgs, int limitS, bool* timedOut)
{
    *timedOut = false;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), childArgs);
    if (!p.waitForStarted(30000))
        return QString();
    if (!p.waitForFinished(limitS * 1000)) {
        *timedOut = true;
        p.kill();
        // Waits for the killed process to end before the QProcess object is destroyed.
        p.waitForFinished(30000);
        return QString();
    }
    const QStringList lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n');
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("RESULT ")))
            return line;
    }
    return QString();
}

// Returns -1 when the key is missing. The key goes into the pattern unescaped, so it must be plain
// word characters; "ms" finds 12.5 in "RESULT ms=12.5" but does not match inside "total_ms=12.5".
double Field(const QString& result, const QString& key)
{
    const QRegularExpression re(QStringLiteral("\\b%1=(-?[0-9.]+)").arg(key));
    const QRegularExpressionMatch m = re.match(result);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// The smallest value that is not negative: -1, 8 and 5 give 5, and a list without a usable value
// gives -1.
double Best(const QList<double>& values)
{
    double best = -1;
    for (double v : values) {
        if (v >= 0 && (best < 0 || v < best))
            best = v;
    }
    return best;
}

// The time includes starting the shell as well as the listing itself, and the wait has no limit.
double LsMs(const QString& folder)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    // The folder goes in as an argument, never into the command text.
    p.start(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("ls -l -- \"$1\" > /dev/null"), QStringLiteral("sh"),
            folder });
    p.waitForFinished(-1);
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace largelists
