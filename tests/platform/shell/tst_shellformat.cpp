/*
 * Checks the conversions of ShellFormat that need no window: byte counts to text, name filters
 * against file names, and Qt key codes to plain numbers. Each test but the key one is fed by the
 * slot of the same name ending in _data, which Qt Test calls first to build a table; the test body
 * then runs once per row and fetches the columns by the names given there. A column renamed in one
 * of the two must be renamed in the other.
 */
#include "platform/shell/ShellFormat.h"

#include <QtTest>

class tst_ShellFormat : public QObject {
    Q_OBJECT
private slots:
    void sizeKB_data();
    void sizeKB();
    void diskSize_data();
    void diskSize();
    void filter_data();
    void filter();
    void virtualKeys();
};

void tst_ShellFormat::sizeKB_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << qint64(0) << "0 KB";
    // A started kilobyte counts as a whole one: 1 byte gives 1 KB and 1025 bytes give 2 KB, while
    // 1024 bytes stay at 1 KB.
    QTest::newRow("one byte rounds up") << qint64(1) << "1 KB";
    QTest::newRow("exactly 1 KB") << qint64(1024) << "1 KB";
    QTest::newRow("just over") << qint64(1025) << "2 KB";
    QTest::newRow("grouped") << qint64(1234 * 1024) << "1,234 KB";
    QTest::newRow("millions") << qint64(1234567) * 1024 << "1,234,567 KB";
    // The cast has to come before the multiplication: 5 * 1024 * 1024 * 1024 is 5,368,709,120,
    // more than a 32-bit int holds.
    QTest::newRow("beyond 32 bits") << qint64(5) * 1024 * 1024 * 1024 << "5,242,880 KB";
}

void tst_ShellFormat::sizeKB()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(ShellFormat::SizeKB(bytes), text);
}

void tst_ShellFormat::diskSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("bytes") << qint64(512) << "512 bytes";
    // The texts keep three digits in all, so the decimals shrink as the number grows: 1536 / 1024
    // gives 1.50, then 20.0, then 931.
    QTest::newRow("kb") << qint64(1536) << "1.50 KB";
    QTest::newRow("mb") << qint64(20) * 1024 * 1024 << "20.0 MB";
    // 931.9 GB is cut to 931, not rounded to 932.
    QTest::newRow("gb truncated") << qint64(931.9 * 1024 * 1024 * 1024) << "931 GB";
    QTest::newRow("tb") << qint64(2) * 1024 * 1024 * 1024 * 1024 << "2.00 TB";
}

void tst_ShellFormat::diskSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(ShellFormat::DiskSize(bytes), text);
}

void tst_ShellFormat::filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("match");
    QTest::newRow("empty shows all") << ""
                                     << "x.bin" << true;
    QTest::newRow("contains, first part") << "*txt*;*doc*"
                                          << "notes.txt" << true;
    QTest::newRow("contains, second part") << "*txt*;*doc*"
                                           << "mydocument.pdf" << true;
    QTest::newRow("case does not count") << "*txt*;*doc*"
                                         << "README.TXT" << true;
    QTest::newRow("no part matches") << "*txt*;*doc*"
                                     << "photo.png" << false;
    QTest::newRow("blanks around parts") << " *.png ; *.jpg "
                                         << "a.jpg" << true;
    QTest::newRow("question mark is one char") << "a?.txt"
                                               << "ab.txt" << true;
    QTest::newRow("question mark needs one") << "a?.txt"
                                             << "a.txt" << false;
    QTest::newRow("extension anchored") << "*.txt"
                                        << "a.txt.bak" << false;
    // The last star has to run past the first "b" and on over "xxbx" until the final "c" closes
    // the name.
    QTest::newRow("star backtracks") << "*a*b*c"
                                     << "xxaxxbxxbxc" << true;
    QTest::newRow("set") << "file[0-9].log"
                         << "file7.log" << true;
    QTest::newRow("negated set") << "file[!0-9].log"
                                 << "file7.log" << false;
    QTest::newRow("lone bracket is literal") << "a[b"
                                             << "a[b" << true;
    // Splitting leaves no part at all, which counts like the empty filter: the name matches.
    QTest::newRow("only separators") << ";;"
                                     << "any" << true;
}

void tst_ShellFormat::filter()
{
    QFETCH(QString, filter);
    QFETCH(QString, name);
    QFETCH(bool, match);
    QCOMPARE(ShellFormat::MatchesFilter(ShellFormat::SplitFilter(filter), name), match);
}

void tst_ShellFormat::virtualKeys()
{
    // The numbers the panel's key table tests.
    QCOMPARE(ShellFormat::VirtualKey(Qt::Key_Tab), 9);
    QCOMPARE(ShellFormat::VirtualKey(Qt::Key_Return), 13);
    QCOMPARE(ShellFormat::VirtualKey(Qt::Key_Insert), 45);
    QCOMPARE(ShellFormat::VirtualKey(Qt::Key_Delete), 46);
    QCOMPARE(ShellFormat::VirtualKey(Qt::Key_F3), 114);
    QCOMPARE(ShellFormat::VirtualKey(Qt::Key_F5), 116);
    QCOMPARE(ShellFormat::VirtualKey(Qt::Key_BracketLeft), 219);
    QCOMPARE(ShellFormat::VirtualKey(Qt::Key_BracketRight), 221);
    // The modifiers add up as bits: Shift and Ctrl together give 3, and Alt has the 4 to itself.
    QCOMPARE(ShellFormat::ShiftState(Qt::ShiftModifier | Qt::ControlModifier), 3);
    QCOMPARE(ShellFormat::ShiftState(Qt::AltModifier), 4);
}

QTEST_APPLESS_MAIN(tst_ShellFormat)
#include "tst_shellformat.moc"
