// Stores written by earlier versions are brought up at start; fresh ones get
// the current version at once, later ones are left as they are.
#include "platform/registry/SettingsMigration.h"
#include "platform/registry/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

namespace {

const QString kSiteKey = FtpSiteKeyPath(QStringLiteral("Work\\Mirror"));
const QString kOldSeed = QStringLiteral("*.txt");

QVariant storedVersion()
{
    return RegReadValue(
        HKEY_CURRENT_USER, kCorvaneSettingsKey, kSettingsVersionValueName, QVariant(), true);
}

QVariant defaultAsciiFiles()
{
    return RegReadValue(
        HKEY_CURRENT_USER, kSkelvoDefaultKey, kAsciiFilesValueName, QVariant(), false);
}

} // namespace

class tst_SettingsMigration : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;

private slots:
    void init()
    {
        m_path = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction())
            + QString::fromLatin1(QTest::currentDataTag())
                  .replace(QLatin1Char(' '), QLatin1Char('-'))
            + ".db");
        qputenv("CORVANE_REGISTRY", QFile::encodeName(m_path));
    }

    // version: stored before the start, -1 for none; ascii: the FTP default,
    // null for none. A site's own "*.txt" is its user's and always stays.
    void startBringsTheStoreUp_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("ascii");
        QTest::addColumn<int>("versionAfter");
        QTest::addColumn<QString>("asciiAfter");
        QTest::newRow("fresh store") << -1 << QString() << CurrentSettingsVersion() << QString();
        QTest::newRow("old store with the seed")
            << -1 << kOldSeed << CurrentSettingsVersion() << "";
        QTest::newRow("old store with a user value")
            << -1 << "*.txt;*.log" << CurrentSettingsVersion() << "*.txt;*.log";
        QTest::newRow("old store with the seed in another case")
            << -1 << "*.TXT" << CurrentSettingsVersion() << "*.TXT";
        QTest::newRow("already current")
            << CurrentSettingsVersion() << kOldSeed << CurrentSettingsVersion() << kOldSeed;
        QTest::newRow("future version")
            << CurrentSettingsVersion() + 6 << kOldSeed << CurrentSettingsVersion() + 6 << kOldSeed;
    }
    void startBringsTheStoreUp()
    {
        QFETCH(int, version);
        QFETCH(QString, ascii);
        QFETCH(int, versionAfter);
        QFETCH(QString, asciiAfter);
        if (version >= 0)
            QCOMPARE(RegWriteValue(HKEY_CURRENT_USER, kCorvaneSettingsKey,
                         kSettingsVersionValueName, version, true),
                0);
        if (!ascii.isNull()) {
            QCOMPARE(RegWriteValue(
                         HKEY_CURRENT_USER, kSkelvoDefaultKey, kAsciiFilesValueName, ascii, false),
                0);
            QCOMPARE(
                RegWriteValue(HKEY_CURRENT_USER, kSiteKey, kAsciiFilesValueName, kOldSeed, false),
                0);
        }

        QCOMPARE(MigrateSettings(), versionAfter);
        QCOMPARE(storedVersion(), QVariant(versionAfter));
        QCOMPARE(defaultAsciiFiles(), asciiAfter.isNull() ? QVariant() : QVariant(asciiAfter));
        if (ascii.isNull()) {
            // Nothing was made that the first FTP panel would take for seeded defaults.
            QVERIFY(RegListSubKeys(HKEY_CURRENT_USER, kSkelvoKey).isEmpty());
        } else {
            QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kSiteKey, kAsciiFilesValueName, {}, false),
                QVariant(kOldSeed));
        }

        // A second start finds nothing to do.
        QCOMPARE(MigrateSettings(), versionAfter);
        QCOMPARE(defaultAsciiFiles(), asciiAfter.isNull() ? QVariant() : QVariant(asciiAfter));
    }

    // A version that is no number this program writes is no version it
    // knows: the store is left as it is, its version too. A text of digits
    // (a hand's edit) is the number it spells.
    void versionThatIsNoNumberIsLeft_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("versionAfter");
        QTest::newRow("letters") << int(REG_SZ) << QByteArray("abc\0", 4) << -1;
        QTest::newRow("an exponent") << int(REG_SZ) << QByteArray("1e3\0", 4) << -1;
        QTest::newRow("empty text") << int(REG_SZ) << QByteArray("\0", 1) << -1;
        QTest::newRow("a blank before the digit") << int(REG_SZ) << QByteArray(" 0\0", 3) << -1;
        QTest::newRow("bytes") << int(REG_BINARY) << QByteArray("\0\0\0\0", 4) << -1;
        QTest::newRow("a number of 6 bytes") << int(REG_DWORD) << QByteArray(6, '\0') << -1;
        QTest::newRow("a negative number")
            << int(REG_DWORD) << QByteArray("\xff\xff\xff\xff", 4) << -1;
        QTest::newRow("digits") << int(REG_SZ) << QByteArray("0\0", 2) << CurrentSettingsVersion();
    }
    void versionThatIsNoNumberIsLeft()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, stored);
        QFETCH(int, versionAfter);
        QCOMPARE(RegWriteValue(
                     HKEY_CURRENT_USER, kSkelvoDefaultKey, kAsciiFilesValueName, kOldSeed, false),
            0);
        platform::RegistryStore& store = platform::RegistryStore::current();
        HKEY key = 0;
        QCOMPARE(store.createKey(HKEY_CURRENT_USER, kCorvaneSettingsKey, &key), 0);
        QCOMPARE(store.setValue(key, kSettingsVersionValueName, type, stored), 0);

        QCOMPARE(MigrateSettings(), versionAfter);
        RegValue after;
        QCOMPARE(store.queryValue(key, kSettingsVersionValueName, &after), 0);
        if (versionAfter < 0) {
            QCOMPARE(after.type, qint32(type));
            QCOMPARE(after.data, stored);
            QCOMPARE(defaultAsciiFiles(), QVariant(kOldSeed));
        } else {
            QCOMPARE(storedVersion(), QVariant(versionAfter));
            QCOMPARE(defaultAsciiFiles(), QVariant(QString()));
        }
    }

    // Another program holds the store: nothing is changed and the version is
    // not moved on, so the next start runs the step again.
    void heldStoreIsMigratedByTheNextStart()
    {
        QCOMPARE(RegWriteValue(
                     HKEY_CURRENT_USER, kSkelvoDefaultKey, kAsciiFilesValueName, kOldSeed, false),
            0);
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        QCOMPARE(MigrateSettings(), 0);
        QCOMPARE(defaultAsciiFiles(), QVariant(kOldSeed));
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);

        QCOMPARE(MigrateSettings(), CurrentSettingsVersion());
        QCOMPARE(defaultAsciiFiles(), QVariant(QString()));
        QCOMPARE(storedVersion(), QVariant(CurrentSettingsVersion()));
    }
};

QTEST_GUILESS_MAIN(tst_SettingsMigration)
#include "tst_settingsmigration.moc"
