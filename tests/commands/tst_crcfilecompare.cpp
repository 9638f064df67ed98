// Contents compare of two files through libcrc32, loaded from beside the test
// as the program loads it from beside itself.

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "commands/CrcFileCompare.h"
#include "tests/support/TestFiles.h"

#include <sys/stat.h>

// QTest columns store their values in QVariant, which has to know this type.
Q_DECLARE_METATYPE(CrcPairResult)

namespace {

// The same seed gives the same bytes, so a failing run can be repeated exactly.
QByteArray RandomBytes(qsizetype n, quint32 seed)
{
    QByteArray bytes(n, Qt::Uninitialized);
    QRandomGenerator rng(seed);
    for (char& c : bytes)
        c = char(rng.bounded(256));
    return bytes;
}

} // namespace

// initTestCase fills one temporary folder and fetches the checksum function; the other tests only
// read these, so they do not depend on each other's order.
class tst_crcfilecompare : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    Crc32Function m_crc = nullptr;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The library must not be loaded before the first request. This check therefore has to
        // come before the call that loads it.
        QVERIFY(!CrcLibraryLoaded());
        QString error;
        m_crc = CrcLibraryFunction(&error);
        QVERIFY2(m_crc, qPrintable(error));
        QVERIFY(CrcLibraryLoaded());
        // A second request returns the same function, and the error argument may be left out.
        QVERIFY(CrcLibraryFunction() == m_crc);

        // 3 MiB and 777 bytes make 3,146,505 bytes, enough for several blocks with a short one at
        // the end.
        const QByteArray big = RandomBytes(3 * (1 << 20) + 777, 1);
        QByteArray bigChanged = big;
        // The complement of a byte is sure to differ from it. Changing only the last one shows
        // that the compare reads to the very end.
        bigChanged[big.size() - 1] = char(~bigChanged.at(big.size() - 1));
        const QList<std::pair<const char*, QByteArray>> files {
            { "empty", QByteArray() },
            { "empty2", QByteArray() },
            { "zeros", QByteArray(4096, '\0') },
            { "zeros-longer", QByteArray(4097, '\0') },
            { "abc", "abc" },
            { "abc2", "abc" },
            { "abd", "abd" },
            { "big", big },
            { "big2", big },
            { "big-changed", bigChanged },
        };
        for (const auto& [name, bytes] : files)
            QVERIFY(writeFile(path(QString::fromLatin1(name)), bytes));
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
        // Nobody opens this pipe for writing, so an ordinary blocking open for reading would wait
        // without end.
        QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo"))).constData(), 0600), 0);
        QVERIFY(QFile::link(path(QStringLiteral("abc")), path(QStringLiteral("link-to-abc"))));
        // The target gone is not created, which leaves a link that leads nowhere.
        QVERIFY(QFile::link(path(QStringLiteral("gone")), path(QStringLiteral("dangling"))));
    }

    void pairs_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<CrcPairResult>("expected");
        using R = CrcPairResult;
        QTest::newRow("two empty files") << "empty"
                                         << "empty2" << R::Equal;
        // Start 0 leaves zeros without a trace: only the lengths tell.
        QTest::newRow("empty against zeros") << "empty"
                                             << "zeros" << R::Differ;
        QTest::newRow("zeros of other length") << "zeros"
                                               << "zeros-longer" << R::Differ;
        // The names differ but the bytes are equal, so only the contents may count.
        QTest::newRow("same bytes") << "abc"
                                    << "abc2" << R::Equal;
        QTest::newRow("one byte differs") << "abc"
                                          << "abd" << R::Differ;
        QTest::newRow("several blocks") << "big"
                                        << "big2" << R::Equal;
        QTest::newRow("last byte of several blocks") << "big"
                                                     << "big-changed" << R::Differ;
        QTest::newRow("link to a file is read") << "abc"
                                                << "link-to-abc" << R::Equal;
        QTest::newRow("folder") << "abc"
                                << "folder" << R::Unreadable;
        // The result must come back as Unreadable, without waiting for a writer.
        QTest::newRow("fifo never blocks") << "fifo"
                                           << "abc" << R::Unreadable;
        QTest::newRow("dangling link") << "abc"
                                       << "dangling" << R::Unreadable;
        QTest::newRow("missing") << "missing"
                                 << "abc" << R::Unreadable;
    }
    void pairs()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(CrcPairResult, expected);
        QCOMPARE(CompareFilesByCrc(path(first), path(second), m_crc), expected);
    }

    // Compares FileCrc, which works in blocks, with a single call over all the bytes. The two
    // agree only if each block continues from the register that the previous one left.
    void blocksChainTheRegister()
    {
        const QByteArray bytes = readFile(path(QStringLiteral("big")));
        // The checksum function gets no length argument: the count lies in the four bytes before
        // the data, and the pointer passed is the one behind it.
        QByteArray counted(4, '\0');
        const qint32 n = qint32(bytes.size());
        std::memcpy(counted.data(), &n, 4);
        counted += bytes;
        const uint32_t whole
            = m_crc(reinterpret_cast<const unsigned char*>(counted.constData()) + 4, 0);
        // Starts at something other than 0, so that a match also shows that FileCrc sets its own
        // start value and does not continue from the caller's.
        uint32_t value = 1;
        int blocks = 0;
        // The callback runs once per block and returns true to go on; here it also counts.
        QVERIFY(FileCrc(path(QStringLiteral("big")), m_crc, &value, [&] { return ++blocks > 0; }));
        QCOMPARE(value, whole);
        // Four calls fit three blocks of 1 MiB and a last one of 777 bytes.
        QCOMPARE(blocks, 4);
    }

    void stopsWhenAsked()
    {
        int calls = 0;
        // The callback agrees once and refuses at its second call. The files are equal, so the
        // result also shows that a stopped compare is not reported as Equal.
        QCOMPARE(CompareFilesByCrc(path(QStringLiteral("big")), path(QStringLiteral("big2")), m_crc,
                     [&] { return ++calls < 2; }),
            CrcPairResult::Stopped);
        // After the refusal the callback is not asked again.
        QCOMPARE(calls, 2);
    }
};

QTEST_GUILESS_MAIN(tst_crcfilecompare)
#include "tst_crcfilecompare.moc"
