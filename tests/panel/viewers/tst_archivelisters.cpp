// Archive listings: archives built byte by byte, each with the exact listing
// it must give.
#include <QtTest>

#include "panel/viewers/ArchiveListers.h"

namespace {

QByteArray le16(quint32 v)
{
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char((v >> 8) & 0xFF);
    return b;
}

QByteArray le32(quint32 v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

QByteArray le64(quint64 v)
{
    return le32(quint32(v)) + le32(quint32(v >> 32));
}

quint16 dosDate(int y, int m, int d)
{
    return quint16((y - 1980) * 512 + m * 32 + d);
}

quint16 dosTime(int h, int mi, int s)
{
    return quint16(h * 2048 + mi * 32 + s / 2);
}

const quint16 kDate = dosDate(2003, 7, 15);
const quint16 kTime = dosTime(14, 30, 4);
const QString kDateText = QStringLiteral("2003-07-15 02:30:04 PM");

QString header()
{
    return QStringLiteral("Date                  \tSize      \tName\r\n\r\n");
}

QString entry(const QString& date, const QString& size, const QString& name)
{
    return date + QLatin1Char('\t') + size.leftJustified(10) + QLatin1Char('\t') + name
        + QStringLiteral("\r\n");
}

// ---- ZIP

struct ZipEntry {
    ZipEntry(const QByteArray& n, quint32 s = 10)
        : name(n)
        , size(s)
    {
    }
    QByteArray name;
    quint32 size;
    quint16 date = kDate;
    quint16 time = kTime;
    QByteArray extra;
    QByteArray comment;
};

QByteArray zipCentral(const ZipEntry& e)
{
    return "PK\x01\x02" + le16(20) + le16(20) + le16(0) + le16(0) + le16(e.time) + le16(e.date)
        + le32(0) + le32(e.size) + le32(e.size) + le16(quint32(e.name.size()))
        + le16(quint32(e.extra.size())) + le16(quint32(e.comment.size())) + le16(0) + le16(0)
        + le32(0) + le32(0) + e.name + e.extra + e.comment;
}

// Local headers and data first (content that does not matter here), then the
// central directory in the given order and the end record.
QByteArray zipArchive(const QList<ZipEntry>& entries, const QByteArray& comment = {})
{
    QByteArray out;
    for (const ZipEntry& e : entries)
        out += "PK\x03\x04" + QByteArray(26, '\0') + e.name + "data";
    const qint64 cdStart = out.size();
    for (const ZipEntry& e : entries)
        out += zipCentral(e);
    const quint32 cdSize = quint32(out.size() - cdStart);
    out += "PK\x05\x06" + le16(0) + le16(0) + le16(quint32(entries.size()))
        + le16(quint32(entries.size())) + le32(cdSize) + le32(quint32(cdStart))
        + le16(quint32(comment.size())) + comment;
    return out;
}

// ---- ARJ

QByteArray arjMain(const QByteArray& comment)
{
    const QByteArray name = "test.arj";
    QByteArray h = "\x60\xEA" + le16(quint32(30 + name.size() + 1 + comment.size() + 1));
    h += QByteArray(30, '\0'); // offsets 4 to 33, the fixed part
    h += name + '\0' + comment + '\0' + le32(0) + le16(0);
    return h;
}

QByteArray arjFile(const QByteArray& name, quint32 stamp, quint32 size, const QByteArray& data)
{
    const QByteArray tail = name + '\0' + '\0'; // name and an empty comment
    QByteArray h = "\x60\xEA" + le16(quint32(30 + tail.size()));
    h += char(30); // first header size
    h += QByteArray(7, '\0'); // offsets 5 to 11
    h += le32(stamp) + le32(quint32(data.size())) + le32(size);
    h += QByteArray(30 - 20, '\0'); // offsets 24 to 33
    h += tail + le32(0) + le16(0) + data;
    return h;
}

QByteArray arjEnd()
{
    return QByteArray("\x60\xEA", 2) + le16(0);
}

quint32 arjStamp(quint16 date, quint16 time)
{
    return (quint32(date) << 16) | time;
}

// ---- ACE

QByteArray aceMain(const QByteArray& comment)
{
    // CRC, size, type 0, flags, then the signature at offset 7.
    const QByteArray rest
        = "**ACE**" + QByteArray(16, '\x01') + le16(quint32(comment.size())) + comment;
    return le16(0) + le16(quint32(3 + rest.size())) + char(0) + le16(0) + rest;
}

QByteArray aceFile(const QByteArray& name, quint16 date, quint16 time, quint32 size,
    const QByteArray& data, quint8 type = 1)
{
    QByteArray rest = char(type) + le16(0) + le32(quint32(data.size())) + le32(size) + le16(time)
        + le16(date) + QByteArray(14, '\0') + le16(quint32(name.size())) + name;
    return le16(0) + le16(quint32(rest.size())) + rest + data;
}

// ---- RAR

QByteArray rarArchive(const QList<QByteArray>& blocks)
{
    QByteArray out = QByteArray("Rar!\x1A\x07\x00", 7);
    out += le16(0) + char(0x73) + le16(0) + le16(13) + QByteArray(6, '\0');
    for (const QByteArray& b : blocks)
        out += b;
    return out + le16(0) + char(0x7B) + le16(0) + le16(7);
}

QByteArray rarFile(const QByteArray& name, quint16 date, quint16 time, quint64 size,
    const QByteArray& data, bool large = false)
{
    QByteArray fields = le32(quint32(data.size())) + le32(quint32(size)) + char(3) + le32(0)
        + le16(time) + le16(date) + char(29) + char(0x30) + le16(quint32(name.size())) + le32(0);
    if (large)
        fields += le32(0) + le32(quint32(size >> 32));
    const quint32 headerSize = quint32(7 + fields.size() + name.size());
    return le16(0) + char(0x74) + le16(large ? 0x8100 : 0x8000) + le16(headerSize) + fields + name
        + data;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

} // namespace

class tst_ArchiveListers : public QObject {
    Q_OBJECT
private slots:
    void dateColumn_data();
    void dateColumn();
    void zip_data();
    void zip();
    void zipEveryCut();
    void arj_data();
    void arj();
    void aceVolumes();
    void aceEntries_data();
    void aceEntries();
    void rarVolumes();
    void rarBlocks_data();
    void rarBlocks();
    void volumeNames_data();
    void volumeNames();
    void unreadableFile();

private:
    QTemporaryDir m_dir;
};

void tst_ArchiveListers::dateColumn_data()
{
    QTest::addColumn<int>("date");
    QTest::addColumn<int>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("afternoon") << int(kDate) << int(kTime) << kDateText;
    QTest::newRow("midnight is 12 AM")
        << int(dosDate(1999, 12, 31)) << int(dosTime(0, 0, 0)) << "1999-12-31 12:00:00 AM";
    QTest::newRow("noon is 12 PM")
        << int(dosDate(2020, 2, 29)) << int(dosTime(12, 5, 58)) << "2020-02-29 12:05:58 PM";
    QTest::newRow("month 0") << int(dosDate(2003, 0, 1)) << 0 << kArchiveDatePlaceholder;
    QTest::newRow("31 April") << int(dosDate(2003, 4, 31)) << 0 << kArchiveDatePlaceholder;
    QTest::newRow("hour 24") << int(kDate) << int(dosTime(24, 0, 0)) << kArchiveDatePlaceholder;
    QTest::newRow("62 seconds") << int(kDate) << int(dosTime(1, 0, 62)) << kArchiveDatePlaceholder;
}

void tst_ArchiveListers::dateColumn()
{
    QFETCH(int, date);
    QFETCH(int, time);
    QFETCH(QString, text);
    QCOMPARE(ArchiveDateText(quint16(date), quint16(time)), text);
    QCOMPARE(text.size(), 22);
}

void tst_ArchiveListers::zip_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("text");

    const ZipEntry a { "a" }, b { "b", 2 }, c { "dir/c", 3 };
    QTest::newRow("last stored file first") << zipArchive({ a, b, c }) << true
                                            << header() + entry(kDateText, "3", "dir/c")
            + entry(kDateText, "2", "b") + entry(kDateText, "10", "a");
    QTest::newRow("comment first") << zipArchive({ a }, "hello") << true
                                   << "hello\r\n" + header() + entry(kDateText, "10", "a");
    const QByteArray longName(300, 'n');
    QTest::newRow("name over 255 bytes") << zipArchive({ ZipEntry { longName } }) << true
                                         << header() + entry(kDateText, "10", longName);
    QTest::newRow("size over 2^31") << zipArchive({ ZipEntry { "big", 3000000000u } }) << true
                                    << header() + entry(kDateText, "3000000000", "big");
    ZipEntry zip64 { "huge", 0xFFFFFFFFu };
    zip64.extra = le16(1) + le16(8) + le64(6000000000ULL);
    QTest::newRow("ZIP64 size") << zipArchive({ zip64 }) << true
                                << header() + entry(kDateText, "6000000000", "huge");
    // "PK" inside a name and a whole central signature inside a comment are
    // part of their header, not the start of another.
    ZipEntry stray { "SPKR.TXT" };
    ZipEntry signatureInComment { "x" };
    signatureInComment.comment = QByteArray("PK\x01\x02", 4) + QByteArray(50, 'q');
    QTest::newRow("stray PK") << zipArchive({ a, signatureInComment, stray }) << true
                              << header() + entry(kDateText, "10", "SPKR.TXT")
            + entry(kDateText, "10", "x") + entry(kDateText, "10", "a");
    ZipEntry badDate { "d" };
    badDate.date = dosDate(2003, 13, 1);
    QTest::newRow("invalid date") << zipArchive({ a, badDate }) << true
                                  << header() + entry(kArchiveDatePlaceholder, "10", "d")
            + entry(kDateText, "10", "a");
    QTest::newRow("control characters in a name") << zipArchive({ ZipEntry { "x\r\ny" } }) << true
                                                  << header() + entry(kDateText, "10", "x??y");
    QTest::newRow("no end record") << QByteArray("just text\n") << false << QString();
    QTest::newRow("empty file") << QByteArray() << false << QString();
    QTest::newRow("end record only") << zipArchive({}) << true << header();
}

void tst_ArchiveListers::zip()
{
    QFETCH(QByteArray, image);
    const ArchiveListing l = ListZipImage(image);
    QTEST(l.found, "found");
    QTEST(l.text, "text");
    QVERIFY(l.error.isEmpty());
}

// Every prefix of an archive is read without passing its end; whatever is
// listed is a tail of the full listing.
void tst_ArchiveListers::zipEveryCut()
{
    ZipEntry withExtra { "e", 5 };
    withExtra.extra = le16(1) + le16(8) + le64(7);
    const QByteArray image = zipArchive({ ZipEntry { "a" }, withExtra, ZipEntry { "b" } }, "c");
    for (qsizetype n = 0; n <= image.size(); ++n) {
        const QByteArray cut = image.left(n); // a copy: ASan sees every read past it
        const ArchiveListing l = ListZipImage(cut);
        QVERIFY(l.error.isEmpty());
    }
}

void tst_ArchiveListers::arj_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("failed");

    const quint32 stamp = arjStamp(kDate, kTime);
    QTest::newRow("entries in file order")
        << arjMain("") + arjFile("one.txt", stamp, 100, "abc") + arjFile("sub\\two", stamp, 7, "")
            + arjEnd()
        << true << header() + entry(kDateText, "100", "one.txt") + entry(kDateText, "7", "sub\\two")
        << false;
    QTest::newRow("one-letter comment")
        << arjMain("x") + arjFile("f", stamp, 1, "") + arjEnd() << true
        << "x\r\n" + header() + entry(kDateText, "1", "f") << false;
    QTest::newRow("seconds field 10 is 20 seconds")
        << arjMain("") + arjFile("f", arjStamp(kDate, 14 * 2048 + 30 * 32 + 10), 1, "") + arjEnd()
        << true << header() + entry("2003-07-15 02:30:20 PM", "1", "f") << false;
    // The packed data is skipped, so a header id inside it is never read.
    QTest::newRow("header id inside packed data")
        << arjMain("") + arjFile("f", stamp, 9, QByteArray("\x60\xEA\x05\x00zzzz", 8))
            + arjFile("g", stamp, 2, "") + arjEnd()
        << true << header() + entry(kDateText, "9", "f") + entry(kDateText, "2", "g") << false;
    QTest::newRow("month 0 fails the listing") << arjMain("") + arjFile("f", stamp, 1, "")
            + arjFile("g", arjStamp(dosDate(2003, 0, 1), 0), 1, "")
            + arjEnd() << true << QString() << true;
    QTest::newRow("header size over 2600 ends the walk")
        << arjMain("") + arjFile("f", stamp, 1, "") + QByteArray("\x60\xEA", 2) + le16(2601)
            + QByteArray(40, '\0')
        << true << header() + entry(kDateText, "1", "f") << false;
    QTest::newRow("cut inside a header")
        << (arjMain("") + arjFile("f", stamp, 1, "")).left(60) << true << header() << false;
    QTest::newRow("no header id") << QByteArray("PK\x03\x04 not arj") << false << QString()
                                  << false;
}

void tst_ArchiveListers::arj()
{
    QFETCH(QByteArray, image);
    QFETCH(bool, failed);
    const ArchiveListing l = ListArjImage(image);
    QTEST(l.found, "found");
    QTEST(l.text, "text");
    QCOMPARE(!l.error.isEmpty(), failed);
}

void tst_ArchiveListers::aceVolumes()
{
    const QString base = m_dir.filePath(QStringLiteral("a.ace"));
    writeFile(base, aceMain("") + aceFile("one", kDate, kTime, 11, "xx"));
    writeFile(m_dir.filePath(QStringLiteral("a.c00")),
        aceMain("") + aceFile("two", kDate, kTime, 22, ""));
    writeFile(m_dir.filePath(QStringLiteral("a.c01")),
        aceMain("") + aceFile("three", kDate, kTime, 33, ""));
    // a.c02 is missing: the walk ends there, a.c03 is never read.
    writeFile(m_dir.filePath(QStringLiteral("a.c03")),
        aceMain("") + aceFile("four", kDate, kTime, 4, ""));

    const QString path = base;
    const ArchiveListing l = ListArchiveFile(path, QStringLiteral("ace"));
    QVERIFY(l.found);
    QCOMPARE(l.text,
        base + "\r\n" + header() + entry(kDateText, "11", "one") + "\r\n" + m_dir.filePath("a.c00")
            + "\r\n" + header() + entry(kDateText, "22", "two") + "\r\n" + m_dir.filePath("a.c01")
            + "\r\n" + header() + entry(kDateText, "33", "three") + "\r\n");
    QCOMPARE(path, base);
}

void tst_ArchiveListers::aceEntries_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("entries");

    QTest::newRow("main comment, then files")
        << aceMain("a comment") + aceFile("f", kDate, kTime, 1, "")
            + aceFile("g", kDate, kTime, 2, "pp")
        << true << entry(kDateText, "1", "f") + entry(kDateText, "2", "g");
    QTest::newRow("17:45:10 is 05:45:10 PM")
        << aceMain("") + aceFile("f", dosDate(2001, 1, 2), dosTime(17, 45, 10), 1, "") << true
        << entry("2001-01-02 05:45:10 PM", "1", "f");
    QTest::newRow("recovery record listed as nothing") << aceMain("")
            + aceFile("r", kDate, kTime, 0, "rrrr", 2)
            + aceFile("f", kDate, kTime, 1, "") << true << entry(kDateText, "1", "f");
    QTest::newRow("unknown type ends the volume")
        << aceMain("") + aceFile("r", kDate, kTime, 0, "", 9) + aceFile("f", kDate, kTime, 1, "")
        << true << QString();
    QTest::newRow("name past the end")
        << (aceMain("") + aceFile("name", kDate, kTime, 1, "")).chopped(2) << true << QString();
    QTest::newRow("no signature") << QByteArray(40, '*') << false << QString();
}

void tst_ArchiveListers::aceEntries()
{
    QFETCH(QByteArray, image);
    QFETCH(QString, entries);
    QString text;
    QTEST(ListAceVolume(image, QStringLiteral("/v.ace"), text), "found");
    QCOMPARE(text, text.isEmpty() ? QString() : "/v.ace\r\n" + header() + entries);
}

void tst_ArchiveListers::rarVolumes()
{
    const QString base = m_dir.filePath(QStringLiteral("b.rar"));
    writeFile(base, rarArchive({ rarFile("one", kDate, kTime, 5, "zz") }));
    writeFile(m_dir.filePath(QStringLiteral("b.r00")), QByteArray("no marker"));
    writeFile(m_dir.filePath(QStringLiteral("b.r01")),
        rarArchive({ rarFile("two", kDate, kTime, 6, "") }));
    const ArchiveListing l = ListArchiveFile(base, QStringLiteral("rar"));
    QVERIFY(l.found);
    QCOMPARE(l.text,
        base + "\r\n" + header() + entry(kDateText, "5", "one") + "\r\n" + "\r\n"
            + m_dir.filePath("b.r01") + "\r\n" + header() + entry(kDateText, "6", "two") + "\r\n");

    // Without the signature in any volume only the empty end lines remain.
    const QString plain = m_dir.filePath(QStringLiteral("c.rar"));
    writeFile(plain, QByteArray("Rar! no"));
    const ArchiveListing none = ListArchiveFile(plain, QStringLiteral("rar"));
    QVERIFY(!none.found);
    QCOMPARE(none.text, QStringLiteral("\r\n"));
}

void tst_ArchiveListers::rarBlocks_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("entries");

    QTest::newRow("files in order") << rarArchive(
        { rarFile("a", kDate, kTime, 1, "12345"), rarFile("b\\c", kDate, kTime, 2, "") })
                                    << entry(kDateText, "1", "a") + entry(kDateText, "2", "b\\c");
    QTest::newRow("size over 2^31") << rarArchive({ rarFile("big", kDate, kTime, 3000000000u, "") })
                                    << entry(kDateText, "3000000000", "big");
    QTest::newRow("64-bit size") << rarArchive(
        { rarFile("huge", kDate, kTime, 6000000000ULL, "", true) })
                                 << entry(kDateText, "6000000000", "huge");
    QTest::newRow("version 3 block 0x7A ends the volume") << rarArchive(
        { le16(0) + char(0x7A) + le16(0) + le16(7), rarFile("a", kDate, kTime, 1, "") })
                                                          << QString();
    // A name stored with its Unicode form shows the single-byte part.
    QTest::newRow("Unicode name part")
        << rarArchive({ rarFile(QByteArray("plain\0\x01\x02", 8), kDate, kTime, 1, "") })
        << entry(kDateText, "1", "plain");
    QTest::newRow("file header cut short")
        << rarArchive({ rarFile("a", kDate, kTime, 1, "") }).left(20) + le16(0) + char(0x74)
            + le16(0) + le16(40) + le32(0xFFFFFFF0u)
        << QString();
}

void tst_ArchiveListers::rarBlocks()
{
    QFETCH(QByteArray, image);
    QString text;
    QVERIFY(ListRarVolume(image, QStringLiteral("/v.rar"), text));
    QFETCH(QString, entries);
    QCOMPARE(text, "/v.rar\r\n" + header() + entries);
}

void tst_ArchiveListers::volumeNames_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::newRow("first") << "ace"
                           << "c00";
    QTest::newRow("first in capitals") << "ACE"
                                       << "c00";
    QTest::newRow("c00") << "c00"
                         << "c01";
    QTest::newRow("c09") << "c09"
                         << "c10";
    QTest::newRow("after c99 none") << "c99"
                                    << "";
}

void tst_ArchiveListers::volumeNames()
{
    QFETCH(QString, current);
    QTEST(NextVolumeExtension(current, QStringLiteral("ace"), QLatin1Char('c')), "next");
}

void tst_ArchiveListers::unreadableFile()
{
    const QString path = m_dir.filePath(QStringLiteral("locked.zip"));
    writeFile(path, zipArchive({ ZipEntry { "a" } }));
    QFile::setPermissions(path, QFileDevice::Permissions());
    if (QFileInfo(path).isReadable())
        QSKIP("running as a user who reads every file");
    const ArchiveListing l = ListArchiveFile(path, QStringLiteral("zip"));
    QVERIFY(!l.found);
    QVERIFY(!l.error.isEmpty());
}

QTEST_GUILESS_MAIN(tst_ArchiveListers)
#include "tst_archivelisters.moc"
