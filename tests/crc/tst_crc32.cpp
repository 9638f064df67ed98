// The CRC library as the program uses it: loaded by absolute path at run
// time, called with counted strings.

#include <QCoreApplication>
#include <QLibrary>
#include <QRandomGenerator>
#include <QTest>

#include <optional>
#include <vector>

#include "crc/Crc32.h"
#include "crc/Crc32Paths.h"

namespace {

// The definition, one byte at a time.
uint32_t ReferenceCrc(const QByteArray& bytes, uint32_t r)
{
    // Each pass mixes one byte into the low eight bits of r, runs the polynomial over them and
    // joins the result to the other 24 bits. For one zero byte and r = 0xFFFFFFFF, v goes in as
    // 0xFF and comes out as 0x2D02EF8D, so r becomes 0x00FFFFFF ^ 0x2D02EF8D = 0x2DFD1072.
    for (const char c : bytes) {
        uint32_t v = (r ^ static_cast<unsigned char>(c)) & 0xFFu;
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 1u) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        r = (r >> 8) ^ v;
    }
    // r goes back without a final inversion, so it can serve directly as the start value for the
    // next piece.
    return r;
}

// A counted string placed `offset` bytes into an allocation of exactly the
// size it needs, so a read past either end trips the sanitizer.
class CountedString {
public:
    // Stores the length as four bytes, lowest first, then the bytes themselves: a length of 3
    // becomes 03 00 00 00. A given prefix replaces only the stored length. The allocation still
    // follows the real size, so a test can make the two disagree.
    CountedString(const QByteArray& bytes, size_t offset = 0, std::optional<int32_t> prefix = {})
        : m_buffer(offset + 4 + size_t(bytes.size()))
    {
        const int32_t length = prefix.value_or(int32_t(bytes.size()));
        for (int i = 0; i < 4; ++i)
            m_buffer[offset + i] = static_cast<unsigned char>(uint32_t(length) >> (8 * i));
        std::copy(bytes.begin(), bytes.end(), m_buffer.begin() + long(offset) + 4);
        m_data = m_buffer.data() + offset + 4;
    }
    const unsigned char* data() const { return m_data; }

private:
    std::vector<unsigned char> m_buffer;
    // Points into m_buffer, so it is good only while this object lives. A temporary used inside a
    // call lasts until the end of the full expression, which is enough.
    const unsigned char* m_data = nullptr;
};

} // namespace

// The library is loaded once in initTestCase and called through m_crc with counted strings; its
// results are held against fixed values or ReferenceCrc. pathMatchesByteWiseRule goes round the
// library and calls the crc32paths functions directly.
class tst_crc32 : public QObject {
    Q_OBJECT

    QLibrary m_library;
    Crc32Function m_crc = nullptr;

private slots:
    void initTestCase()
    {
        m_library.setFileName(
            QCoreApplication::applicationDirPath() + QStringLiteral("/libcrc32.so"));
        // A failure here ends initTestCase, and Qt Test then runs none of the test functions, so
        // m_crc is not called while null.
        QVERIFY2(m_library.load(), qPrintable(m_library.errorString()));
        m_crc = reinterpret_cast<Crc32Function>(m_library.resolve("Crc32"));
        QVERIFY(m_crc);
    }

    void vectors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<uint>("start");
        QTest::addColumn<uint>("expected");
        QTest::newRow("abc") << QByteArray("abc") << 0u << 0xCA6598D0u;
        QTest::newRow("digits") << QByteArray("123456789") << 0u << 0x2DFD2D88u;
        // Inverted in and out, the usual check value 0xCBF43926.
        QTest::newRow("standard check") << QByteArray("123456789") << 0xFFFFFFFFu << ~0xCBF43926u;
        // With no bytes to work on, the start value must come back unchanged, whether it is 0 or
        // not.
        QTest::newRow("empty, start 0") << QByteArray() << 0u << 0u;
        QTest::newRow("empty keeps start") << QByteArray() << 0x12345678u << 0x12345678u;
        QTest::newRow("single NUL")
            << QByteArray(1, '\0') << 0xFFFFFFFFu << ReferenceCrc(QByteArray(1, '\0'), 0xFFFFFFFFu);
    }
    void vectors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(uint, start);
        QFETCH(uint, expected);
        const CountedString s(bytes);
        QCOMPARE(m_crc(s.data(), start), expected);
    }

    void nulBytesAreCounted()
    {
        // The explicit size 5 keeps the NUL and what follows it; without it the array would end
        // after ab.
        const QByteArray withNul("ab\0cd", 5);
        const CountedString s(withNul);
        QCOMPARE(m_crc(s.data(), 0xFFFFFFFFu), ReferenceCrc(withNul, 0xFFFFFFFFu));
        QVERIFY(m_crc(s.data(), 0xFFFFFFFFu) != m_crc(CountedString("ab").data(), 0xFFFFFFFFu));
    }

    void prefixDecidesLength_data()
    {
        QTest::addColumn<int>("prefix");
        QTest::addColumn<uint>("expected");
        const QByteArray bytes("abcdefghijklmnopqrstuvwxyz");
        // Only the prefix may decide how much is read. All 26 letters are there each time, yet 0
        // or a negative prefix must give back the start value, and 3 must cover just abc.
        QTest::newRow("zero prefix with data") << 0 << 0x5A5A5A5Au;
        QTest::newRow("negative prefix") << int(0x80000000) << 0x5A5A5A5Au;
        QTest::newRow("shorter prefix") << 3 << ReferenceCrc("abc", 0x5A5A5A5Au);
        QTest::newRow("prefix 17") << 17 << ReferenceCrc(bytes.left(17), 0x5A5A5A5Au);
    }
    void prefixDecidesLength()
    {
        QFETCH(int, prefix);
        QFETCH(uint, expected);
        const CountedString s("abcdefghijklmnopqrstuvwxyz", 0, prefix);
        QCOMPARE(m_crc(s.data(), 0x5A5A5A5Au), expected);
    }

    void nullPointerReturnsStart()
    {
        QCOMPARE(m_crc(nullptr, 0u), 0u);
        QCOMPARE(m_crc(nullptr, 0xDEADBEEFu), 0xDEADBEEFu);
    }

    void chainingEqualsOneCall()
    {
        QByteArray bytes(10000, Qt::Uninitialized);
        QRandomGenerator rng(7);
        for (char& c : bytes)
            c = char(rng.bounded(256));
        const uint32_t whole = m_crc(CountedString(bytes).data(), 0xFFFFFFFFu);
        // The result for the first part is the start value for the second. Splits at 0 and 10000
        // leave one part empty, which must pass the value through.
        for (const int split : { 0, 1, 15, 16, 17, 500, 4096, 5003, 9999, 10000 }) {
            const uint32_t first = m_crc(CountedString(bytes.left(split)).data(), 0xFFFFFFFFu);
            QCOMPARE(m_crc(CountedString(bytes.mid(split)).data(), first), whole);
        }
    }

    // Each way of computing, called directly whatever the processor would
    // pick, against the byte-wise rule at every alignment and at every length
    // up to a few folds, then around the lane rounds.
    void pathMatchesByteWiseRule_data()
    {
        QTest::addColumn<bool>("folded");
        QTest::newRow("table") << false;
        QTest::newRow("folded") << true;
    }
    void pathMatchesByteWiseRule()
    {
        QFETCH(bool, folded);
        // Skips only the folded row; the table row still runs on such a processor.
        if (folded && !crc32paths::Crc32FoldedSupported())
            QSKIP("no carry-less multiplication on this processor");
        const auto path = folded ? crc32paths::Crc32Folded : crc32paths::Crc32Table;
        // The fixed seed gives the same bytes and start values on each run, so a failure can be
        // repeated.
        QRandomGenerator rng(1216);
        std::vector<int> lengths;
        for (int n = 0; n <= 300; ++n)
            lengths.push_back(n);
        for (const int n : { 4095, 4096, 4097, 8192 + 77, 65536 + 13, 1 << 20 })
            lengths.push_back(n);
        for (const int length : lengths) {
            QByteArray bytes(length, Qt::Uninitialized);
            for (char& c : bytes)
                c = char(rng.bounded(256));
            for (size_t offset = 0; offset < 16; ++offset) {
                const uint32_t start = rng.generate();
                // Exactly sized, so a read past the end trips the sanitizer.
                std::vector<unsigned char> buffer(offset + size_t(length));
                std::copy(bytes.begin(), bytes.end(), buffer.begin() + long(offset));
                const uint32_t got = path(buffer.data() + offset, size_t(length), start);
                const uint32_t want = ReferenceCrc(bytes, start);
                if (got != want)
                    QFAIL(qPrintable(QStringLiteral("length %1, offset %2: %3 instead of %4")
                                         .arg(length)
                                         .arg(offset)
                                         .arg(got, 8, 16, QLatin1Char('0'))
                                         .arg(want, 8, 16, QLatin1Char('0'))));
            }
        }
    }

    // The library's own choice, through the counted string, against the
    // byte-wise rule at every alignment and around every step and round boundary.
    void matchesByteWiseRule()
    {
        QRandomGenerator rng(20261216);
        for (size_t offset = 0; offset < 16; ++offset) {
            for (const int length : { 1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 255, 4095, 4096, 4097,
                     8192 + 77, 20000 }) {
                QByteArray bytes(length, Qt::Uninitialized);
                for (char& c : bytes)
                    c = char(rng.bounded(256));
                const uint32_t start = rng.generate();
                const CountedString s(bytes, offset);
                // The prefix comes first, so the bytes themselves begin at offset + 4; sixteen
                // offsets in a row still cover each remainder modulo 16.
                QCOMPARE(m_crc(s.data(), start), ReferenceCrc(bytes, start));
            }
        }
    }
};

// Creates a QCoreApplication without a GUI, which initTestCase needs for applicationDirPath.
QTEST_GUILESS_MAIN(tst_crc32)
#include "tst_crc32.moc"
