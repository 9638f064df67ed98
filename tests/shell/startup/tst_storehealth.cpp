// A store held, damaged or read-only: values are read where they can be, the
// file is never overwritten, and the user hears of it once, with its path.
#include "platform/registry/RegistryStore.h"
#include "platform/registry/SettingsMigration.h"
#include "platform/registry/SettingsStore.h"
#include "shell/SettingsStoreReport.h"
#include "tests/support/ChildProbe.h"
#include "tests/support/RecordingPrompts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::RegistryStore;

namespace {

const QString kKey = QStringLiteral("Software\\Bellwick\\Corvane\\Settings");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A store holding Width = 1234, closed again.
void seed(const QString& path)
{
    RegistryStore store(path);
    HKEY key = 0;
    QCOMPARE(store.createKey(HKEY_CURRENT_USER, kKey, &key), 0);
    QCOMPARE(store.setValue(key, QStringLiteral("Width"), REG_SZ, QByteArray("1234", 5)), 0);
}

// Root writes through any mode bits; the immutable flag stops even root.
bool setImmutable(const QString& path, bool on)
{
    if (::geteuid() != 0)
        return QFile::setPermissions(
            path, on ? QFile::ReadOwner : QFile::ReadOwner | QFile::WriteOwner);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

// A tmpfs of the test's own, in a mount namespace of the test's own, so that
// nothing outside sees it and it goes with the process; it can be remounted
// read-only. Needs root (CAP_SYS_ADMIN).
class ScratchVolume {
public:
    explicit ScratchVolume(const QString& at)
        : m_at(QFile::encodeName(at))
    {
        QDir().mkpath(at);
        m_mounted = ::unshare(CLONE_NEWNS) == 0
            && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && ::mount("tmpfs", m_at.constData(), "tmpfs", 0, "size=8m,mode=0700") == 0;
    }
    ~ScratchVolume()
    {
        if (m_mounted)
            ::umount2(m_at.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    bool makeReadOnly()
    {
        return ::mount(nullptr, m_at.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray m_at;
    bool m_mounted = false;
};

} // namespace

class tst_StoreHealth : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;
    RecordingPrompts* m_prompts = nullptr;

    QString width() const
    {
        return RegReadValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Width"), "default", false)
            .toString();
    }
    void expectOneReport()
    {
        QVERIFY(ReportSettingsStoreProblem());
        QVERIFY(!ReportSettingsStoreProblem());
        QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
        QVERIFY2(m_prompts->asked.first().text.contains(m_path),
            qPrintable(m_prompts->asked.first().text));
    }

private slots:
    void init()
    {
        m_path = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction())
            + QString::fromLatin1(QTest::currentDataTag())
                  .replace(QLatin1Char(' '), QLatin1Char('-'))
            + ".db");
        qputenv("CORVANE_REGISTRY", QFile::encodeName(m_path));
        auto prompts = std::make_unique<RecordingPrompts>();
        m_prompts = prompts.get();
        Prompts::set(std::move(prompts));
    }
    void cleanup() { Prompts::set(nullptr); }

    void healthyStoreIsNotReported()
    {
        seed(m_path);
        QCOMPARE(width(), QStringLiteral("1234"));
        QVERIFY(!ReportSettingsStoreProblem());
        QCOMPARE(m_prompts->asked.size(), 0);
    }

    // Another program holds the write lock for as long as the test runs.
    void lockedStoreIsStillRead()
    {
        seed(m_path);
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

        QCOMPARE(RegistryStore::current().health(), RegistryStore::Health::Locked);
        QCOMPARE(width(), QStringLiteral("1234"));
        QVERIFY(RegWriteValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Width"), "9", false) != 0);
        QVERIFY(RegWriteValue(HKEY_CURRENT_USER, kKey, QStringLiteral("New"), 1, true) != 0);
        expectOneReport();

        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(width(), QStringLiteral("1234"));
    }

    // The lock held all along, in either journal mode: the store opens without
    // waiting it out (10 s once, 20 s with the old journal) and says so once.
    void lockedStoreOpensAtOnce_data()
    {
        QTest::addColumn<bool>("wal");
        QTest::newRow("write-ahead log") << true;
        QTest::newRow("rollback journal") << false;
    }
    void lockedStoreOpensAtOnce()
    {
        QFETCH(bool, wal);
        seed(m_path);
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &other), SQLITE_OK);
        if (!wal)
            QCOMPARE(sqlite3_exec(other, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr),
                SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(RegistryStore::current().health(), RegistryStore::Health::Locked);
        QCOMPARE(width(), QStringLiteral("1234"));
        const qint64 openMs = clock.elapsed();
        expectOneReport();
        QVERIFY2(m_prompts->asked.first().text.contains(QStringLiteral("locked")),
            qPrintable(m_prompts->asked.first().text));
        // A bound far above the open's own waits, far below the lock's wait.
        QVERIFY2(openMs < 5000, qPrintable(QStringLiteral("opened in %1 ms").arg(openMs)));

        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }

    void brokenStoreIsLeftAsItIs_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not a database") << "garbage";
        QTest::newRow("damaged pages") << "damaged";
        QTest::newRow("another program's database") << "foreign";
    }
    void brokenStoreIsLeftAsItIs()
    {
        QFETCH(QString, kind);
        if (kind == QLatin1String("garbage")) {
            QFile f(m_path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'x'));
        } else if (kind == QLatin1String("foreign")) {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, "CREATE TABLE notes(t TEXT)", nullptr, nullptr, nullptr),
                SQLITE_OK);
            sqlite3_close(db);
        } else {
            {
                RegistryStore store(m_path);
                HKEY key = 0;
                QCOMPARE(store.createKey(HKEY_CURRENT_USER, kKey, &key), 0);
                for (int i = 0; i < 400; ++i)
                    store.setValue(key, QStringLiteral("v%1").arg(i), REG_SZ,
                        QByteArray(200, char('a' + i % 26)) + '\0');
            }
            sqlite3* db = nullptr; // fold the log into the file, then spoil its middle
            QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &db), SQLITE_OK);
            sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            QFile f(m_path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.size() > 3 * 4096);
            f.seek(2 * 4096);
            f.write(QByteArray(4096, '\x5a'));
        }
        const QByteArray before = readAll(m_path);

        QCOMPARE(RegistryStore::current().health(), RegistryStore::Health::Broken);
        QCOMPARE(width(), QStringLiteral("default"));
        QVERIFY(RegWriteValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Width"), "9", false) != 0);
        QVERIFY(RegRemoveKeyTree(HKEY_CURRENT_USER, QStringLiteral("Software")) != 0);
        expectOneReport();
        QCOMPARE(readAll(m_path), before);
    }

    // A store on a volume mounted read-only, left in the write-ahead mode with
    // no side files (as every close leaves it): it is read as it is, the
    // migration leaves its version alone, and the user hears once that
    // settings will not be kept.
    void readOnlyVolumeIsReadAsItIs()
    {
        ScratchVolume volume(m_dir.filePath(QStringLiteral("volume")));
        if (!volume.mounted())
            QSKIP("this test mounts a tmpfs of its own, which needs root");
        m_path = m_dir.filePath(QStringLiteral("volume/registry.db"));
        qputenv("CORVANE_REGISTRY", QFile::encodeName(m_path));
        seed(m_path);
        QCOMPARE(RegWriteValue(
                     HKEY_CURRENT_USER, kSkelvoDefaultKey, kAsciiFilesValueName, "*.txt", false),
            0);
        QCOMPARE(RegistryStore::current().health(), RegistryStore::Health::Ok);
        // Closed, as the program's end closes it; the next start finds it so.
        qputenv("CORVANE_REGISTRY", QFile::encodeName(m_dir.filePath(QStringLiteral("other.db"))));
        RegistryStore::current();
        qputenv("CORVANE_REGISTRY", QFile::encodeName(m_path));
        QVERIFY(!QFile::exists(m_path + "-wal"));
        QVERIFY(volume.makeReadOnly());
        const QByteArray before = readAll(m_path);

        QCOMPARE(RegistryStore::current().health(), RegistryStore::Health::ReadOnly);
        QCOMPARE(width(), QStringLiteral("1234"));
        QCOMPARE(MigrateSettings(), 0);
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, kSettingsVersionValueName,
                     QVariant(), true),
            QVariant());
        QCOMPARE(RegReadValue(
                     HKEY_CURRENT_USER, kSkelvoDefaultKey, kAsciiFilesValueName, QVariant(), false),
            QVariant(QStringLiteral("*.txt")));
        expectOneReport();
        QVERIFY2(m_prompts->asked.first().text.contains(QStringLiteral("will not be saved")),
            qPrintable(m_prompts->asked.first().text));
        QCOMPARE(readAll(m_path), before);
    }

    // A store its user may write in a folder the user may not: no journal can
    // be made beside it, so nothing would be kept. It is read, and said to
    // be read-only.
    void storeInAFolderItsUserCannotWrite()
    {
        if (::geteuid() != 0)
            QSKIP("the probe runs as nobody, which needs root");
        const passwd* nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        const QString folder = m_dir.filePath(QStringLiteral("closed"));
        QVERIFY(QDir().mkpath(folder));
        m_path = folder + QStringLiteral("/registry.db");
        seed(m_path);
        sqlite3* db = nullptr; // a store another build left in the rollback journal
        QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &db), SQLITE_OK);
        QCOMPARE(
            sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        QVERIFY(
            ::chown(QFile::encodeName(m_path).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
        const QString path = m_path;
        const ChildOutcome outcome = RunInChild([&] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0
                || ::setuid(nobody->pw_uid) != 0)
                return false;
            RegistryStore store(path);
            HKEY key = 0;
            RegValue value;
            return store.health() == RegistryStore::Health::ReadOnly
                && store.openKey(HKEY_CURRENT_USER, kKey, &key) == ERROR_SUCCESS
                && store.queryValue(key, QStringLiteral("Width"), &value) == ERROR_SUCCESS
                && value.data == QByteArray("1234", 5);
        });
        QVERIFY(outcome == ChildOutcome::Passed);
    }

    void readOnlyStoreIsRead()
    {
        seed(m_path);
        if (!setImmutable(m_path, true))
            QSKIP("this file system cannot make the file read-only for this user");
        const QByteArray before = readAll(m_path);
        QCOMPARE(RegistryStore::current().health(), RegistryStore::Health::ReadOnly);
        QCOMPARE(width(), QStringLiteral("1234"));
        QVERIFY(RegWriteValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Width"), "9", false) != 0);
        expectOneReport();
        QCOMPARE(readAll(m_path), before);
        QVERIFY(setImmutable(m_path, false));
    }
};

QTEST_GUILESS_MAIN(tst_StoreHealth)
#include "tst_storehealth.moc"
