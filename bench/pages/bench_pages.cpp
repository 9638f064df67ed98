// bench_pages [--limit seconds] [--only name]
//
// Pages that held Qt's reader and layout for tens of seconds or for good
// (tests/support/LayoutPages.h), each shown in a child process of its own, so
// that its peak resident memory (VmHWM) is the page's: in the web viewer (a
// WebViewer of 600 x 400, the page a file in a temp folder) and in the update
// window (fwb, the page served by an HTTP server of the child's own on
// 127.0.0.1). Printed per page and viewer: the time to the update window's
// outcome (the page read and parsed), to the first paint, to the whole
// layout, the peak memory, and whether the page showed to its end ("whole"),
// cut short ("cut", with the line that says so) or not at all. A child still
// busy at the limit (60 s) is killed; its figures then read "> limit".
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <cstdio>

#include "commands/fwb.h"
#include "panel/viewers/WebViewer.h"
#include "tests/support/LayoutPages.h"
#include "tests/support/PeakMemory.h"

namespace {

struct Page {
    const char* name;
    QByteArray html;
};

QList<Page> Pages()
{
    using namespace LayoutPages;
    return {
        { "word 64 KiB", longWord(64 * 1024) },
        { "word 256 KiB", longWord(256 * 1024) },
        { "word 600 KiB", longWord(600 * 1024) },
        { "word 1 MiB", longWord(1024 * 1024) },
        { "10 rows span 1000", spanningRows(10, 1000) },
        { "100 rows span 1000", spanningRows(100, 1000) },
        { "30 rows span 300", spanningRows(30, 300) },
        { "30,000 rows", manyRows(30000) },
        { "100,000 rows", manyRows(100000) },
        { "200,000 rows", manyRows(200000) },
        { "1 MB of words", words(1000 * 1000) },
        { "16 MiB of words", words(16 * 1024 * 1024) },
        { "60,000 nested tables", nestedTables(60000) },
        { "480 KB in 6 tables", wordsInTables(6, 480 * 1000) },
        { "picture 8,389,000 high", pictures(1, "10", "8389000") },
        { "2 pictures 4,500,000", pictures(2, "10", "4500000") },
        { "5,000 pictures 2000 sq", pictures(5000, "2000", "2000") },
        { "picture inf x nan", pictures(1, "inf", "nan") },
        { "9,000 p margin 1000px", styledParagraphs(9000, "margin-bottom:1000px") },
        { "10,000 p font 1000px", styledParagraphs(10000, "font-size:1000px") },
        { "p line-height 1e7px", styledParagraphs(2, "line-height:10000000px") },
        { "60 p line-height 1e6%", styledParagraphs(60, "line-height:1000000%") },
        { "sheet margin 1e7px", styleSheetParagraphs(2, "p {margin-bottom:10000000px}") },
        { "1 MB in table width 1", narrowTable(1000 * 1000) },
        { "0 rules 30,000 el", manyRules(0, 30000) },
        { "2,000 rules 30,000 el", manyRules(2000, 30000) },
        { "20,000 rules 30,000 el", manyRules(20000, 30000) },
    };
}

// What the child prints: peak MB, then milliseconds to the outcome, the first
// paint and the whole layout, then how the page showed.
void Report(qint64 outcomeMs, qint64 shownMs, qint64 laidOutMs, QTextDocument* doc)
{
    const QString text = doc->toPlainText().trimmed();
    const char* state = text.endsWith(QLatin1String("end")) ? "whole"
        : text.endsWith(QLatin1Char(')'))                   ? "cut"
                                                            : "partial";
    std::printf("%lld %lld %lld %lld %s\n", PeakResidentMB(), outcomeMs, shownMs, laidOutMs, state);
    std::fflush(stdout);
}

qint64 LayOutWhole(QTextDocument* doc, const QElapsedTimer& clock)
{
    doc->documentLayout()->blockBoundingRect(doc->lastBlock());
    doc->documentLayout()->documentSize();
    return clock.elapsed();
}

int ShowInViewer(const QString& path)
{
    WebViewer viewer;
    viewer.resize(600, 400);
    QElapsedTimer clock;
    clock.start();
    if (!viewer.showFile(path))
        return 2;
    const qint64 outcome = clock.elapsed();
    viewer.grab();
    const qint64 shown = clock.elapsed();
    Report(outcome, shown, LayOutWhole(viewer.document(), clock), viewer.document());
    return 0;
}

int ShowInUpdateWindow(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray page = file.readAll();
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 2;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &page] {
                if (!s->peek(1 << 16).contains("\r\n\r\n"))
                    return;
                s->readAll();
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                    + QByteArray::number(page.size()) + "\r\n\r\n" + page);
                s->disconnectFromHost();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    const QUrl url(
        QStringLiteral("http://127.0.0.1:%1/updates/20507.htm").arg(server.serverPort()));
    QElapsedTimer clock;
    clock.start();
    QPointer<fwb> window = new fwb(url, false, nullptr);
    qint64 outcome = -1;
    QEventLoop loop; // ends the connection below before the locals it uses
    QObject::connect(window.data(), &fwb::outcomeReached, &loop, [&] {
        outcome = clock.elapsed();
        loop.quit();
    });
    loop.exec();
    if (!window)
        return 2;
    if (window->outcome() != fwb::Outcome::PageShown
        && window->outcome() != fwb::Outcome::UpdatesReady) {
        std::printf("%lld %lld -1 -1 refused\n", PeakResidentMB(), outcome);
        return 0;
    }
    window->objwb->grab();
    const qint64 shown = clock.elapsed();
    QTextDocument* doc = window->objwb->document();
    Report(outcome, shown, LayOutWhole(doc, clock), doc);
    return 0;
}

struct Figures {
    QString line; // as the child printed it
    qint64 peakMB = -1; // read before a child at the limit is killed
    bool timedOut = false;
};

Figures Measure(const QString& how, const QString& path, int limitSeconds)
{
    QProcess child;
    // Qt's warnings from a child would split the table's lines.
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--child"), how, path });
    Figures f;
    if (!child.waitForStarted())
        return f;
    QElapsedTimer clock;
    clock.start();
    while (!child.waitForFinished(200)) {
        if (child.state() == QProcess::NotRunning)
            break;
        const qint64 peak = PeakResidentMB(QString::number(child.processId()));
        f.peakMB = qMax(f.peakMB, peak);
        if (clock.elapsed() > qint64(limitSeconds) * 1000) {
            f.timedOut = true;
            child.kill();
            child.waitForFinished();
            return f;
        }
    }
    f.line = QString::fromLatin1(child.readAllStandardOutput().trimmed());
    return f;
}

QString Cell(const QString& ms)
{
    const qint64 v = ms.toLongLong();
    return v < 0 ? QStringLiteral("-") : QString::number(double(v) / 1000.0, 'f', 2);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({ "limit", "seconds a page may take", "N", "60" });
    parser.addOption({ "only", "only the pages whose name holds this", "text" });
    parser.addOption({ "child", "one page in this process (viewer or update)", "how" });
    parser.addPositionalArgument("file", "the page, with --child");
    parser.process(app);
    if (parser.isSet("child")) {
        const QString path = parser.positionalArguments().value(0);
        return parser.value("child") == QLatin1String("viewer") ? ShowInViewer(path)
                                                                : ShowInUpdateWindow(path);
    }

    const int limit = qMax(1, parser.value("limit").toInt());
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // The children's settings and caches stay in the temp folder.
    qputenv("HOME", QFile::encodeName(dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
    qputenv("CORVANE_REGISTRY", QFile::encodeName(dir.filePath(QStringLiteral("registry.db"))));
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    std::printf("%-22s %9s | %-14s %7s %7s %7s %7s | %-14s %7s %7s %7s %7s\n", "page", "bytes",
        "web viewer", "open s", "paint s", "whole s", "peak MB", "update window", "outcome",
        "paint s", "whole s", "peak MB");
    for (const Page& page : Pages()) {
        if (parser.isSet("only") && !QString::fromLatin1(page.name).contains(parser.value("only")))
            continue;
        const QString path = dir.filePath(QStringLiteral("page.htm"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(page.html) != page.html.size())
            return 1;
        file.close();
        std::printf("%-22s %9lld", page.name, qint64(page.html.size()));
        for (const char* how : { "viewer", "update" }) {
            const Figures f = Measure(QString::fromLatin1(how), path, limit);
            const QStringList v = f.line.split(QLatin1Char(' '));
            if (f.timedOut) {
                const QString over = QStringLiteral("> %1").arg(limit);
                std::printf(" | %-14s %7s %7s %7s %7lld", "not shown", qPrintable(over),
                    qPrintable(over), qPrintable(over), f.peakMB);
            } else if (v.size() == 5) {
                std::printf(" | %-14s %7s %7s %7s %7s", qPrintable(v[4]), qPrintable(Cell(v[1])),
                    qPrintable(Cell(v[2])), qPrintable(Cell(v[3])), qPrintable(v[0]));
            } else {
                std::printf(" | %-14s", "failed");
            }
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    return 0;
}
