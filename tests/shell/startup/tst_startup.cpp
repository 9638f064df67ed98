/*
 * Runs the real program as a child process in throwaway folders and judges its start by its log on
 * standard error, its exit state and the registry it leaves. Before each test a fresh root folder
 * is made; an Instance turns that root and a runtime folder into the child's environment, starts
 * it and collects its log. Tests wait for the "ready" line before they look at anything else,
 * since starting is asynchronous. Those that prepare or read the registry themselves first point
 * their own process at the same registry file as the child.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/com/ComObjects.h"
#include "platform/registry/SettingsMigration.h"
#include "platform/registry/SettingsStore.h"

// Each run gets its own runtime, data and settings folders, so the lock and
// the registry are the test's own.
class Instance {
public:
    // The runtime folder is separate from the root, so a test chooses whether two instances meet
    // at the same lock. The system environment is the base, so that settings such as library paths
    // still reach the child.
    explicit Instance(const QString& root, const QString& runtime)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("CORVANE_HOME", root + "/home");
        env.insert("CORVANE_REGISTRY", root + "/registry.db");
        env.insert("XDG_CONFIG_HOME", root + "/config");
        env.insert("XDG_DATA_HOME", root + "/data");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The tests wait for lines of this category, so its info level must be switched on.
        env.insert("QT_LOGGING_RULES", "corvane.startup.info=true");
        m_process.setProcessEnvironment(env);
        // With merged channels the log would arrive on standard output, and m_log, which is filled
        // from standard error, would stay empty.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
    }
    // A failed QVERIFY returns from the test at once, so stopping the child is left to the
    // destructor. It asks politely first and kills only after 10 seconds without an end.
    ~Instance()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    void start() { m_process.start(CORVANE_EXE, {}); }
    // Waits until the program's log holds text (or it ends).
    bool waitFor(const QString& text, int timeoutMs = 60000)
    {
        QDeadlineTimer deadline(timeoutMs);
        // The log is tested before the process state, so text read in the round in which the
        // program ended still counts. m_log keeps growing across calls, so a line that came
        // earlier is found at once.
        while (!m_log.contains(text)) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            m_process.waitForReadyRead(100);
            m_log += QString::fromUtf8(m_process.readAllStandardError());
        }
        return true;
    }
    bool finish(int timeoutMs = 60000)
    {
        // True means that the process ended within the time, not that it ended well; exitStatus
        // and exitCode tell that. QProcess returns false if it already knew of the end, so call
        // this while the process still counts as running.
        const bool done = m_process.waitForFinished(timeoutMs);
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return done;
    }
    QProcess& process() { return m_process; }
    QString log() const { return m_log; }

private:
    QProcess m_process;
    QString m_log;
};

class tst_Startup : public QObject {
    Q_OBJECT

private slots:
    void init();
    void secondStartHandsOverAndExitsZero();
    void lockOfACrashedInstanceIsTakenOver();
    void anotherRuntimeFolderIsAnotherInstance();
    void startRegistersTheEngineBesideIt_data();
    void startRegistersTheEngineBesideIt();
    void startLoadsNoMediaFramework();
    void startMigratesAnOldStore();

private:
    QString runtimeFolder(const QString& name);
    // Owns the current test's folder. Instances are locals of the test functions, so their
    // processes are stopped before init replaces the folder and thereby deletes it.
    std::unique_ptr<QTemporaryDir> m_root;
};

void tst_Startup::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
}

QString tst_Startup::runtimeFolder(const QString& name)
{
    const QString path = m_root->path() + "/" + name;
    QDir().mkpath(path);
    // The XDG rules want the runtime folder open to its owner only, while mkpath leaves the mode
    // to the umask.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void tst_Startup::secondStartHandsOverAndExitsZero()
{
    const QString runtime = runtimeFolder("runtime");
    Instance first(m_root->path(), runtime);
    first.start();
    QVERIFY2(first.waitFor("corvane.startup: ready"), qPrintable(first.log()));

    // Same root and same runtime folder as the first, so this start meets a lock that is held.
    Instance second(m_root->path(), runtime);
    second.start();
    QVERIFY(second.finish());
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    QVERIFY2(
        second.log().contains("handed over to the running instance"), qPrintable(second.log()));
    QVERIFY2(!second.log().contains("corvane.startup: ready"), qPrintable(second.log()));

    // The request reaches the first instance through another process, so its log line may come
    // later than the second one's exit.
    QVERIFY2(first.waitFor("a second start asked for the main window"), qPrintable(first.log()));
    QCOMPARE(first.process().state(), QProcess::Running);
    // The socket lives in the private folder and is closed to other users.
    const QFileInfo socket(runtime + "/corvane.instance");
    QVERIFY(socket.exists());
    // The mask keeps only the read and write bits of other users, and the result must be empty.
    QCOMPARE(socket.permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
}

void tst_Startup::lockOfACrashedInstanceIsTakenOver()
{
    const QString runtime = runtimeFolder("runtime");
    {
        Instance crashed(m_root->path(), runtime);
        crashed.start();
        QVERIFY2(crashed.waitFor("corvane.startup: ready"), qPrintable(crashed.log()));
        crashed.process().kill(); // leaves its lock file and socket behind
        // Collects the end of the killed process, so that it is really gone before the next one
        // starts.
        QVERIFY(crashed.finish());
    }
    // Without a leftover lock file the start below would have nothing to take over.
    QVERIFY(QFile::exists(runtime + "/corvane.lock"));

    Instance next(m_root->path(), runtime);
    next.start();
    QVERIFY2(next.waitFor("corvane.startup: ready"), qPrintable(next.log()));
    QCOMPARE(next.process().state(), QProcess::Running);
}

void tst_Startup::anotherRuntimeFolderIsAnotherInstance()
{
    // Another user (another runtime folder) starts a program of its own.
    Instance mine(m_root->path(), runtimeFolder("runtime-a"));
    mine.start();
    QVERIFY2(mine.waitFor("corvane.startup: ready"), qPrintable(mine.log()));
    // Both objects live to the end of the function, so the two programs run side by side. The
    // "ready" line proves independence, because a start that hands over does not write it.
    Instance theirs(m_root->path() + "/other", runtimeFolder("runtime-b"));
    theirs.start();
    QVERIFY2(theirs.waitFor("corvane.startup: ready"), qPrintable(theirs.log()));
}

void tst_Startup::startRegistersTheEngineBesideIt_data()
{
    QTest::addColumn<bool>("registeredFileExists");
    QTest::newRow("registered to another file") << true;
    QTest::newRow("registered to a file that is gone") << false;
}

void tst_Startup::startRegistersTheEngineBesideIt()
{
    QFETCH(bool, registeredFileExists);
    const QString progId = QStringLiteral("Skelvo.CWorkers");
    const QString clsid = QStringLiteral("{4FCEF558-08FB-44B1-A938-B1DB72994F10}");
    const QString other = m_root->path() + "/elsewhere/libskelvo.so";
    QVERIFY(QDir().mkpath(QFileInfo(other).path()));
    if (registeredFileExists) {
        // Opening for writing creates an empty file, which is enough for the path to exist.
        QFile f(other);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The program's registry, written before it starts.
    qputenv("CORVANE_REGISTRY", QFile::encodeName(m_root->path() + "/registry.db"));
    // The registration is written by the test's own process, and the child sees it because
    // Instance builds the same registry.db path from the same root.
    QCOMPARE(platform::com::RegisterClasses(other, { { progId, clsid } }), platform::com::S_OK);

    Instance first(m_root->path(), runtimeFolder("runtime"));
    first.start();
    QVERIFY2(first.waitFor("corvane.startup: ready"), qPrintable(first.log()));
    const QString beside = QFileInfo(QStringLiteral(CORVANE_EXE)).absolutePath() + "/libskelvo.so";
    // Canonical paths are compared so that a symbolic link in either one makes no difference.
    QCOMPARE(QFileInfo(platform::com::ServerPathOfClsid(clsid)).canonicalFilePath(),
        QFileInfo(beside).canonicalFilePath());
}

// The tray player and the movie viewer make their media objects on first
// use; before that no media library is in the process.
void tst_Startup::startLoadsNoMediaFramework()
{
    Instance first(m_root->path(), runtimeFolder("runtime"));
    first.start();
    QVERIFY2(first.waitFor("corvane.startup: ready"), qPrintable(first.log()));
    // Linux lists the files mapped into a process here, and only while it runs, so the list is
    // read before the instance goes out of scope.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(first.process().processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("libQt6Widgets")); // the list is the program's
    QVERIFY2(!mapped.contains("libgst"), "a GStreamer library was loaded at start");
    QVERIFY2(!mapped.contains("plugins/multimedia"), "a media plugin was loaded at start");
}

// A store an earlier version seeded: brought up before the program reads it.
void tst_Startup::startMigratesAnOldStore()
{
    qputenv("CORVANE_REGISTRY", QFile::encodeName(m_root->path() + "/registry.db"));
    // Only the old value is written, with no settings version beside it, and this must happen
    // before the start because the program migrates while starting.
    QCOMPARE(RegWriteValue(HKEY_CURRENT_USER, kSkelvoDefaultKey, kAsciiFilesValueName,
                 QStringLiteral("*.txt"), false),
        0);

    Instance first(m_root->path(), runtimeFolder("runtime"));
    first.start();
    QVERIFY2(first.waitFor("corvane.startup: ready"), qPrintable(first.log()));
    // After the start the seeded "*.txt" must have given way to an empty string, and the store
    // must carry the current settings version.
    QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kSkelvoDefaultKey, kAsciiFilesValueName, {}, false),
        QVariant(QString()));
    QCOMPARE(
        RegReadValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, kSettingsVersionValueName, {}, true),
        QVariant(CurrentSettingsVersion()));
}

// The test process needs no display of its own; the window code runs in the child on the offscreen
// platform.
QTEST_GUILESS_MAIN(tst_Startup)
#include "tst_startup.moc"
