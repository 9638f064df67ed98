// The README's command that sets the machine-wide viewer lists, run as a user
// would run it, against a real settings store.

#include "platform/registry/SettingsStore.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The shell block after the README's marker.
QString ReadmeCommand()
{
    QFile readme(QStringLiteral(CORVANE_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype marker = text.indexOf(QLatin1String("<!-- viewer-lists -->"));
    const qsizetype start = text.indexOf(QLatin1String("```sh\n"), marker);
    const qsizetype end = text.indexOf(QLatin1String("\n```"), start);
    if (marker < 0 || start < 0 || end < 0)
        return {};
    return text.mid(start + 6, end - start - 6);
}

bool Run(const QString& command, const QString& value, const QString& list)
{
    // The user's own edit of the first line: which value, which list.
    QString script = command;
    script.replace(QLatin1String("value=MovieQuib list=avi,mpeg,mp4,wav,mp3"),
        QStringLiteral("value=%1 list=%2").arg(value, list));
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script });
    return shell.waitForFinished(60000) && shell.exitStatus() == QProcess::NormalExit
        && shell.exitCode() == 0 && shell.readAllStandardError().isEmpty();
}

QString Machine(const QString& value)
{
    return RegReadValue(
        HKEY_LOCAL_MACHINE, kCorvaneSettingsKey, value, QStringLiteral("<none>"), false)
        .toString();
}

} // namespace

class tst_ViewerLists : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void readmeCommandSetsTheLists()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("sqlite3 is not installed (scripts/deps.sh installs it)");
        const QString command = ReadmeCommand();
        QVERIFY2(!command.isEmpty(), "README.md has no viewer-lists command");
        qputenv("CORVANE_REGISTRY", m_dir.filePath(QStringLiteral("registry.db")).toUtf8());
        // A store the program has used: the user's own value stays as it is.
        QCOMPARE(RegWriteValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, QStringLiteral("MovieQuib"),
                     QStringLiteral("mine"), false),
            0);
        QCOMPARE(Machine(QStringLiteral("MovieQuib")), QStringLiteral("<none>"));

        QVERIFY(Run(command, QStringLiteral("MovieQuib"), QStringLiteral("avi,mp4")));
        QVERIFY(Run(command, QStringLiteral("ZipQuib"), QStringLiteral("zip,arj")));
        QCOMPARE(Machine(QStringLiteral("MovieQuib")), QStringLiteral("avi,mp4"));
        QCOMPARE(Machine(QStringLiteral("ZipQuib")), QStringLiteral("zip,arj"));
        // Again: the value is replaced, not added twice.
        QVERIFY(Run(command, QStringLiteral("MovieQuib"), QStringLiteral("wav")));
        QCOMPARE(Machine(QStringLiteral("MovieQuib")), QStringLiteral("wav"));
        QCOMPARE(RegListValues(HKEY_LOCAL_MACHINE, kCorvaneSettingsKey).size(), 2);
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, QStringLiteral("MovieQuib"),
                     QString(), false)
                     .toString(),
            QStringLiteral("mine"));
    }
};

QTEST_GUILESS_MAIN(tst_ViewerLists)
#include "tst_viewerlists.moc"
