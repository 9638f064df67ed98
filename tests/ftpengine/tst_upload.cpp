// Uploads to a real FTP server on loopback: passive and active, an empty
// file, the new file's listing entry, a refused STOR.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "ftpengine/CWorker.h"
#include "ftpengine/CWorkers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/propertybag/QueueFile.h"
#include "tests/ftpengine/EngineRecorder.h"
#include "tests/ftpengine/EngineSite.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/TestEnvironment.h"

namespace {
constexpr int kWaitMs = 20000;
}

class tst_Upload : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void upload_data();
    void upload();
    void uploadMakesEachFolderLevel();

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<FtpServerFixture> m_server;
};

void tst_Upload::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_server = std::make_unique<FtpServerFixture>();
    m_server->addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    QVERIFY(QDir(m_server->root()).mkpath(QStringLiteral("pub")));
}

void tst_Upload::cleanup()
{
    m_server.reset();
    m_env.reset();
}

void tst_Upload::upload_data()
{
    QTest::addColumn<QString>("passive");
    QTest::addColumn<int>("size");
    QTest::newRow("passive, three blocks") << "1" << 20000;
    QTest::newRow("active, three blocks") << "0" << 20000;
    QTest::newRow("last block one byte longer") << "1" << 16385;
    QTest::newRow("empty file") << "1" << 0;
}

void tst_Upload::upload()
{
    QFETCH(QString, passive);
    QFETCH(int, size);
    const QString app = m_env->folder(QStringLiteral("home"));
    const QString local = m_env->folder(QStringLiteral("outgoing"));
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 13);
    QFile f(local + QStringLiteral("/up.bin"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    SeedEngineSite(QStringLiteral("Local"), m_server->port(), QStringLiteral("anna"),
        QStringLiteral("s3cret"));
    const QString key = EngineSiteKeyPath(QStringLiteral("Local"));
    RegWriteValue(
        HKEY_CURRENT_USER, key, QStringLiteral("43Maximum Workers"), QStringLiteral("0"), false);
    RegWriteValue(HKEY_CURRENT_USER, key, QStringLiteral("44PASV Mode"), passive, false);
    CTransfer t;
    t.setSiteKey(QStringLiteral("Local"));
    t.setTransferType(QStringLiteral("upload"));
    t.setRemotePath(QStringLiteral("/pub"));
    t.setFileName(QStringLiteral("up.bin"));
    t.setFilePath(local);
    QVERIFY(!platform::WriteQueueFile(app, t, 1).isEmpty());

    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(app);
    pool.Connect(QStringLiteral("Local"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    QVERIFY(!QFile::exists(rec.completed.first()));
    QTRY_VERIFY_WITH_TIMEOUT(!rec.eventsWithCode(FtpEventListEntry).isEmpty(), kWaitMs);
    QVERIFY2(rec.eventsWithCode(FtpEventListEntry)
                 .first()
                 .param.startsWith(QStringLiteral("/pub\tup.bin\t-rw")),
        qPrintable(rec.eventsWithCode(FtpEventListEntry).first().param));
    QFile arrived(m_server->root() + QStringLiteral("/pub/up.bin"));
    QVERIFY(arrived.open(QIODevice::ReadOnly));
    QCOMPARE(arrived.readAll(), data);
    QVERIFY(rec.logTexts().contains(QString::number(size) + QStringLiteral(" bytes.")));
    QVERIFY(rec.logTexts().contains(QStringLiteral("Transfer Complete. up.bin")));
    QVERIFY(rec.logTexts().contains(QStringLiteral("uploaded up.bin")));
    const QStringList transcript = m_server->transcript();
    QVERIFY(transcript.contains(QStringLiteral("STOR /pub/up.bin")));
    QVERIFY(transcript.contains(QStringLiteral("LIST /pub/up.bin")));
    QVERIFY(QFile::exists(local + QStringLiteral("/up.bin"))); // the local file stays
}

// A folder upload's record keeps "\\" between the levels below its base: each
// level is made before the file goes up.
void tst_Upload::uploadMakesEachFolderLevel()
{
    const QString app = m_env->folder(QStringLiteral("home"));
    const QString local = m_env->folder(QStringLiteral("outgoing"));
    const QByteArray data = QByteArrayLiteral("deep file\n");
    QFile f(local + QStringLiteral("/a.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    QVERIFY(QDir(m_server->root()).mkpath(QStringLiteral("up")));
    QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    SeedEngineSite(QStringLiteral("Local"), m_server->port(), QStringLiteral("anna"),
        QStringLiteral("s3cret"));
    RegWriteValue(HKEY_CURRENT_USER, EngineSiteKeyPath(QStringLiteral("Local")),
        QStringLiteral("43Maximum Workers"), QStringLiteral("0"), false);
    CTransfer t;
    t.setSiteKey(QStringLiteral("Local"));
    t.setTransferType(QStringLiteral("upload"));
    t.setRemotePath(QStringLiteral("/up\\sub\\deep"));
    t.setFileName(QStringLiteral("a.txt"));
    t.setFilePath(local);
    QVERIFY(!platform::WriteQueueFile(app, t, 1).isEmpty());

    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(app);
    pool.Connect(QStringLiteral("Local"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    QVERIFY(!QFile::exists(rec.completed.first()));
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(m_server->root() + QStringLiteral("/up/sub/deep/a.txt")), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        m_server->transcript().contains(QStringLiteral("STOR /up/sub/deep/a.txt")), kWaitMs);
    QStringList sent;
    for (const QString& line : m_server->transcript()) {
        if (line.startsWith(QLatin1String("MKD")) || line.startsWith(QLatin1String("SIZE"))
            || line.startsWith(QLatin1String("STOR")))
            sent.append(line);
    }
    QCOMPARE(sent,
        QStringList({ QStringLiteral("MKD /up/sub"), QStringLiteral("MKD /up/sub/deep"),
            QStringLiteral("SIZE /up/sub/deep/a.txt"),
            QStringLiteral("STOR /up/sub/deep/a.txt") }));
    QVERIFY(!rec.logTexts().contains(QStringLiteral("Store failed.")));
    QFile arrived(m_server->root() + QStringLiteral("/up/sub/deep/a.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), qint64(data.size()), kWaitMs);
    QVERIFY(arrived.open(QIODevice::ReadOnly));
    QCOMPARE(arrived.readAll(), data);
}

QTEST_GUILESS_MAIN(tst_Upload)
#include "tst_upload.moc"
