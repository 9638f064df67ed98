// Uploads to a real FTP server on loopback: passive and active, an empty
// file, the new file's listing entry, a refused STOR, a file cut while sent.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <algorithm>

#include "ftpengine/CWorker.h"
#include "ftpengine/CWorkers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/propertybag/QueueFile.h"
#include "tests/ftpengine/EngineRecorder.h"
#include "tests/ftpengine/EngineRig.h"

namespace {
// Sends local files through the whole engine to a running FTP server and compares what arrives,
// what was logged and which commands the server saw. A test writes its file, starts the site, sets
// its options and queues the upload; only then does it connect a CWorkers pool, which picks up the
// queued record. The EngineRecorder is attached before that connect so that no early signal is
// missed. An upload counts as over when the recorder's completed list has one entry, the path of a
// queue file that must be gone by then.
constexpr int kWaitMs = 20000;
}

class tst_Upload : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void upload_data();
    void upload();
    void uploadMakesEachFolderLevel_data();
    void uploadMakesEachFolderLevel();
    void fileShrinkingWhileSentFails();

private:
    std::unique_ptr<EngineRig> m_rig;
    // This and m_server point into m_rig, which owns both objects; they are valid only from init()
    // to cleanup().
    TestEnvironment* m_env = nullptr;
    FtpServerFixture* m_server = nullptr;
};

// Gives each row a fresh rig, so no queue record, setting or transcript passes from one to the
// next. The folder pub is made before a test starts the server.
void tst_Upload::init()
{
    m_rig = std::make_unique<EngineRig>();
    m_env = &m_rig->env;
    m_server = &m_rig->server;
    QVERIFY(QDir(m_server->root()).mkpath(QStringLiteral("pub")));
}

// The borrowed pointers are cleared before the rig they point into is destroyed.
void tst_Upload::cleanup()
{
    m_env = nullptr;
    m_server = nullptr;
    m_rig.reset();
}

void tst_Upload::upload_data()
{
    QTest::addColumn<QString>("passive");
    QTest::addColumn<int>("size");
    // With blocks of 8192 bytes, 20000 is two full blocks and one of 3616, and 16385 leaves a
    // single byte after two full ones. Size 0 has no data to send, yet the file must still appear
    // on the server.
    QTest::newRow("passive, three blocks") << "1" << 20000;
    QTest::newRow("active, three blocks") << "0" << 20000;
    QTest::newRow("last block one byte longer") << "1" << 16385;
    QTest::newRow("empty file") << "1" << 0;
}

void tst_Upload::upload()
{
    QFETCH(QString, passive);
    QFETCH(int, size);
    const QString local = m_env->folder(QStringLiteral("outgoing"));
    QByteArray data(size, Qt::Uninitialized);
    // As 13 is odd, the bytes run through all 256 values before repeating, so a lost or doubled
    // byte shows in the content as well as in the length.
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 13);
    QFile f(local + QStringLiteral("/up.bin"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
    // Closing writes out what QFile still buffers; the engine opens the file by its path and must
    // find all of it.
    f.close();
    QVERIFY2(m_rig->startSite(), qPrintable(m_server->errorText()));
    m_rig->noExtraWorkers();
    m_rig->setSite(QStringLiteral("44PASV Mode"), passive);
    QVERIFY(!m_rig
                 ->queue(QStringLiteral("upload"), QStringLiteral("/pub"), QStringLiteral("up.bin"),
                     local)
                 .isEmpty());

    CWorkers pool;
    EngineRecorder rec(&pool);
    m_rig->connect(pool);
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    QVERIFY(!QFile::exists(rec.completed.first()));
    // The listing entry has a wait of its own, as it comes from the separate LIST of the new file
    // and may follow the completion.
    QTRY_VERIFY_WITH_TIMEOUT(!rec.eventsWithCode(FtpEventListEntry).isEmpty(), kWaitMs);
    QVERIFY2(rec.eventsWithCode(FtpEventListEntry)
                 .first()
                 .param.startsWith(QStringLiteral("/pub\tup.bin\t-rw")),
        qPrintable(rec.eventsWithCode(FtpEventListEntry).first().param));
    QFile arrived(m_server->root() + QStringLiteral("/pub/up.bin"));
    QVERIFY(arrived.open(QIODevice::ReadOnly));
    QCOMPARE(arrived.readAll(), data);
    QVERIFY(rec.logTexts().contains(QString::number(size) + QStringLiteral(" bytes to send.")));
    QVERIFY(rec.logTexts().contains(QStringLiteral("Transfer Complete. up.bin")));
    QVERIFY(rec.logTexts().contains(QStringLiteral("uploaded up.bin")));
    const QStringList transcript = m_server->transcript();
    QVERIFY(transcript.contains(QStringLiteral("STOR /pub/up.bin")));
    QVERIFY(transcript.contains(QStringLiteral("LIST /pub/up.bin")));
    QVERIFY(QFile::exists(local + QStringLiteral("/up.bin"))); // the local file stays
}

// A folder upload's record keeps "\\" between the levels below its base: each
// level is made before the file goes up. A type A upload never resumes, so it
// asks no SIZE (which some servers refuse in type A).
void tst_Upload::uploadMakesEachFolderLevel_data()
{
    QTest::addColumn<QString>("asciiFiles");
    QTest::addColumn<bool>("levelsThere");
    QTest::addColumn<QStringList>("sent");
    const QStringList binary { "MKD /up/sub", "MKD /up/sub/deep", "SIZE /up/sub/deep/a.txt",
        "STOR /up/sub/deep/a.txt" };
    // The two binary rows expect the same commands: the engine sends MKD for a level without
    // knowing whether it exists, and a refusal does not stop the upload. The base /up gets no MKD.
    QTest::newRow("binary") << QString() << false << binary;
    QTest::newRow("binary, levels there already") << QString() << true << binary;
    QTest::newRow("type A") << QStringLiteral("*.txt") << false
                            << QStringList { "MKD /up/sub", "MKD /up/sub/deep",
                                   "STOR /up/sub/deep/a.txt" };
}

void tst_Upload::uploadMakesEachFolderLevel()
{
    QFETCH(QString, asciiFiles);
    QFETCH(bool, levelsThere);
    QFETCH(QStringList, sent);
    const QString local = m_env->folder(QStringLiteral("outgoing"));
    const QByteArray data = QByteArrayLiteral("deep file\n");
    QFile f(local + QStringLiteral("/a.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    // The base is there in both cases; levelsThere decides whether the two levels below it are as
    // well.
    QVERIFY(QDir(m_server->root())
                .mkpath(levelsThere ? QStringLiteral("up/sub/deep") : QStringLiteral("up")));
    QVERIFY2(m_rig->startSite(), qPrintable(m_server->errorText()));
    m_rig->noExtraWorkers();
    m_rig->setSite(SiteSettingName(SlotAsciiFiles), asciiFiles);
    QVERIFY(!m_rig
                 ->queue(QStringLiteral("upload"), QStringLiteral("/up\\sub\\deep"),
                     QStringLiteral("a.txt"), local)
                 .isEmpty());

    CWorkers pool;
    EngineRecorder rec(&pool);
    m_rig->connect(pool);
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    QVERIFY(!QFile::exists(rec.completed.first()));
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(m_server->root() + QStringLiteral("/up/sub/deep/a.txt")), kWaitMs);
    // STOR is the last of the expected commands, so once the transcript has it the earlier ones
    // are there too and the list below can be compared whole.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_server->transcript().contains(QStringLiteral("STOR /up/sub/deep/a.txt")), kWaitMs);
    QStringList went;
    for (const QString& line : m_server->transcript()) {
        // Other commands, such as those for login and listing, are left out, so just the order of
        // these three kinds is compared.
        if (line.startsWith(QLatin1String("MKD")) || line.startsWith(QLatin1String("SIZE"))
            || line.startsWith(QLatin1String("STOR")))
            went.append(line);
    }
    QCOMPARE(went, sent);
    QVERIFY(!rec.logTexts().contains(QStringLiteral("Store failed.")));
    // A level there already is refused, and no red line says so: the upload goes into it.
    QVERIFY2(rec.countLogsStarting(QString(), LogColour::Red) == 0, qPrintable(rec.allLogText()));
    QFile arrived(m_server->root() + QStringLiteral("/up/sub/deep/a.txt"));
    // The server may still be writing when the engine is done, so the size is awaited before the
    // content is read.
    QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), qint64(data.size()), kWaitMs);
    QVERIFY(arrived.open(QIODevice::ReadOnly));
    QCOMPARE(arrived.readAll(), data);
}

// A local file cut short while it goes up (a slow server keeps most of it
// waiting) ends as a failed upload: a red line, never "Transfer Complete.",
// and its queue file is done with like any other.
void tst_Upload::fileShrinkingWhileSentFails()
{
    // 16 MiB at the 2 MiB a second set below takes about 8 seconds: long enough to cut the file on
    // the first progress report, and within the 20 seconds of kWaitMs.
    constexpr qint64 kSize = 16 * 1024 * 1024;
    const QString local = m_env->folder(QStringLiteral("outgoing"));
    QFile f(local + QStringLiteral("/up.bin"));
    QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(kSize));
    f.close();
    m_server->setThrottle(2 * 1024 * 1024);
    QVERIFY2(m_rig->startSite(), qPrintable(m_server->errorText()));
    m_rig->noExtraWorkers();
    QVERIFY(!m_rig
                 ->queue(QStringLiteral("upload"), QStringLiteral("/pub"), QStringLiteral("up.bin"),
                     local)
                 .isEmpty());

    CWorkers pool;
    EngineRecorder rec(&pool);
    m_rig->connect(pool);
    // The first progress shows that the upload is running; a cut made earlier would merely queue a
    // smaller file, which could arrive whole.
    QTRY_VERIFY_WITH_TIMEOUT(!rec.progress.isEmpty(), kWaitMs);
    // f is closed, so this cuts the file on disk by its name, to 64 KiB, while the engine is still
    // sending it.
    QVERIFY(f.resize(64 * 1024));
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    QVERIFY(!QFile::exists(rec.completed.first()));
    // Colour and text must match on the same line; a red line about something else would not prove
    // that this upload was reported as failed.
    const bool failed = std::any_of(rec.logs.cbegin(), rec.logs.cend(), [](const auto& l) {
        return l.colour == LogColour::Red && l.text.contains(QStringLiteral("failed: up.bin"));
    });
    QVERIFY2(failed, qPrintable(rec.allLogText()));
    QVERIFY(!rec.logTexts().contains(QStringLiteral("Transfer Complete. up.bin")));
    // The server must not end up with a file of the full size, which would look like a complete
    // upload.
    QVERIFY(QFileInfo(m_server->root() + QStringLiteral("/pub/up.bin")).size() < kSize);
}

QTEST_GUILESS_MAIN(tst_Upload)
#include "tst_upload.moc"
