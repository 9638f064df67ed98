// Protection of stored secrets with the per-user key file.
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

#include "platform/dataprotect/DataProtect.h"
#include "tests/support/TestEnvironment.h"

// Every test builds its own TestEnvironment on the stack, and the key file lives inside it, so no
// key is carried from one test to another.
class tst_DataProtect : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void keyFileIsPrivate();
    void plainTextPassesThrough();
    void damagedOrForeignTextStaysAsItIs();
};

void tst_DataProtect::roundTrip_data()
{
    QTest::addColumn<QString>("secret");
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii") << "s3cret!";
    // A secret that already starts like protected text must be protected again, or reading it back
    // would try to decode the secret itself.
    QTest::newRow("looks protected") << "dp1:AAAA";
    QTest::newRow("unicode") << QStringLiteral("p\u00e4ss \u263a");
}

void tst_DataProtect::roundTrip()
{
    QFETCH(QString, secret);
    TestEnvironment env;
    bool ok = false;
    const QString stored = platform::ProtectText(secret, &ok);
    QVERIFY(ok);
    QVERIFY(platform::IsProtectedText(stored));
    // The first four characters are skipped because "dp1:AAAA" shares its prefix with the stored
    // form; for "s3cret!" the search is for "et!". An empty secret is left out, since every string
    // contains the empty one.
    if (!secret.isEmpty())
        QVERIFY(!stored.contains(secret.mid(4))); // nothing of the secret in the clear
    QVERIFY(stored != platform::ProtectText(secret)); // a fresh nonce each time
    QCOMPARE(platform::UnprotectText(stored, &ok), secret);
    QVERIFY(ok);
}

void tst_DataProtect::keyFileIsPrivate()
{
    TestEnvironment env;
    platform::ProtectText(QStringLiteral("x"));
    const QString key = platform::DataProtectKeyPath();
    QVERIFY(key.startsWith(env.path()));
    struct stat st { };
    QCOMPARE(::stat(QFile::encodeName(key).constData(), &st), 0);
    // The mask drops the file type bits, leaving read and write for the owner alone.
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(QFileInfo(key).size(), 32);
}

void tst_DataProtect::plainTextPassesThrough()
{
    TestEnvironment env;
    bool ok = false;
    QCOMPARE(platform::UnprotectText(QStringLiteral("plain password"), &ok),
        QStringLiteral("plain password"));
    QVERIFY(ok);
    QVERIFY(!QFile::exists(platform::DataProtectKeyPath())); // reading made no key
}

void tst_DataProtect::damagedOrForeignTextStaysAsItIs()
{
    QString stored;
    {
        // The inner scope ends this environment before the next begins; only the stored text
        // outlives it.
        TestEnvironment other; // another user's key
        stored = platform::ProtectText(QStringLiteral("theirs"));
    }
    TestEnvironment env;
    platform::ProtectText(QStringLiteral("mine")); // our own key exists
    bool ok = true;
    QCOMPARE(platform::UnprotectText(stored, &ok), stored);
    QVERIFY(!ok);

    QString damaged = platform::ProtectText(QStringLiteral("mine"));
    // A character inside the cipher text (the last ones may carry only padding bits).
    const qsizetype at = 4 + 40;
    // Index 44 is the 4 characters of the prefix plus 40 of base64, which stand for 30 bytes.
    // Swapping A and B always changes the character and keeps the base64 valid, so the failure
    // comes from the content and not from decoding.
    damaged[at] = damaged[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    QCOMPARE(platform::UnprotectText(damaged, &ok), damaged);
    QVERIFY(!ok);
    QCOMPARE(platform::UnprotectText(QStringLiteral("dp1:!!notbase64"), &ok),
        QStringLiteral("dp1:!!notbase64"));
    QVERIFY(!ok);
}

QTEST_GUILESS_MAIN(tst_DataProtect)
#include "tst_dataprotect.moc"
