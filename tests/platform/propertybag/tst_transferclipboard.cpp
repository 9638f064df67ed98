// The clipboard block of transfer records: what the writer makes reads back,
// and the reader never reads past the block whatever bytes it is given.
#include <QObject>
#include <QTest>

#include "platform/propertybag/TransferClipboardData.h"
#include "platform/propertybag/TransferRecord.h"

using namespace platform;

namespace {

// A unit is two bytes, and lengths in the block's header are counted in units. Three units
// therefore make a record of six bytes.
QByteArray recordOfUnits(int units, char fill)
{
    return QByteArray(2 * units, fill);
}

// Takes ints so that values such as 255 can stand in the list without a narrowing error; each is
// then cut to one byte.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

} // namespace

class tst_TransferClipboard : public QObject {
    Q_OBJECT
private slots:
    void headerPairs_data();
    void headerPairs();
    void roundTripOfRealRecords();
    void recordsTheHeaderCannotHoldAreLeftOut();
    void malformedBlocks_data();
    void malformedBlocks();
};

void tst_TransferClipboard::headerPairs_data()
{
    // The two header bytes add up to the length: the first is filled up to 255 and the second
    // takes the rest. 300 becomes 255 and 45, and 510 is the most that a pair can express.
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::newRow("1") << 1 << 1 << 0;
    QTest::newRow("100") << 100 << 100 << 0;
    QTest::newRow("255") << 255 << 255 << 0;
    QTest::newRow("256") << 256 << 255 << 1;
    QTest::newRow("300") << 300 << 255 << 45;
    QTest::newRow("510") << 510 << 255 << 255;
}

void tst_TransferClipboard::headerPairs()
{
    QFETCH(int, units);
    QFETCH(int, first);
    QFETCH(int, second);
    const auto pair = TransferClipHeaderPair(units);
    QCOMPARE(int(pair.first), first);
    QCOMPARE(int(pair.second), second);

    // In a block of one record behind another, the second is found by the first's length.
    const QByteArray block
        = TransferClipboardData({ recordOfUnits(units, 'a'), recordOfUnits(3, 'b') });
    // All pairs come first, then 0, 0 as the terminator, then the records. For 300 units the block
    // starts 255, 45, 3, 0, 0, 0, with 600 bytes of the first record behind it.
    QCOMPARE(block.left(6), bytes({ first, second, 3, 0, 0, 0 }));
    bool ok = false;
    const QList<QByteArray> back = ReadTransferClipboardData(block, &ok);
    QVERIFY(ok);
    QCOMPARE(back.size(), 2);
    QCOMPARE(back[0], recordOfUnits(units, 'a'));
    QCOMPARE(back[1], recordOfUnits(3, 'b'));
}

void tst_TransferClipboard::roundTripOfRealRecords()
{
    QList<QByteArray> records;
    for (const char* name : { "docs", "a.txt", "b.txt" }) {
        // A plain QObject will do: setProperty adds dynamic properties, and the record functions
        // work by property name.
        QObject t;
        t.setProperty("TransferType", QStringLiteral("download"));
        t.setProperty("FileName", QString::fromLatin1(name));
        t.setProperty("RemotePath", QStringLiteral("/pub"));
        t.setProperty("SiteKey", QStringLiteral("Work\\Mirror"));
        records << TransferContainerBytes(t);
    }
    const QByteArray block = TransferClipboardData(records);
    // Three pairs of two bytes, two bytes for the terminator and the records themselves, with
    // nothing between them.
    QCOMPARE(block.size(), 2 * 3 + 2 + records[0].size() + records[1].size() + records[2].size());
    const QList<QByteArray> back = ReadTransferClipboardData(block);
    QCOMPARE(back, records);
    QObject t;
    QVERIFY(ReadTransferContainer(back[2], t, nullptr));
    QCOMPARE(t.property("FileName").toString(), QStringLiteral("b.txt"));

    // No records: the terminator alone.
    QCOMPARE(TransferClipboardData({}), bytes({ 0, 0 }));
    bool ok = false;
    QVERIFY(ReadTransferClipboardData(bytes({ 0, 0 }), &ok).isEmpty());
    QVERIFY(ok);
}

void tst_TransferClipboard::recordsTheHeaderCannotHoldAreLeftOut()
{
    QList<int> leftOut;
    const QByteArray block
        = TransferClipboardData({ recordOfUnits(511, 'x'), recordOfUnits(2, 'a'), QByteArray("odd"),
                                    QByteArray(), recordOfUnits(510, 'b') },
            &leftOut);
    // The list holds input positions. 511 units exceed the limit of 510, "odd" has three bytes and
    // so no whole number of units, and an empty record would be written as 0, 0 and read as the
    // terminator.
    QCOMPARE(leftOut, QList<int>({ 0, 2, 3 }));
    const QList<QByteArray> back = ReadTransferClipboardData(block);
    QCOMPARE(back, QList<QByteArray>({ recordOfUnits(2, 'a'), recordOfUnits(510, 'b') }));
}

void tst_TransferClipboard::malformedBlocks_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("wellFormed");
    QTest::newRow("empty") << QByteArray() << 0 << false;
    QTest::newRow("one byte") << bytes({ 0 }) << 0 << false;
    QTest::newRow("no terminator") << bytes({ 1, 0, 'a', 'b' }) << 0 << false;
    // An odd-placed 0, 0 is no terminator: pairs are read at even positions.
    QTest::newRow("terminator at an odd place") << bytes({ 1, 0, 0, 'a' }) << 0 << false;
    // The pair asks for two units, which is four bytes, but only three follow the terminator.
    QTest::newRow("record past the end") << bytes({ 2, 0, 0, 0, 'a', 'b', 'c' }) << 0 << false;
    // The first record takes "ab"; the second needs four bytes and finds "cd". Records read before
    // the fault are still returned, while ok turns false.
    QTest::newRow("second record past the end")
        << bytes({ 1, 0, 2, 0, 0, 0, 'a', 'b', 'c', 'd' }) << 1 << false;
    // The second byte may be above zero only when the first is 255; a length of four units is
    // written as 4, 0.
    QTest::newRow("pair no writer makes") << bytes({ 3, 1, 1, 0, 0, 0, 'a', 'b' }) << 0 << false;
    // 255 and 255 make 510 units or 1020 bytes, one more than the 1019 supplied.
    QTest::newRow("largest pair past the end")
        << bytes({ 255, 255, 0, 0 }) + QByteArray(1019, 'x') << 0 << false;
    // Data behind the last record is ignored and does not make the block malformed.
    QTest::newRow("bytes after the records") << bytes({ 1, 0, 0, 0, 'a', 'b', 'c' }) << 1 << true;
}

void tst_TransferClipboard::malformedBlocks()
{
    QFETCH(QByteArray, block);
    QFETCH(int, records);
    QFETCH(bool, wellFormed);
    // Starts as the opposite of the expected result, so the check fails if the reader leaves ok
    // untouched.
    bool ok = !wellFormed;
    const QList<QByteArray> back = ReadTransferClipboardData(block, &ok);
    QCOMPARE(back.size(), records);
    QCOMPARE(ok, wellFormed);
    if (records > 0)
        QCOMPARE(back[0], QByteArray("ab"));
}

QTEST_GUILESS_MAIN(tst_TransferClipboard)
#include "tst_transferclipboard.moc"
