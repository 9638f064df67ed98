/*
 * Exercises a registry kept in an SQLite file, from its rights on disk to keys, values and the
 * autostart entries that go with the Run key. Before each test the environment is pointed at a
 * database named after that test, and the store's default path, its current instance and the Reg
 * functions are all used against it. Several tests also open the same file with plain SQLite,
 * either to check what was stored or to plant rows the program would not write. One test starts
 * two helper processes, which inherit the environment and so write to the same database.
 */
#include "platform/desktop/DesktopEntry.h"
#include "platform/registry/RegistryStore.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShLink.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>
#include <sys/stat.h>

using platform::RegistryStore;

class tst_RegistryStore : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Qt Test calls this before each test function and before each data row. The file is named
    // after the function alone, so the rows of one test share a database, while tests that list
    // the root keys start without those of other tests.
    void init()
    {
        qputenv("CORVANE_REGISTRY", m_dir.filePath(QTest::currentTestFunction()).toUtf8() + ".db");
    }

    void fileIsPrivateToTheUser()
    {
        // The write is there to bring the file into being; its rights are what is being tested.
        RegWriteValue(HKEY_CURRENT_USER, QStringLiteral("A"), QStringLiteral("x"), 1, true);
        const QFileInfo info(RegistryStore::defaultPath());
        QVERIFY(info.exists());
        QCOMPARE(info.permissions()
                & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());
    }

    // A new store is written ahead-logged, as an old one in another mode once opened.
    void storeIsWriteAheadLogged_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new file") << false;
        QTest::newRow("file in rollback mode") << true;
    }
    void storeIsWriteAheadLogged()
    {
        QFETCH(bool, existing);
        const QString path = RegistryStore::defaultPath();
        sqlite3* db = nullptr;
        if (existing) {
            QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
            QCOMPARE(
                sqlite3_exec(db, "CREATE TABLE other(x)", nullptr, nullptr, nullptr), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, "DROP TABLE other", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        {
            // The store lives in its own scope so that it is closed before the file is opened
            // again below.
            RegistryStore store(path);
            QCOMPARE(store.health(), RegistryStore::Health::Ok);
        }
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        // Write-ahead mode is recorded in the database file itself, so a fresh connection reports
        // what the store has set.
        sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        // Copied into a byte array because SQLite's text pointer is no longer valid once the
        // statement is finalized.
        const QByteArray mode(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
        QCOMPARE(mode, QByteArray("wal"));
    }

    // A store made by something else with looser rights is tightened when opened.
    void existingFileIsMadePrivate()
    {
        const QString path = RegistryStore::defaultPath();
        {
            RegistryStore seed(path);
            HKEY key = 0;
            QCOMPARE(seed.createKey(HKEY_CURRENT_USER, QStringLiteral("A"), &key), 0);
        }
        // SQLite normally removes the -wal file when the last connection closes, so it is loosened
        // only if it is still there.
        for (const char* suffix : { "", "-wal" }) {
            QFile f(path + QLatin1String(suffix));
            // These are Qt's permission flags, not octal: 0x6644 gives the owner read and write,
            // and group and others read, which is 0644 on disk.
            if (f.exists())
                QVERIFY(f.setPermissions(QFile::Permissions(0x6644)));
        }
        RegistryStore reopened(path);
        QCOMPARE(reopened.health(), RegistryStore::Health::Ok);
        // While the store is open, its side files hold or index the same data, so they need the
        // same rights as the main file. Those that do not exist are passed over.
        for (const char* suffix : { "", "-wal", "-shm" }) {
            struct stat st;
            if (::stat(QFile::encodeName(path + QLatin1String(suffix)).constData(), &st) == 0)
                QCOMPARE(st.st_mode & 0777, mode_t(0600));
        }
    }

    // Damaged files hold rows that the program never writes: every removal still ends.
    void removeKeyTreeEndsOnAnyStoredTree_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("empty name") << QByteArray("");
        QTest::newRow("name holding a backslash") << QByteArray("a\\b");
        QTest::newRow("blanks only") << QByteArray("  ");
    }
    void removeKeyTreeEndsOnAnyStoredTree()
    {
        QFETCH(QByteArray, name);
        RegWriteValue(
            HKEY_CURRENT_USER, QStringLiteral("Tree\\Child"), QStringLiteral("v"), 1, true);
        RegWriteValue(HKEY_CURRENT_USER, QStringLiteral("Keep"), QStringLiteral("v"), 1, true);
        HKEY child = 0;
        QCOMPARE(RegistryStore::current().openKey(
                     HKEY_CURRENT_USER, QStringLiteral("Tree\\Child"), &child),
            0);
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(RegistryStore::defaultPath().toUtf8().constData(), &db), SQLITE_OK);
        // The program's own store may have the file open too, so the second connection waits up to
        // five seconds for a lock before giving up.
        sqlite3_busy_timeout(db, 5000);
        // With child at 3, for example, the loop adds row 100003 under 3 and then row 100004 under
        // 100003. The large step keeps the new ids away from those in use.
        for (const qint64 parent : { qint64(child), qint64(child) + 100000 }) {
            // Beneath Child, and a row beneath that one.
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO keys(id, parent, name, fold) VALUES (?, ?, ?, ?)",
                -1, &st, nullptr);
            sqlite3_bind_int64(st, 1, parent == child ? child + 100000 : child + 100001);
            sqlite3_bind_int64(st, 2, parent);
            // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes. The same text goes
            // into name and fold, so the row is odd in its name only.
            sqlite3_bind_text(st, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 4, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            QCOMPARE(sqlite3_step(st), SQLITE_DONE);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);

        // The call must both return and take the planted rows' whole branch with it, leaving the
        // sibling key "Keep" alone.
        QCOMPARE(RegRemoveKeyTree(HKEY_CURRENT_USER, QStringLiteral("Tree")), 0);
        QCOMPARE(RegListSubKeys(HKEY_CURRENT_USER, QString()), QStringList { "Keep" });
        // A path of separators alone names no key, as an empty one.
        QCOMPARE(RegRemoveKeyTree(HKEY_CURRENT_USER, QStringLiteral("\\")), 0);
        QCOMPARE(RegListSubKeys(HKEY_CURRENT_USER, QString()), QStringList { "Keep" });
    }

    void defaultPathFollowsXdgConfigHome()
    {
        // The variable set by init has to go first, because it would decide the path. init sets it
        // again before the next test.
        qunsetenv("CORVANE_REGISTRY");
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("cfg")).toUtf8());
        QCOMPARE(RegistryStore::defaultPath(),
            m_dir.filePath(QStringLiteral("cfg/bellwick/registry.db")));
    }

    void namesAreCaseInsensitiveAndPreserved()
    {
        RegistryStore& s = RegistryStore::current();
        HKEY key = 0;
        // One call creates both levels of the path. Opening it in another case must give the same
        // handle, not a second key.
        QCOMPARE(s.createKey(HKEY_CURRENT_USER, QStringLiteral("Software\\MiXed"), &key), 0);
        HKEY again = 0;
        QCOMPARE(s.openKey(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\mixed"), &again), 0);
        QCOMPARE(again, key);
        QStringList names;
        s.subKeys(HKEY_CURRENT_USER, &names);
        QCOMPARE(names, QStringList { QStringLiteral("Software") });
        s.subKeys(again, &names);
        QVERIFY(names.isEmpty());
        // String data is stored with its closing zero, which the explicit length counts: four
        // bytes for "red".
        s.setValue(key, QStringLiteral("Colour"), REG_SZ, QByteArray("red\0", 4));
        s.setValue(key, QStringLiteral("COLOUR"), REG_SZ, QByteArray("blue\0", 5));
        QList<RegValue> values;
        s.values(key, &values);
        QCOMPARE(values.size(), 1);
        // The second write replaced the data but kept the spelling from the first.
        QCOMPARE(values[0].name, QStringLiteral("Colour"));
        QCOMPARE(values[0].data, QByteArray("blue\0", 5));
    }

    void valuesInCreationOrderSubkeysSorted()
    {
        RegistryStore& s = RegistryStore::current();
        HKEY key = 0;
        s.createKey(HKEY_CURRENT_USER, QStringLiteral("K"), &key);
        for (const char* n : { "zeta", "Alpha", "mid" })
            s.setValue(key, QString::fromLatin1(n), REG_SZ, QByteArray("1", 2));
        s.setValue(key, QStringLiteral("alpha"), REG_SZ, QByteArray("2", 2)); // keeps its place
        QList<RegValue> values;
        s.values(key, &values);
        QStringList order;
        for (const RegValue& v : values)
            order << v.name;
        QCOMPARE(order, (QStringList { "zeta", "Alpha", "mid" }));
        for (const char* n : { "b", "C", "a" }) {
            HKEY k = 0;
            s.createKey(key, QString::fromLatin1(n), &k);
        }
        QStringList names;
        s.subKeys(key, &names);
        // Sorted without regard to case; in plain byte order "C" would come before "a" and "b".
        QCOMPARE(names, (QStringList { "a", "b", "C" }));
    }

    void hostileNamesAreJustNames()
    {
        // Used as key, value name and data alike. It holds no backslash, so as a path it names a
        // single key. The quote would end an SQL literal, and % and _ are wildcards in LIKE.
        const QString evil = QStringLiteral("x'); DROP TABLE keys; --%_");
        QCOMPARE(RegWriteValue(HKEY_CURRENT_USER, evil, evil, evil, false), 0);
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, evil, evil, QString(), false).toString(), evil);
        // A LIKE pattern must not match other names.
        QCOMPARE(
            RegReadValue(HKEY_CURRENT_USER, evil, QStringLiteral("x%"), QStringLiteral("d"), false)
                .toString(),
            QStringLiteral("d"));
    }

    void deleteKeyRefusesKeysWithChildren()
    {
        RegistryStore& s = RegistryStore::current();
        HKEY key = 0;
        s.createKey(HKEY_CURRENT_USER, QStringLiteral("P\\C"), &key);
        // A key that still has a child is refused, so a branch has to be deleted from the leaf
        // upwards, as the next two calls do.
        QCOMPARE(s.deleteKey(HKEY_CURRENT_USER, QStringLiteral("P")), qint32(ERROR_ACCESS_DENIED));
        QCOMPARE(s.deleteKey(HKEY_CURRENT_USER, QStringLiteral("P\\C")), 0);
        QCOMPARE(s.deleteKey(HKEY_CURRENT_USER, QStringLiteral("P")), 0);
        QCOMPARE(
            s.openKey(HKEY_CURRENT_USER, QStringLiteral("P"), &key), qint32(ERROR_FILE_NOT_FOUND));
    }

    // The entry reads back as the program it was written for, whatever the
    // path holds, and nothing in the value's name adds a line to it.
    void runKeyMirrorsAutostart_data()
    {
        // The program paths hold characters with a meaning of their own in an Exec line, such as
        // $, %, backslash, quote and backtick. The last row would add a second Exec line if the
        // break in the name were written as it is.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("program");
        QTest::newRow("dollar and blank") << "Corvane"
                                          << "/opt/my $apps/corvane";
        QTest::newRow("backslash") << "Corvane"
                                   << "/opt/a\\b/corvane";
        QTest::newRow("percent") << "Corvane"
                                 << "/opt/100%f/corvane";
        QTest::newRow("quote and backtick") << "Corvane"
                                            << "/opt/\"q\"`x`/corvane";
        QTest::newRow("line break in the name") << "Cor\nExec=/bin/false"
                                                << "/opt/corvane";
    }
    void runKeyMirrorsAutostart()
    {
        QFETCH(QString, name);
        QFETCH(QString, program);
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("xdg")).toUtf8());
        // No further call is needed: writing a value under the Run key creates the autostart entry
        // as well.
        RegWriteValue(HKEY_LOCAL_MACHINE, kRunKey, name, program, false);
        const QString path = platform::AutostartEntryPath(name);
        QVERIFY(path.startsWith(m_dir.filePath(QStringLiteral("xdg/autostart/"))));
        PTxShLink link;
        QVERIFY(link.Open(path) && link.IsShortcut());
        // The path comes back as the target with no arguments, so neither the blank nor the quotes
        // in it have split it.
        QCOMPARE(link.Target(), program);
        QCOMPARE(link.Arguments(), QString());
        QCOMPARE(link.Name(), name);
        const std::optional<DesktopEntry> entry = ReadDesktopEntry(path);
        QVERIFY(entry);
        QCOMPARE(entry->values.size(), 4); // Type, Name, Exec and the enabling key
        // Removing the value takes the entry's file away too, so the two stay in step.
        QCOMPARE(RegRemoveValue(HKEY_LOCAL_MACHINE, kRunKey, name), 0);
        QVERIFY(!QFileInfo::exists(path));
    }

    void twoProcessesWritingOneKey()
    {
        // The helper is expected beside the test program. It finds the database through the
        // variable that init has set, which child processes inherit.
        const QString writer = QCoreApplication::applicationDirPath() + "/registry_writer";
        QProcess a, b;
        a.start(writer, { "a", "150" });
        b.start(writer, { "b", "150" });
        QVERIFY(a.waitForFinished(60000));
        QVERIFY(b.waitForFinished(60000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        // The listing is empty although the key holds 300 numbers, as it leaves numeric values
        // out.
        const RegValueList none = RegListValues(HKEY_CURRENT_USER, "Software\\Shared\\Deep");
        QVERIFY(none.isEmpty()); // numbers only
        for (int i = 0; i < 150; ++i) {
            // The fallback of -1 is not a number any writer stores, so a lost write cannot pass
            // for a value.
            QCOMPARE(RegReadValue(HKEY_CURRENT_USER, "Software\\Shared\\Deep",
                         QStringLiteral("a%1").arg(i), -1, true)
                         .toInt(),
                i);
            QCOMPARE(RegReadValue(HKEY_CURRENT_USER, "Software\\Shared\\Deep",
                         QStringLiteral("b%1").arg(i), -1, true)
                         .toInt(),
                i);
        }
        QCOMPARE(RegListSubKeys(HKEY_CURRENT_USER, "Software\\Shared"),
            (QStringList { "a", "b", "Deep" }));
        // The helper spreads its string values over i % 7, which gives the subkeys 0 to 6.
        QCOMPARE(RegListSubKeys(HKEY_CURRENT_USER, "Software\\Shared\\a").size(), 7);
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(RegistryStore::defaultPath().toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        // SQLite answers this check with a single row reading "ok" when it finds no damage.
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
            QByteArray("ok"));
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
};

QTEST_GUILESS_MAIN(tst_RegistryStore)
#include "tst_registrystore.moc"
