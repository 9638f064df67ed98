// Archive listings: archives built byte by byte, each with the exact listing
// it must give.
#include <QtTest>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include "panel/viewers/ArchiveListers.h"

namespace {

// Keeps the low 16 bits and drops the rest without a check, so callers can pass any quint32
// length. le16(300) gives the bytes 2C 01.
QByteArray le16(quint32 v)
{
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char((v >> 8) & 0xFF);
    return b;
}

QByteArray le32(quint32 v)
{
    // The low half must be written first. 3000000000 is 0xB2D05E00 and becomes 00 5E D0 B2.
    return le16(v & 0xFFFF) + le16(v >> 16);
}

QByteArray le64(quint64 v)
{
    // The cast cuts v to its low half. 6000000000 is 0x165A0BC00, so the low half is 0x65A0BC00
    // and the high half is 1.
    return le32(quint32(v)) + le32(quint32(v >> 32));
}

// The standard CRC-32, bit by bit.
quint32 crc32(const QByteArray& bytes)
{
    // Starting from all ones and inverting at the end belongs to the standard CRC-32. An empty
    // input therefore gives 0.
    quint32 r = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // Without the cast a byte of 0x80 or more could be sign-extended, and the XOR would then
        // flip the upper 24 bits too.
        r ^= uchar(c);
        // One round per bit: 0u - (r & 1) is all ones when the bit shifted out is 1 and zero
        // otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1)));
    }
    return ~r;
}

// Packs the day into bits 0 to 4, the month into 5 to 8 and the years since 1980 above them:
// 2003-07-15 is 23 * 512 + 7 * 32 + 15 = 12015. Nothing is range-checked, because the rows for
// invalid dates need month 0, month 13 or 31 April encoded as given.
quint16 dosDate(int y, int m, int d)
{
    return quint16((y - 1980) * 512 + m * 32 + d);
}

// Seconds are stored in steps of two, so an odd second loses one. 14:30:04 is 14 * 2048 + 30 * 32
// + 2 = 29634. Hour 24 and second 62 still fit their fields, which lets a test build them.
quint16 dosTime(int h, int mi, int s)
{
    return quint16(h * 2048 + mi * 32 + s / 2);
}

const quint16 kDate = dosDate(2003, 7, 15);
const quint16 kTime = dosTime(14, 30, 4);
// Written out by hand rather than computed, so that it checks the conversion. It must change
// together with kDate and kTime.
const QString kDateText = QStringLiteral("2003-07-15 02:30:04 PM");

// Two lines, the column titles and an empty one. listingBound subtracts exactly these two when it
// counts entries.
QString header()
{
    return QStringLiteral("Date                  \tSize      \tName\r\n\r\n");
}

// leftJustified pads but does not cut, so a size of more than ten digits would widen its column
// instead of losing digits. "3000000000" just fills it.
QString entry(const QString& date, const QString& size, const QString& name)
{
    return date + QLatin1Char('\t') + size.leftJustified(10) + QLatin1Char('\t') + name
        + QStringLiteral("\r\n");
}

// ---- ZIP

struct ZipEntry {
    // Not explicit, so a braced name converts to an entry inside a list. The default size of 10 is
    // the "10" in the expected listings.
    ZipEntry(const QByteArray& n, quint32 s = 10)
        : name(n)
        , size(s)
    {
    }
    // Raw bytes, with no encoding implied. zipNames depends on being able to put any byte here.
    QByteArray name;
    quint32 size;
    quint16 date = kDate;
    quint16 time = kTime;
    // Complete extra records, each with its own id and length, such as the ZIP64 record made of
    // le16(1), le16(8) and a 64-bit size.
    QByteArray extra;
    QByteArray comment;
    // Bit 0x0800 declares the name to be UTF-8; zipNames_data sets it.
    quint16 flags = 0;
};

// Builds one central directory header: 46 fixed bytes, then name, extra area and comment. The
// three lengths come from the fields themselves, so they agree with what follows, and a name of
// one byte gives 47 bytes. The time goes in before the date.
QByteArray zipCentral(const ZipEntry& e)
{
    return "PK\x01\x02" + le16(20) + le16(20) + le16(e.flags) + le16(0) + le16(e.time)
        + le16(e.date) + le32(0) + le32(e.size) + le32(e.size) + le16(quint32(e.name.size()))
        + le16(quint32(e.extra.size())) + le16(quint32(e.comment.size())) + le16(0) + le16(0)
        + le32(0) + le32(0) + e.name + e.extra + e.comment;
}

// Local headers and data first (content that does not matter here), then the
// central directory in the given order and the end record.
QByteArray zipArchive(const QList<ZipEntry>& entries, const QByteArray& comment = {})
{
    // The local part is a signature, 26 zero bytes, the name and four data bytes, so one entry "a"
    // takes 35 bytes. Its own length fields stay zero, because the expected listings follow the
    // central directory alone.
    QByteArray out;
    for (const ZipEntry& e : entries)
        out += "PK\x03\x04" + QByteArray(26, '\0') + e.name + "data";
    // Taken between the two loops, since the end record needs the offset where the directory
    // starts. For one entry "a" that is 35, and the directory size computed below is 47.
    const qint64 cdStart = out.size();
    for (const ZipEntry& e : entries)
        out += zipCentral(e);
    const quint32 cdSize = quint32(out.size() - cdStart);
    // The end record is 22 bytes plus the comment. It must come last and carry the real comment
    // length, as a reader searches for it from the end of the file.
    out += "PK\x05\x06" + le16(0) + le16(0) + le16(quint32(entries.size()))
        + le16(quint32(entries.size())) + le32(cdSize) + le32(quint32(cdStart))
        + le16(quint32(comment.size())) + comment;
    return out;
}

// ---- ARJ

// The basic header's id, size, bytes and CRC, then no extended header.
QByteArray arjHeader(const QByteArray& basic)
{
    // The size and the CRC cover the basic bytes alone, neither the id nor the size field. A test
    // that changes a byte of the basic part afterwards therefore gets a CRC mismatch.
    return "\x60\xEA" + le16(quint32(basic.size())) + basic + le32(crc32(basic)) + le16(0);
}

// The main header holds the archive name and the comment, each ended by a 0 byte. With an empty
// comment the basic part is 30 + 8 + 2 = 40 bytes and the whole header 50, which the cut rows of
// arj_data count on.
QByteArray arjMain(const QByteArray& comment)
{
    QByteArray basic(30, '\0'); // offsets 4 to 33, the fixed part
    // The first byte gives the length of the fixed part, and the name is read from right behind
    // it. It must stay equal to the size of the array above.
    basic[0] = char(30);
    return arjHeader(basic + "test.arj" + '\0' + comment + '\0');
}

constexpr quint8 kArjDos = 0;
// The host decides two things for an entry: how its name is decoded, and whether its stamp is a
// DOS date and time or a Unix time.
constexpr quint8 kArjUnix = 2;

// The listed size and the packed data are independent: the header stores data.size() as the packed
// length and `size` as the original one. A row can thus claim 100 bytes and carry three.
QByteArray arjFile(const QByteArray& name, quint32 stamp, quint32 size, const QByteArray& data,
    quint8 host = kArjDos)
{
    // Puts the host in the fourth byte, behind the fixed length and two zero bytes. These eight
    // bytes and the three 32-bit fields below make the 20 that the padding subtracts from 30.
    QByteArray basic = char(30) + QByteArray(2, '\0') + char(host) + QByteArray(4, '\0');
    basic += le32(stamp) + le32(quint32(data.size())) + le32(size);
    basic += QByteArray(30 - 20, '\0'); // offsets 24 to 33
    // The two zeros end the name and an empty comment. The data stays outside the header and its
    // CRC, so a reader has to skip it by the packed length.
    return arjHeader(basic + name + '\0' + '\0') + data;
}

// A header id followed by a basic size of 0 marks the end of the archive; no CRC follows.
QByteArray arjEnd()
{
    return QByteArray("\x60\xEA", 2) + le16(0);
}

// The date takes the upper half and the time the lower one, so kDate and kTime give 0x2EEF73C2.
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
    // The size counts everything after the size field: one byte of type, two of flags, then rest.
    // The same 2 + 2 + 1 + 2 bytes put the signature at offset 7. The CRC field is left at 0, and
    // the tests still expect such a volume to be listed.
    return le16(0) + le16(quint32(3 + rest.size())) + char(0) + le16(0) + rest;
}

// Type 1 is a file. The rows pass 2 for a record that is skipped and 9 for a type that ends the
// volume.
QByteArray aceFile(const QByteArray& name, quint16 date, quint16 time, quint32 size,
    const QByteArray& data, quint8 type = 1)
{
    // The time is written before the date, the reverse of the parameter order. Type and flags are
    // part of rest here, so the header size below needs no extra 3 as in aceMain.
    QByteArray rest = char(type) + le16(0) + le32(quint32(data.size())) + le32(size) + le16(time)
        + le16(date) + QByteArray(14, '\0') + le16(quint32(name.size())) + name;
    return le16(0) + le16(quint32(rest.size())) + rest + data;
}

// ---- RAR

QByteArray rarArchive(const QList<QByteArray>& blocks, quint16 flags = 0)
{
    // The length is given because the marker ends in a 0 byte, which a plain string constructor
    // would drop.
    QByteArray out = QByteArray("Rar!\x1A\x07\x00", 7);
    // The archive header is 13 bytes: seven of CRC, type 0x73, flags and size, then six zeros.
    // Marker and header together take the first 20 bytes, the point where the "file header cut
    // short" row cuts.
    out += le16(0) + char(0x73) + le16(flags) + le16(13) + QByteArray(6, '\0');
    for (const QByteArray& b : blocks)
        out += b;
    // The end block is a bare seven-byte header of type 0x7B. hugeSparseVolumes chops exactly
    // these seven bytes off.
    return out + le16(0) + char(0x7B) + le16(0) + le16(7);
}

// A size of 2^32 or more needs `large`; otherwise its upper half is not written. In `flags`,
// 0x0200 marks a name in the Unicode or UTF-8 form.
QByteArray rarFile(const QByteArray& name, quint16 date, quint16 time, quint64 size,
    const QByteArray& data, bool large = false, quint16 flags = 0)
{
    QByteArray fields = le32(quint32(data.size())) + le32(quint32(size)) + char(3) + le32(0)
        + le16(time) + le16(date) + char(29) + char(0x30) + le16(quint32(name.size())) + le32(0);
    // The high halves of the packed and the unpacked size go between the fixed fields and the
    // name. For 6000000000 the second one is 1.
    if (large)
        fields += le32(0) + le32(quint32(size >> 32));
    // The seven bytes are the CRC, type, flags and size in front of the fields. The packed data is
    // not counted, so the name "a" gives 7 + 25 + 1 = 33.
    const quint32 headerSize = quint32(7 + fields.size() + name.size());
    // 0x8000 says that data follows the header, and 0x0100 announces the two high halves. That
    // second bit has to match the fields added above, or the name would be read eight bytes off.
    return le16(0) + char(0x74) + le16((large ? 0x8100 : 0x8000) | flags) + le16(headerSize)
        + fields + name + data;
}

// ---- RAR 5

QByteArray vint(quint64 v)
{
    QByteArray b;
    // The loop runs at least once, so 0 still gives one byte. Seven bits are written per round,
    // lowest first, and the top bit says that another byte follows: 300 becomes AC 02.
    do {
        uchar c = v & 0x7F;
        v >>= 7;
        if (v)
            c |= 0x80;
        b += char(c);
    } while (v);
    return b;
}

// CRC, header size, type, flags, the extra and data sizes when there are
// any, the type's fields and the extra area; then the data.
QByteArray rar5Block(quint64 type, const QByteArray& fields, const QByteArray& extra = {},
    const QByteArray& data = {})
{
    // Flag 1 announces an extra area and flag 2 data. An empty area gets neither its flag nor a
    // size, so the header stays valid for both.
    QByteArray body = vint(type) + vint((extra.isEmpty() ? 0 : 1) | (data.isEmpty() ? 0 : 2));
    if (!extra.isEmpty())
        body += vint(quint64(extra.size()));
    if (!data.isEmpty())
        body += vint(quint64(data.size()));
    // The extra area must end the header, as a reader finds it by its size counted back from the
    // end.
    body += fields + extra;
    // The size counts from the type onwards and the CRC covers the size field as well, but not the
    // data. The end block of type 5 has the body 05 00 00, so its checked part is 03 05 00 00 and
    // the block takes eight bytes.
    const QByteArray sized = vint(quint64(body.size())) + body;
    return le32(crc32(sized)) + sized + data;
}

constexpr quint32 kUnixTime = 1'058'291'110; // 2003-07-15 17:45:10 UTC
// Holds only when local time is UTC, which initTestCase sets before the tests run.
const QString kUnixText = QStringLiteral("2003-07-15 05:45:10 PM");

// A file header; with a time the header's own Unix time field is set.
QByteArray rar5File(const QByteArray& name, quint64 size, std::optional<quint32> time = kUnixTime,
    const QByteArray& extra = {}, const QByteArray& data = {}, bool folder = false)
{
    // Bit 1 marks a folder, 2 a Unix time and 4 a CRC of the data. The fields below must follow
    // these bits: a flag without its field would shift all that comes after it, the name included.
    const quint64 fileFlags = (folder ? 1 : 0) | (time ? 2 : 0) | 4;
    QByteArray fields = vint(fileFlags) + vint(size) + vint(0x20);
    // The optional tells "no time" from time 0. With 0 the field is written and holds 1970, which
    // the "wins" row uses as the value to be overridden.
    if (time)
        fields += le32(*time);
    fields += le32(0x12345678) + vint(0) + vint(1) + vint(quint64(name.size())) + name;
    return rar5Block(2, fields, extra, data);
}

// A file time record of the extra area: flags, then the modification time.
QByteArray rar5TimeRecord(quint64 flags, const QByteArray& time)
{
    // 3 is the record type. In the flags, 0x02 says that a modification time is present and 0x01
    // that it is a 32-bit Unix time instead of a 64-bit Windows one.
    const QByteArray record = vint(3) + vint(flags) + time;
    // The leading size counts the record without the size field itself.
    return vint(quint64(record.size())) + record;
}

// Without the end block the last file ends the image, so a test can chop bytes off that very file.
QByteArray rar5Archive(const QList<QByteArray>& blocks, bool end = true)
{
    QByteArray out = QByteArray("Rar!\x1A\x07\x01\x00", 8) + rar5Block(1, vint(0));
    for (const QByteArray& b : blocks)
        out += b;
    return end ? out + rar5Block(5, vint(0)) : out;
}

void writeSparse(const QString& path, const QByteArray& head, qint64 size)
{
    QFile f(path);
    // By default a failing QVERIFY returns from this helper alone. The failure is recorded, but
    // the calling test goes on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(head), qint64(head.size()));
    // Growing the file leaves a hole that reads as zeros and takes next to no disk space where the
    // file system supports it.
    QVERIFY(f.resize(size));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // WriteOnly also empties an existing file, so a test can reuse a path without a longer earlier
    // content showing behind the new one.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// An archive of three files of 600 random bytes each, made by a tool in a
// folder of `base`; empty (with a warning) when the tool is missing or fails.
QByteArray archiveMadeBy(const QString& base, const QString& program, const QStringList& arguments)
{
    // An empty result means "no row for this tool": a missing program gives a warning and not a
    // failure, and each caller tests for it before adding rows.
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        qWarning("%s not installed (scripts/deps.sh installs it): not run", qPrintable(program));
        return {};
    }
    // A folder per program, because zip and 7z are both told to write an out.zip.
    const QString src = base + QStringLiteral("/src-") + program;
    QDir().mkpath(src);
    // The fixed seed gives the same files in every run. Random bytes hardly compress, so the three
    // files keep about 1800 bytes of data in the archive and a cut at 800 falls well before its
    // central directory.
    QRandomGenerator random(7);
    for (const char* name : { "one.bin", "two.bin", "three.bin" }) {
        QByteArray bytes(600, '\0');
        for (char& c : bytes)
            c = char(random.bounded(256));
        writeFile(src + QLatin1Char('/') + QLatin1String(name), bytes);
    }
    QProcess p;
    p.setWorkingDirectory(src);
    // The names are relative to the working directory set above. The archive name has to be the
    // last of `arguments`, as it is read back from there below.
    p.start(program, arguments + QStringList { "one.bin", "two.bin", "three.bin" });
    // waitForFinished also returns false when the program could not be started, and after two
    // minutes without an end.
    if (!p.waitForFinished(120'000) || p.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
        return {};
    }
    QFile out(src + QLatin1Char('/') + arguments.last());
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order declared here and calls each _data slot before its
// test. The image tests call one lister with bytes in memory; the volume tests write files and go
// through ListArchiveFile, which finds further volumes by name. A new slot needs a declaration
// here to run at all.
class tst_ArchiveListers : public QObject {
    Q_OBJECT
private slots:
    // Called by Qt Test before all other slots, wherever it is defined. If it fails, the tests are
    // not run.
    void initTestCase();
    void dateColumn_data();
    void dateColumn();
    void zip_data();
    void zip();
    void zipEveryCut();
    void zipNames_data();
    void zipNames();
    void listingBound_data();
    void listingBound();
    void damagedArchives_data();
    void damagedArchives();
    void arj_data();
    void arj();
    void arjNames_data();
    void arjNames();
    void aceVolumes();
    void aceEntries_data();
    void aceEntries();
    void rarVolumes();
    void rarBlocks_data();
    void rarBlocks();
    void rarSignatures_data();
    void rarSignatures();
    void rarUnicodeNames_data();
    void rarUnicodeNames();
    void rar5Blocks_data();
    void rar5Blocks();
    void rar5Volumes();
    void hugeSparseVolumes();
    void headerBudget();
    void volumeNames_data();
    void volumeNames();
    void unreadableFile();
    void realArchives();

private:
    // Shared by most tests and removed with its content at the end. The file names must stay
    // distinct between tests, because a stray .r00 or .c00 beside an archive would be listed as
    // its next volume.
    QTemporaryDir m_dir;
};

// The expected texts are literals. DOS fields can encode moments that do not exist, and for each
// of those the placeholder must come back instead of a rolled-over date.
void tst_ArchiveListers::dateColumn_data()
{
    QTest::addColumn<int>("date");
    QTest::addColumn<int>("time");
    QTest::addColumn<QString>("text");
    // The casts to int matter: a value must have exactly the type its column was declared with.
    QTest::newRow("afternoon") << int(kDate) << int(kTime) << kDateText;
    QTest::newRow("midnight is 12 AM")
        << int(dosDate(1999, 12, 31)) << int(dosTime(0, 0, 0)) << "1999-12-31 12:00:00 AM";
    QTest::newRow("noon is 12 PM")
        << int(dosDate(2020, 2, 29)) << int(dosTime(12, 5, 58)) << "2020-02-29 12:05:58 PM";
    QTest::newRow("month 0") << int(dosDate(2003, 0, 1)) << 0 << kArchiveDatePlaceholder;
    // 31 fits the five-bit day field, so a mere field range check would pass it. Only the length
    // of the month rules it out.
    QTest::newRow("31 April") << int(dosDate(2003, 4, 31)) << 0 << kArchiveDatePlaceholder;
    QTest::newRow("hour 24") << int(kDate) << int(dosTime(24, 0, 0)) << kArchiveDatePlaceholder;
    // 62 is stored as 31, the largest value of the five-bit field, and reads back as 62.
    QTest::newRow("62 seconds") << int(kDate) << int(dosTime(1, 0, 62)) << kArchiveDatePlaceholder;
}

void tst_ArchiveListers::dateColumn()
{
    QFETCH(int, date);
    QFETCH(int, time);
    QFETCH(QString, text);
    QCOMPARE(ArchiveDateText(quint16(date), quint16(time)), text);
    // Real dates and the placeholder share one width, so the size column lines up. listedEntries
    // also recognises entry lines by these 22 characters.
    QCOMPARE(text.size(), 22);
}

void tst_ArchiveListers::zip_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("text");

    const ZipEntry a { "a" }, b { "b", 2 }, c { "dir/c", 3 };
    // The listing runs from the last central header to the first, so the expected entries stand in
    // reverse order in all ZIP rows.
    QTest::newRow("last stored file first") << zipArchive({ a, b, c }) << true
                                            << header() + entry(kDateText, "3", "dir/c")
            + entry(kDateText, "2", "b") + entry(kDateText, "10", "a");
    QTest::newRow("comment first") << zipArchive({ a }, "hello") << true
                                   << "hello\r\n" + header() + entry(kDateText, "10", "a");
    // 300 does not fit in one byte, so a length or buffer limited to 255 would show a cut name.
    const QByteArray longName(300, 'n');
    QTest::newRow("name over 255 bytes") << zipArchive({ ZipEntry { longName } }) << true
                                         << header() + entry(kDateText, "10", longName);
    // Read as a signed 32-bit number this size would come out as -1294967296.
    QTest::newRow("size over 2^31") << zipArchive({ ZipEntry { "big", 3000000000u } }) << true
                                    << header() + entry(kDateText, "3000000000", "big");
    // All ones in the 32-bit field say that the real size is in the extra record with id 1. The
    // record below holds eight bytes, the value 6000000000.
    ZipEntry zip64 { "huge", 0xFFFFFFFFu };
    zip64.extra = le16(1) + le16(8) + le64(6000000000ULL);
    QTest::newRow("ZIP64 size") << zipArchive({ zip64 }) << true
                                << header() + entry(kDateText, "6000000000", "huge");
    // "PK" inside a name and a whole central signature inside a comment are
    // part of their header, not the start of another.
    ZipEntry stray { "SPKR.TXT" };
    ZipEntry signatureInComment { "x" };
    // Signature and filler are 54 bytes, more than the 46 of a fixed central header. A search for
    // signatures would take them for an entry, while a walk by the stored lengths passes them.
    signatureInComment.comment = QByteArray("PK\x01\x02", 4) + QByteArray(50, 'q');
    QTest::newRow("stray PK") << zipArchive({ a, signatureInComment, stray }) << true
                              << header() + entry(kDateText, "10", "SPKR.TXT")
            + entry(kDateText, "10", "x") + entry(kDateText, "10", "a");
    ZipEntry badDate { "d" };
    badDate.date = dosDate(2003, 13, 1);
    // A bad date costs the ZIP entry its date only and the entry is still listed. In ARJ the same
    // mistake fails the whole listing.
    QTest::newRow("invalid date") << zipArchive({ a, badDate }) << true
                                  << header() + entry(kArchiveDatePlaceholder, "10", "d")
            + entry(kDateText, "10", "a");
    // Each kind of line end, CR LF, LF and a lone CR, comes out as CR LF, and the control byte
    // 0x01 as "?".
    QTest::newRow("comment lines")
        << zipArchive({ a }, "line1\r\nline2\nline3\rx\x01y") << true
        << "line1\r\nline2\r\nline3\r\nx?y\r\n" + header() + entry(kDateText, "10", "a");
    // Inside a name CR and LF become "?" one by one. Left as they are, they would break the entry
    // over two lines.
    QTest::newRow("control characters in a name") << zipArchive({ ZipEntry { "x\r\ny" } }) << true
                                                  << header() + entry(kDateText, "10", "x??y");
    QTest::newRow("no end record") << QByteArray("just text\n") << false << QString();
    QTest::newRow("empty file") << QByteArray() << false << QString();
    // A 22-byte archive without entries is still a ZIP: it is found, with the titles alone. Plain
    // text and an empty file are not found, and neither reports an error.
    QTest::newRow("end record only") << zipArchive({}) << true << header();
}

void tst_ArchiveListers::zip()
{
    // No row here may set an error, not even those that are no archive. Errors are the subject of
    // zipEveryCut and damagedArchives.
    QFETCH(QByteArray, image);
    const ArchiveListing l = ListZipImage(image);
    QTEST(l.found, "found");
    QTEST(l.text, "text");
    QVERIFY(l.error.isEmpty());
}

// Every prefix of an archive is read without passing its end; one cut before
// its end record says that the archive is damaged.
void tst_ArchiveListers::zipEveryCut()
{
    // The extra area and the one-letter comment give the cuts more structures to fall into,
    // including the last byte behind an otherwise whole end record.
    ZipEntry withExtra { "e", 5 };
    withExtra.extra = le16(1) + le16(8) + le64(7);
    const QByteArray image = zipArchive({ ZipEntry { "a" }, withExtra, ZipEntry { "b" } }, "c");
    for (qsizetype n = 0; n <= image.size(); ++n) {
        const QByteArray cut = image.left(n); // a copy: ASan sees every read past it
        const ArchiveListing l = ListZipImage(cut);
        // With four bytes the signature of the first local header is complete, so from there on
        // "not found" must come with an error. Shorter cuts could be any file and stay silent, and
        // a found listing has no error.
        QCOMPARE(!l.error.isEmpty(), n >= 4 && !l.found);
    }
}

// Names without the UTF-8 flag are code page 437 unless they are valid UTF-8;
// names with it are UTF-8 (Windows-1252 when they are not).
void tst_ArchiveListers::zipNames_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("shown");
    const auto archive = [](const QByteArray& name, quint16 flags) {
        ZipEntry e { name };
        e.flags = flags;
        return zipArchive({ e });
    };
    constexpr quint16 kUtf8 = 0x0800;
    // The bytes of Python's test archive for "æå".
    QTest::newRow("code page 437") << archive("\x91\x86", 0) << u"æå"_qs;
    // The bytes C9 CD BB draw a box in code page 437 and E0 E1 E6 are its Greek letters. They form
    // no valid UTF-8, so the fallback is used.
    QTest::newRow("code page 437 box and Greek")
        << archive("\xc9\xcd\xbb \xe0\xe1\xe6", 0) << u"╔═╗ αßµ"_qs;
    // Read as code page 437 the bytes C3 A9 would show as two symbols. Being valid UTF-8 counts
    // for more than the missing flag.
    QTest::newRow("valid UTF-8 without the flag") << archive("caf\xc3\xa9", 0) << u"café"_qs;
    QTest::newRow("UTF-8 with the flag") << archive("caf\xc3\xa9", kUtf8) << u"café"_qs;
    // The same two bytes as in the first row, now with the flag: the fallback is Windows-1252,
    // where 91 and 86 are a quotation mark and a dagger.
    QTest::newRow("the flag on bytes that are no UTF-8")
        << archive("\x91\x86", kUtf8) << u"\u2018\u2020"_qs;
    QTest::newRow("control characters without the flag") << archive("\x01\x91\x0d", 0) << u"?æ?"_qs;
    QTest::newRow("plain ASCII") << archive("dir/a.txt", 0) << u"dir/a.txt"_qs;

    // Info-ZIP's zip stores a name that is no UTF-8 as its bytes, without the flag.
    if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty()) {
        qWarning("zip not installed (scripts/deps.sh installs it): not run");
        // The rows added so far still run; only the one that needs the tool is left out.
        return;
    }
    // The path is kept as bytes and the file made with ::open, since the bytes 91 86 are no valid
    // UTF-8 and would not survive a trip through QString.
    const QByteArray folder = QFile::encodeName(m_dir.filePath(QStringLiteral("names")));
    QVERIFY(QDir().mkpath(QFile::decodeName(folder)));
    const int fd = ::open(folder + "/\x91\x86.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    QProcess p;
    p.setWorkingDirectory(QFile::decodeName(folder));
    // zip walks the folder itself with -r, so the undecodable name need not be passed as an
    // argument.
    p.start(QStringLiteral("zip"), { "-q", "-r", "../names.zip", "." });
    QVERIFY(p.waitForFinished(120'000));
    ::unlink(folder + "/\x91\x86.txt");
    // Checked only after the file has been unlinked. A failing check returns at once and would
    // leave a name behind that the temporary folder cannot remove.
    QCOMPARE(p.exitCode(), 0);
    QFile made(m_dir.filePath(QStringLiteral("names.zip")));
    QVERIFY(made.open(QIODevice::ReadOnly));
    QTest::newRow("code page 437 by zip") << made.readAll() << u"æå.txt"_qs;
}

void tst_ArchiveListers::zipNames()
{
    QFETCH(QByteArray, image);
    QFETCH(QString, shown);
    const ArchiveListing l = ListZipImage(image);
    // The tab in front and the line end behind pin the whole name column, so a name with one
    // character too many fails as well.
    QVERIFY2(
        l.text.contains(QLatin1Char('\t') + shown + QStringLiteral("\r\n")), qPrintable(l.text));
}

// A listing at its bound is whole and says nothing; one header more is left
// out with the line that says so.
void tst_ArchiveListers::listingBound_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<qint64>("headers");
    for (const QString& format : { QStringLiteral("zip"), QStringLiteral("rar") }) {
        // One below, at and one above the limit: an off-by-one in either direction breaks at least
        // one row.
        for (const qint64 n :
            { kArchiveHeaderLimit - 1, kArchiveHeaderLimit, kArchiveHeaderLimit + 1 })
            QTest::newRow(
                QStringLiteral("%1, %2 headers").arg(format).arg(n).toLatin1().constData())
                << format << n;
    }
}

void tst_ArchiveListers::listingBound()
{
    QFETCH(QString, format);
    QFETCH(qint64, headers);
    QByteArray image;
    // The number of file entries. For RAR it is lowered below, because the archive header takes
    // one of the counted headers.
    qint64 entries = headers;
    if (format == "zip") {
        // One file's local header and data, then a central directory that
        // names it over and over.
        image = "PK\x03\x04" + QByteArray(26, '\0') + "a" + QByteArray(100, 'd');
        const qint64 start = image.size();
        // One header of 47 bytes is repeated, which keeps the image small enough to build for any
        // number of headers. The reserve adds 22 for the end record.
        const QByteArray one = zipCentral(ZipEntry { "a" });
        image.reserve(start + one.size() * headers + 22);
        for (qint64 i = 0; i < headers; ++i)
            image += one;
        // image.size() is still the size without the record here, so the difference is the size of
        // the directory. The two counts are fixed at 0xFFFF, while the expected number of lines
        // follows the headers that are really there.
        image += "PK\x05\x06" + le16(0) + le16(0) + le16(0xFFFF) + le16(0xFFFF)
            + le32(quint32(image.size() - start)) + le32(quint32(start)) + le16(0);
    } else {
        // The archive header counts too; the end block does not.
        const QByteArray one = rarFile("a", kDate, kTime, 1, "");
        QByteArray blocks;
        blocks.reserve(one.size() * headers);
        // Starts at 1 and so appends headers - 1 file blocks; with the archive header that makes
        // `headers` in all.
        for (qint64 i = 1; i < headers; ++i)
            blocks += one;
        image = rarArchive({ blocks });
        entries = headers - 1;
    }
    QString text;
    if (format == "zip")
        text = ListZipImage(image).text;
    else
        QVERIFY(ListRarVolume(image, QStringLiteral("/v.rar"), text));
    const bool over = headers > kArchiveHeaderLimit;
    QCOMPARE(text.endsWith(ArchiveBudgetLine()), over);
    // Lines: the volume line (RAR), the header and its empty line, the entries
    // and the bound's line.
    const qint64 listed = text.count(QLatin1Char('\n')) - (format == "rar") - 2 - over;
    // Over the limit just one entry is missing. With limit + 1 headers a ZIP shows limit entries,
    // and a RAR shows limit - 1, as its archive header used up one.
    QCOMPARE(listed, over ? entries - 1 : entries);
}

void tst_ArchiveListers::arj_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("text");
    // Kept apart from `found`: a file with an ARJ header id but a broken main header is found and
    // fails, while a file without an id does neither.
    QTest::addColumn<bool>("failed");

    const quint32 stamp = arjStamp(kDate, kTime);
    // ARJ entries are expected in the order of the file, unlike those of a ZIP.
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
    // The valid entry "f" in front is not kept: the text is empty and the error is set.
    QTest::newRow("month 0 fails the listing") << arjMain("") + arjFile("f", stamp, 1, "")
            + arjFile("g", arjStamp(dosDate(2003, 0, 1), 0), 1, "")
            + arjEnd() << true << QString() << true;
    // A later header that cannot be real ends the listing without an error, and the entries before
    // it stay. 2601 is the first size over the bound.
    QTest::newRow("header size over 2600 ends the walk")
        << arjMain("") + arjFile("f", stamp, 1, "") + QByteArray("\x60\xEA", 2) + le16(2601)
            + QByteArray(40, '\0')
        << true << header() + entry(kDateText, "1", "f") << false;
    // The main header takes 50 bytes, so the cut falls ten bytes into the header of "f". The main
    // header was whole, so this is an empty listing and no failure.
    QTest::newRow("cut inside a header")
        << (arjMain("") + arjFile("f", stamp, 1, "")).left(60) << true << header() << false;
    QTest::newRow("no header id") << QByteArray("PK\x03\x04 not arj") << false << QString()
                                  << false;

    // Made on Unix: the field is a Unix time (the tests run in UTC), whatever
    // its bits would say as a DOS date.
    const quint32 unix = 1'058'291'110; // 2003-07-15 17:45:10
    // A Unix entry and a DOS entry in one archive: the host is taken from each file header, not
    // once for the archive.
    QTest::newRow("Unix time") << arjMain("") + arjFile("u", unix, 3, "", kArjUnix)
            + arjFile("d", stamp, 4, "") + arjEnd()
                               << true
                               << header() + entry("2003-07-15 05:45:10 PM", "3", "u")
            + entry(kDateText, "4", "d")
                               << false;
    // As a DOS date 0x6F80 has day 0 and would fail the listing, so this row passes only if the
    // stamp is never checked as one.
    QTest::newRow("Unix time no DOS date")
        << arjMain("") + arjFile("u", 0x6F80'0000u, 3, "", kArjUnix) + arjEnd() << true
        << header() + entry("2029-04-12 03:39:44 AM", "3", "u") << false;

    // Comments keep their lines; other control characters show as "?".
    QTest::newRow("comment lines") << arjMain("one\r\ntwo\nthree\rfour\tfive") + arjEnd() << true
                                   << "one\r\ntwo\r\nthree\r\nfour?five\r\n" + header() << false;

    // The first header must check out.
    QByteArray badCrc = arjMain("") + arjFile("f", stamp, 1, "") + arjEnd();
    // Offset 10 lies behind the two-byte id and the two-byte size, in the part that the CRC
    // covers. The stored CRC stays as it was and no longer matches.
    badCrc[10] = 'x';
    QTest::newRow("main header CRC wrong") << badCrc << true << QString() << true;
    QTest::newRow("fake header id only")
        << QByteArray("text with a stray \x60\xEA\x10\x00 pair in it\n") << true << QString()
        << true;
    // The id stands right behind the searched range, so the file counts as no ARJ at all and sets
    // no error.
    QTest::newRow("header id past the stub limit")
        << QByteArray(kArchiveStubLimit, ' ') + arjMain("") + arjEnd() << false << QString()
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

// An entry made on MS-DOS is code page 437 unless it is valid UTF-8, as a
// ZIP name without the UTF-8 flag; one made elsewhere UTF-8, else
// Windows-1252.
void tst_ArchiveListers::arjNames_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("shown");
    const quint32 stamp = arjStamp(kDate, kTime);
    // Only the host byte differs between rows with the same name, so a different result can come
    // only from how the host is used.
    const auto archive = [&](const QByteArray& name, quint8 host) {
        return arjMain("") + arjFile(name, stamp, 1, "", host) + arjEnd();
    };
    // 0x81 is "ü" in code page 437, and a lone 0x81 is no valid UTF-8.
    QTest::newRow("MS-DOS: code page 437") << archive("M\x81ller", kArjDos) << u"Müller"_qs;
    QTest::newRow("MS-DOS: box and Greek")
        << archive("\xc9\xcd\xbb \xe0\xe1\xe6", kArjDos) << u"╔═╗ αßµ"_qs;
    QTest::newRow("MS-DOS: valid UTF-8") << archive("caf\xc3\xa9", kArjDos) << u"café"_qs;
    QTest::newRow("Unix: UTF-8") << archive("caf\xc3\xa9", kArjUnix) << u"café"_qs;
    QTest::newRow("Unix: no UTF-8 is Windows-1252")
        << archive("\x91\x86", kArjUnix) << u"\u2018\u2020"_qs;
    QTest::newRow("MS-DOS: control characters") << archive("\x01\x91", kArjDos) << u"?æ"_qs;

    // arj writes a name's bytes as they are; with -2d it marks the entry as
    // made on MS-DOS.
    if (QStandardPaths::findExecutable(QStringLiteral("arj")).isEmpty()) {
        qWarning("arj not installed (scripts/deps.sh installs it): not run");
        return;
    }
    const QByteArray folder = QFile::encodeName(m_dir.filePath(QStringLiteral("arj-names")));
    QVERIFY(QDir().mkpath(QFile::decodeName(folder)));
    for (const QByteArray& name : { QByteArray("M\x81ller.txt"), QByteArray("caf\xc3\xa9.txt") }) {
        const int fd = ::open(folder + "/" + name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "x", 1), ssize_t(1));
        ::close(fd);
    }
    // Runs arj in the folder and returns the archive's bytes, or an empty array on any failure.
    // The lambda does not assert, so that the files can be unlinked before the results are
    // checked.
    const auto made = [&](const QStringList& switches, const QString& archiveName) {
        QProcess p;
        p.setWorkingDirectory(QFile::decodeName(folder));
        p.start(QStringLiteral("arj"),
            // A wildcard, as a name that is no UTF-8 has no QString to pass.
            QStringList { "a", "-y" } + switches + QStringList { "../" + archiveName, "*.txt" });
        if (!p.waitForFinished(120'000) || p.exitCode() != 0)
            return QByteArray();
        QFile out(m_dir.filePath(archiveName));
        return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
    };
    // Both archives hold both files, which is why one image serves two rows below.
    const QByteArray dos = made({ "-2d" }, QStringLiteral("dos.arj"));
    const QByteArray unix = made({}, QStringLiteral("unix.arj"));
    // By their bytes: the temporary folder cannot remove a name that is no
    // UTF-8.
    for (const QByteArray& name : { QByteArray("M\x81ller.txt"), QByteArray("caf\xc3\xa9.txt") })
        ::unlink(folder + "/" + name);
    // These checks come after the unlink loop, because a failing one leaves the function.
    QVERIFY(!dos.isEmpty());
    QTest::newRow("arj -2d: code page 437") << dos << u"Müller.txt"_qs;
    QTest::newRow("arj -2d: valid UTF-8") << dos << u"café.txt"_qs;
    QVERIFY(!unix.isEmpty());
    QTest::newRow("arj on Unix: UTF-8") << unix << u"café.txt"_qs;
}

void tst_ArchiveListers::arjNames()
{
    QFETCH(QByteArray, image);
    QFETCH(QString, shown);
    const ArchiveListing l = ListArjImage(image);
    // Checked first, so that a failed listing prints its error and not just an empty text.
    QVERIFY2(l.error.isEmpty(), qPrintable(l.error));
    QVERIFY2(
        l.text.contains(QLatin1Char('\t') + shown + QStringLiteral("\r\n")), qPrintable(l.text));
}

// Whatever the format, a file whose signature is found but whose first
// header (or, for ZIP, whose central directory) does not check out is no
// listing: the listing fails and says the archive is damaged. A later volume
// that is damaged gets a line of its own.
void tst_ArchiveListers::damagedArchives_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("nextVolume"); // the .r00 or .c00 beside it, if any
    QTest::addColumn<QString>("error"); // what the failure says, "" for none

    const QString base = m_dir.filePath(QStringLiteral("damaged"));
    const QString zipCut
        = QStringLiteral("not a valid ZIP archive: its central directory is missing");
    const QByteArray zip = archiveMadeBy(base, "zip", { "-q", "-0", "out.zip" });
    if (!zip.isEmpty()) {
        // The whole archive must be clearly longer than the 800 bytes kept below, or the cut row
        // would test nothing.
        QVERIFY(zip.size() > 2000);
        QTest::newRow("ZIP by zip, its first 800 bytes")
            << "zip" << zip.left(800) << QByteArray() << zipCut;
        QByteArray overwritten = zip;
        const qsizetype central = overwritten.indexOf("PK\x01\x02");
        const qsizetype end = overwritten.lastIndexOf("PK\x05\x06");
        QVERIFY(central > 0 && end > central);
        // Only the central headers are overwritten. The end record stays whole and is still found,
        // so the error must be "damaged", where the cut file gives "missing".
        for (qsizetype i = central; i < end; ++i)
            overwritten[i] = 'x';
        QTest::newRow("ZIP by zip, its central directory overwritten")
            << "zip" << overwritten << QByteArray()
            << "not a valid ZIP archive: its central directory is damaged";
        // The control row: the same archive untouched gives no error and lists its three files.
        QTest::newRow("ZIP by zip, whole") << "zip" << zip << QByteArray() << QString();
    }
    const QByteArray sevenZip = archiveMadeBy(base, "7z", { "a", "-tzip", "-bd", "out.zip" });
    if (!sevenZip.isEmpty())
        QTest::newRow("ZIP by 7z, its first 800 bytes")
            << "zip" << sevenZip.left(800) << QByteArray() << zipCut;
    QByteArray arj = archiveMadeBy(base, "arj", { "a", "-y", "out.arj" });
    if (!arj.isEmpty()) {
        // XOR with a non-zero value changes the byte whatever it was. Offset 10 lies in the
        // checked part of the main header.
        arj[10] = char(arj[10] ^ 0x55);
        QTest::newRow("ARJ by arj, its main header changed")
            << "arj" << arj << QByteArray()
            << "not a valid ARJ archive: its main header is damaged";
    }
    const QByteArray junk = "junk that is no header at all, and more of it";
    const QString rar = QStringLiteral("not a valid RAR archive: its archive header is damaged");
    QTest::newRow("RAR 5 signature, then junk")
        << "rar" << QByteArray("Rar!\x1A\x07\x01\x00", 8) + junk << QByteArray() << rar;
    QTest::newRow("RAR 4 signature, then junk")
        << "rar" << QByteArray("Rar!\x1A\x07\x00", 7) + junk << QByteArray() << rar;
    QTest::newRow("RAR 5 signature alone")
        << "rar" << QByteArray("Rar!\x1A\x07\x01\x00", 8) << QByteArray() << rar;
    // Seven bytes stand in front because the signature belongs at offset 7 of the header, as
    // aceMain places it.
    QTest::newRow("ACE signature in junk") << "ace"
                                           << "1234567**ACE**" + junk << QByteArray()
                                           << "not a valid ACE archive: its main header is damaged";
    // The error column is empty here: a sound first volume keeps the listing, and the damage of
    // the second shows only as a line in the text.
    QTest::newRow("a damaged second RAR volume")
        << "rar" << rar5Archive({ rar5File("a", 1) })
        << QByteArray("Rar!\x1A\x07\x01\x00", 8) + junk << QString();
    QTest::newRow("a damaged second ACE volume")
        << "ace" << aceMain("") + aceFile("f", kDate, kTime, 1, "") << "1234567**ACE**" + junk
        << QString();
}

void tst_ArchiveListers::damagedArchives()
{
    QFETCH(QString, extension);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, nextVolume);
    QFETCH(QString, error);
    const QString path = m_dir.filePath(QStringLiteral("damaged.") + extension);
    writeFile(path, bytes);
    const QString next = m_dir.filePath(QStringLiteral("damaged.")
        + (extension == "rar" ? QStringLiteral("r00") : QStringLiteral("c00")));
    // All rows share these file names. A volume left by an earlier row would otherwise be picked
    // up as the continuation of this one.
    QFile::remove(next);
    if (!nextVolume.isEmpty())
        writeFile(next, nextVolume);
    const ArchiveListing l = ListArchiveFile(path, extension);
    // The expected message needs only to be contained in the error, so the lister may put more
    // around it.
    QVERIFY2(error.isEmpty() ? l.error.isEmpty() : l.error.contains(error), qPrintable(l.error));
    if (!error.isEmpty())
        QVERIFY(l.text.isEmpty());
    // The damaged volume still gets its path line and the column titles, then the line about the
    // damage in place of entries.
    if (!nextVolume.isEmpty())
        QVERIFY2(l.text.endsWith(next + "\r\n" + header() + ArchiveDamagedVolumeLine() + "\r\n"),
            qPrintable(l.text));
    // Of all rows only the untouched ZIP has neither an error nor a next volume; its three files
    // end in ".bin".
    if (error.isEmpty() && nextVolume.isEmpty())
        QCOMPARE(l.text.count(QLatin1String(".bin\r\n")), 3);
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
    // Every volume gives its path, the titles, its entries and an empty line.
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

    // The main comment is not expected in the text, unlike those of ZIP and ARJ. The row checks
    // that the walk passes it by the header size.
    QTest::newRow("main comment, then files")
        << aceMain("a comment") + aceFile("f", kDate, kTime, 1, "")
            + aceFile("g", kDate, kTime, 2, "pp")
        << true << entry(kDateText, "1", "f") + entry(kDateText, "2", "g");
    QTest::newRow("17:45:10 is 05:45:10 PM")
        << aceMain("") + aceFile("f", dosDate(2001, 1, 2), dosTime(17, 45, 10), 1, "") << true
        << entry("2001-01-02 05:45:10 PM", "1", "f");
    // Type 2 is passed together with its four data bytes, and the file behind it is still found.
    QTest::newRow("recovery record listed as nothing") << aceMain("")
            + aceFile("r", kDate, kTime, 0, "rrrr", 2)
            + aceFile("f", kDate, kTime, 1, "") << true << entry(kDateText, "1", "f");
    // After an unknown type nothing more is read, so the "f" behind it stays out although the
    // volume counts as found.
    QTest::newRow("unknown type ends the volume")
        << aceMain("") + aceFile("r", kDate, kTime, 0, "", 9) + aceFile("f", kDate, kTime, 1, "")
        << true << QString();
    // The header still states its full size and a name of four bytes, but two of them are gone.
    // The entry is dropped, not shown with half a name.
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
    // A volume without a marker adds no path and no titles, just its empty end line, and the walk
    // goes on to .r01. Only a missing file ends the walk.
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
    // The low half alone would give 1705032704, so the row fails if the high half is ignored.
    QTest::newRow("64-bit size") << rarArchive(
        { rarFile("huge", kDate, kTime, 6000000000ULL, "", true) })
                                 << entry(kDateText, "6000000000", "huge");
    // Blocks of any other type are passed by their size, with their added
    // data when flag 0x8000 says there is some.
    QTest::newRow("comment block first")
        << rarArchive({ le16(0) + char(0x7A) + le16(0x8000) + le16(11) + le32(5) + "cmmnt",
               le16(0) + char(0x75) + le16(0) + le16(13) + QByteArray(6, '\x74'),
               rarFile("a", kDate, kTime, 1, "") })
        << entry(kDateText, "1", "a");
    // The block is seven bytes with no data flag, so its header size alone leads to the next
    // block.
    QTest::newRow("unknown block type") << rarArchive(
        { le16(0) + char(0x7C) + le16(0) + le16(7), rarFile("a", kDate, kTime, 1, "") })
                                        << entry(kDateText, "1", "a");
    QTest::newRow("end block ends the walk") << rarArchive({ rarFile("a", kDate, kTime, 1, ""),
        le16(0) + char(0x7B) + le16(0) + le16(7), rarFile("after", kDate, kTime, 1, "") })
                                             << entry(kDateText, "1", "a");
    // A header cannot be shorter than its seven fixed bytes. Stepping on by 3 would land inside
    // the same block, and by 0 would not move at all.
    QTest::newRow("header size below 7 ends the walk") << rarArchive(
        { rarFile("a", kDate, kTime, 1, ""), le16(0) + char(0x7C) + le16(0) + le16(3),
            rarFile("b", kDate, kTime, 1, "") }) << entry(kDateText, "1", "a");
    // Flag 0x0080 of the archive header. One line of text then stands where the entries would be.
    QTest::newRow("encrypted names") << rarArchive({}, 0x0080)
                                     << "(The names in this archive are "
                                        "encrypted.)\r\n";
    // With flag 0x200 and no 0 byte the name is UTF-8.
    QTest::newRow("UTF-8 name") << rarArchive(
        { rarFile("\xc3\xa9t\xc3\xa9", kDate, kTime, 1, "", false, 0x0200) })
                                << entry(kDateText, "1", QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
    // The first 20 bytes are the marker and the archive header. Behind them a file header claims
    // 40 bytes and has 11, with a huge packed size that must not be followed.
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

void tst_ArchiveListers::initTestCase()
{
    // Unix times show in local time: UTC here, so the texts are fixed.
    qputenv("TZ", "UTC");
    ::tzset();
    // Nearly every later test writes below this folder, so there is no point in going on without
    // it.
    QVERIFY(m_dir.isValid());
}

void tst_ArchiveListers::rarSignatures_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("found");
    const QByteArray rar4 = rarArchive({ rarFile("a", kDate, kTime, 1, "") });
    QTest::newRow("RAR 4") << rar4 << true;
    QTest::newRow("RAR 5") << rar5Archive({ rar5File("a", 1) }) << true;
    QTest::newRow("after a stub") << QByteArray(5'000, 'M') + rar4 << true;
    // The first six bytes match the marker and the seventh does not. The search must resume behind
    // such a near miss and find the real one.
    QTest::newRow("a later signature after a false one")
        << QByteArray("Rar!\x1A\x07\x05 ") + rar4 << true;
    // A 0x73 byte is no signature: such a file is text.
    QTest::newRow("only a byte 0x73") << QByteArray("just a plain text file\n") << false;
    // Both lengths are given as the bytes contain a 0. The byte after the common prefix tells the
    // versions apart, and 2 is neither RAR 4 nor RAR 5.
    QTest::newRow("unknown version") << QByteArray("Rar!\x1A\x07\x02\x00 more", 12) << false;
    QTest::newRow("past the stub limit") << QByteArray(kArchiveStubLimit, ' ') + rar4 << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void tst_ArchiveListers::rarSignatures()
{
    QFETCH(QByteArray, image);
    QString text;
    QTEST(ListRarVolume(image, QStringLiteral("/v.rar"), text), "found");
}

// The packed form is a high byte, then groups of one opcode byte and its operands, with two bits
// per character from the top. 0x56 is 01 01 01 10: 42, 35 and 41 take the high byte 04, and 42 04
// is a full character. 0xC0 starts with 11, a copy: length 02 means 2 + 2 characters from the same
// position of the plain name, here ".txt". With 0x80 set in the length, a correction byte follows:
// 92 + 90 keeps 22 and gives 0x0422.
void tst_ArchiveListers::rarUnicodeNames_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("packed");
    QTest::addColumn<QString>("name");
    // High byte 0x04; high-byte, high-byte, high-byte, two-byte; then a copy
    // of four single bytes.
    QTest::newRow("all opcodes") << QByteArray("\xe2\xa5\xe1\xe2.txt")
                                 << QByteArray("\x04\x56\x42\x35\x41\x42\x04\xc0\x02")
                                 << QString::fromUtf8("тест.txt");
    // 0xA8 is 10 10 10 00, three full characters stored low byte first: 68 88 is U+8868. The
    // fourth opcode has no operand left and ends the name.
    QTest::newRow("two-byte characters")
        << QByteArray("\x95\x5c\x82\xbe\x82\xe6")
        << QByteArray("\x00\xa8\x68\x88\x60\x30\x88\x30", 8) << QString::fromUtf8("表だよ");
    // A copy of four single bytes plus 0x90, under the high byte.
    QTest::newRow("copy with correction")
        << QByteArray("\x92\x85\x91\x92") << QByteArray("\x04\xc0\x82\x90")
        << QString::fromUtf8("ТЕСТ");
    // Opcode 00 takes one byte as the character itself, with a high byte of 0.
    QTest::newRow("single bytes") << QByteArray("ab") << QByteArray("\x00\x00\x61\x62", 4) << "ab";
    // The first opcode gives 0x0442; the second finds no operand. What was decoded so far is the
    // result.
    QTest::newRow("cut short") << QByteArray("\xe2\xa5") << QByteArray("\x04\x56\x42")
                               << QString::fromUtf8("т");
    // The length 7F asks for 129 characters and the plain name has one. The copy stops at its end.
    QTest::newRow("copy past the plain name")
        << QByteArray("a") << QByteArray("\x00\xc0\x7f", 3) << "a";
    QTest::newRow("control character")
        << QByteArray("a?") << QByteArray("\x00\x00\x61\x0a", 4) << "a?";
    QTest::newRow("empty") << QByteArray("x") << QByteArray() << "";
}

void tst_ArchiveListers::rarUnicodeNames()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, packed);
    QTEST(DecodeRarUnicodeName(plain, packed), "name");
    // In a file header with flag 0x200: single-byte name, 0, packed form.
    const QByteArray field = plain + '\0' + packed;
    QString text;
    QVERIFY(ListRarVolume(
        rarArchive({ rarFile(field, kDate, kTime, 1, "", false, 0x0200) }), "/v.rar", text));
    // For an empty result only the decoder is checked, and nothing is asserted about how the
    // listing shows such an entry.
    QFETCH(QString, name);
    if (!name.isEmpty())
        QVERIFY2(text.endsWith(entry(kDateText, "1", name)), qPrintable(text));
}

void tst_ArchiveListers::rar5Blocks_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("entries");

    // The folder has size 0 and is listed like a file. The five data bytes of the first file must
    // be skipped to reach it.
    QTest::newRow("files in order, data skipped")
        << rar5Archive({ rar5File("a.txt", 5, kUnixTime, {}, "12345"),
               rar5File("dir", 0, kUnixTime, {}, {}, true), rar5File("dir/b", 7) })
        << entry(kUnixText, "5", "a.txt") + entry(kUnixText, "0", "dir")
            + entry(kUnixText, "7", "dir/b");
    // The time record of the extra area in 100 ns since 1601, as made on Windows.
    const quint64 filetime = (quint64(kUnixTime) + 11'644'473'600ULL) * 10'000'000ULL;
    // Flag 0x02 without 0x01 selects the Windows form. The value is (1058291110 + 11644473600) *
    // 10^7 = 127027647100000000, and the header has no time of its own to fall back on.
    QTest::newRow("Windows time in the extra area")
        << rar5Archive({ rar5File("w", 1, std::nullopt, rar5TimeRecord(0x02, le64(filetime))) })
        << entry(kUnixText, "1", "w");
    // The header's own time is 0 and would show a date in 1970, so the expected text can only come
    // from the extra area.
    QTest::newRow("Unix time in the extra area wins")
        << rar5Archive({ rar5File("u", 1, 0, rar5TimeRecord(0x03, le32(kUnixTime))) })
        << entry(kUnixText, "1", "u");
    QTest::newRow("no time") << rar5Archive({ rar5File("n", 1, std::nullopt) })
                             << entry(kArchiveDatePlaceholder, "1", "n");
    // Sizes are variable-length numbers here, so no flag and no second half are needed as in
    // rarFile.
    QTest::newRow("64-bit size") << rar5Archive({ rar5File("huge", 6'000'000'000ULL) })
                                 << entry(kUnixText, "6000000000", "huge");
    QTest::newRow("UTF-8 name") << rar5Archive({ rar5File("表だよ", 2) })
                                << entry(kUnixText, "2", QString::fromUtf8("表だよ"));
    QTest::newRow("control characters in a name")
        << rar5Archive({ rar5File("x\r\ny", 2) }) << entry(kUnixText, "2", "x??y");
    // Type 3 is built like a file header and carries data. It must give no entry, and its data has
    // to be skipped.
    QTest::newRow("service header passed") << rar5Archive(
        { rar5Block(3, vint(0) + vint(0) + vint(0) + vint(0) + vint(0) + vint(3) + "CMT", {},
              "a comment"),
            rar5File("f", 1) }) << entry(kUnixText, "1", "f");
    QTest::newRow("end of archive ends the walk")
        << rar5Archive({ rar5File("f", 1), rar5Block(5, vint(0)), rar5File("g", 1) })
        << entry(kUnixText, "1", "f");
    QByteArray damaged = rar5Archive({ rar5File("f", 1), rar5File("g", 1) });
    // Changes the name after the CRC was computed. Without the CRC check the listing would show a
    // second entry "h".
    damaged[damaged.lastIndexOf('g')] = 'h';
    QTest::newRow("damaged header ends the walk") << damaged << entry(kUnixText, "1", "f");
    QTest::newRow("encrypted headers") << rar5Archive({ rar5Block(4, vint(0) + vint(0)) })
                                       << "(The names in this archive are encrypted.)\r\n";
    // Built without the end block, so the three bytes chopped off belong to the header of "g".
    QTest::newRow("cut inside a header")
        << rar5Archive({ rar5File("f", 1), rar5File("g", 1) }, false).chopped(3)
        << entry(kUnixText, "1", "f");
    QTest::newRow("data past the end")
        << rar5Archive({ rar5File("f", 1, kUnixTime, {}, "zz") }, false).chopped(1) + "junk"
        << entry(kUnixText, "1", "f");
}

void tst_ArchiveListers::rar5Blocks()
{
    QFETCH(QByteArray, image);
    QString text;
    QVERIFY(ListRarVolume(image, QStringLiteral("/v.rar"), text));
    QFETCH(QString, entries);
    QCOMPARE(text, "/v.rar\r\n" + header() + entries);
    // Every prefix is read without passing its end.
    for (qsizetype n = 0; n < image.size(); ++n) {
        // The result is not looked at. image.left(n) is a copy of exactly n bytes, so a memory
        // checker can notice a read past it.
        QString cut;
        ListRarVolume(image.left(n), QStringLiteral("/v.rar"), cut);
    }
}

void tst_ArchiveListers::rar5Volumes()
{
    const QString base = m_dir.filePath(QStringLiteral("five.rar"));
    writeFile(base, rar5Archive({ rar5File("one", 1) }));
    writeFile(m_dir.filePath(QStringLiteral("five.r00")), rar5Archive({ rar5File("two", 2) }));
    const ArchiveListing l = ListArchiveFile(base, QStringLiteral("rar"));
    QVERIFY(l.found);
    QCOMPARE(l.text,
        base + "\r\n" + header() + entry(kUnixText, "1", "one") + "\r\n"
            + m_dir.filePath("five.r00") + "\r\n" + header() + entry(kUnixText, "2", "two")
            + "\r\n");
}

// One 4 GiB sparse file under every volume name, and a 4 GiB ZIP without an
// end record: each search stops where the format can place what it seeks.
void tst_ArchiveListers::hugeSparseVolumes()
{
    constexpr qint64 kSize = qint64(4) << 30;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString volume = dir.filePath(QStringLiteral("volume"));
    // Without the end block the walk runs into zeros behind the archive header. They read as a
    // block of size 0, which is below 7 and ends it, so the 4 GiB are not walked.
    writeSparse(volume, rarArchive({}).chopped(7), kSize);
    const QString plain = dir.filePath(QStringLiteral("plain"));
    writeSparse(plain, QByteArray("no signature"), kSize);
    QString ext = QStringLiteral("rar");
    // The names are rar and r00 to r99, 101 in all. They are links to one file, so the loop needs
    // no further disk space.
    for (int i = 0; i <= 100; ++i) {
        QVERIFY(QFile::link(volume, dir.filePath("x." + ext)));
        QVERIFY(QFile::link(plain, dir.filePath("y." + ext)));
        ext = NextVolumeExtension(ext, QStringLiteral("rar"), QLatin1Char('r'));
    }
    const ArchiveListing x = ListArchiveFile(dir.filePath("x.rar"), QStringLiteral("rar"));
    QVERIFY(x.found);
    // One title block per volume shows that the walk went through all of them, and the next check
    // that it reached the last name.
    QCOMPARE(x.text.count(header()), 101);
    QVERIFY(x.text.contains(dir.filePath("x.r99") + "\r\n"));
    const ArchiveListing y = ListArchiveFile(dir.filePath("y.rar"), QStringLiteral("rar"));
    QVERIFY(!y.found);

    const QString zip = dir.filePath(QStringLiteral("big.zip"));
    writeSparse(zip, zipArchive({ ZipEntry { "a" } }), kSize);
    // The end record is there but at the start of a file of 4 GiB, far outside the range where a
    // ZIP may have it.
    QVERIFY(!ListArchiveFile(zip, QStringLiteral("zip")).found);
    // The end record, with its longest comment, lies in the last 65,557 bytes.
    const QByteArray record = zipArchive({});
    // The record is 22 bytes and the longest comment 65,535, together 65,557. With one more byte
    // behind it the record starts before that range.
    QVERIFY(ListZipImage(record + QByteArray(0xFFFF, ' ')).found);
    QVERIFY(!ListZipImage(record + QByteArray(0xFFFF + 1, ' ')).found);
}

// A listing walks at most kArchiveHeaderLimit headers over all its volumes and
// says where it stopped.
void tst_ArchiveListers::headerBudget()
{
    // A block of an unknown type, seven bytes and no entry. It gives no line but still counts as a
    // header.
    const QByteArray tiny = le16(0) + char(0x7C) + le16(0) + le16(7);
    QByteArray blocks;
    blocks.reserve(tiny.size() * (kArchiveHeaderLimit + 2));
    blocks += rarFile("first", kDate, kTime, 1, "");
    // Together with the archive header and "first" the walk is past the limit before it gets to
    // "never".
    for (qint64 i = 0; i <= kArchiveHeaderLimit; ++i)
        blocks += tiny;
    blocks += rarFile("never", kDate, kTime, 1, "");
    const QString path = m_dir.filePath(QStringLiteral("many.rar"));
    writeFile(path, rarArchive({ blocks }));
    // A sound next volume that must not show up: the budget spans all volumes, so running out in
    // the first ends the listing.
    writeFile(m_dir.filePath(QStringLiteral("many.r00")), rarArchive({}));
    const ArchiveListing l = ListArchiveFile(path, QStringLiteral("rar"));
    QVERIFY(l.found);
    QVERIFY(l.text.contains(entry(kDateText, "1", "first")));
    QVERIFY(!l.text.contains("never"));
    QVERIFY(!l.text.contains("many.r00"));
    QVERIFY(l.text.endsWith(ArchiveBudgetLine()));

    // Within the bound nothing is said.
    const ArchiveListing small = ListArchiveFile(m_dir.filePath("many.r00"), "rar");
    QVERIFY(!small.text.contains(ArchiveBudgetLine()));
}

void tst_ArchiveListers::volumeNames_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::newRow("first") << "ace"
                           << "c00";
    // The extension is compared without regard to case, and the next name comes out in small
    // letters.
    QTest::newRow("first in capitals") << "ACE"
                                       << "c00";
    QTest::newRow("c00") << "c00"
                         << "c01";
    QTest::newRow("c09") << "c09"
                         << "c10";
    // An empty string ends the chain, as the names have two digits and cannot go on to 100.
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
    // A superuser can read the file whatever its permissions say, and the test would then fail for
    // no fault of the lister.
    if (QFileInfo(path).isReadable())
        QSKIP("running as a user who reads every file");
    const ArchiveListing l = ListArchiveFile(path, QStringLiteral("zip"));
    QVERIFY(!l.found);
    QVERIFY(!l.error.isEmpty());
}

namespace {

// What a listing must give back for one file. The time has to be even, as a DOS time keeps steps
// of two seconds and an odd one would not compare equal.
struct RealFile {
    QString name; // relative, "/" between folders
    qint64 size;
    qint64 mtime; // Unix seconds, even
};

// "YYYY-MM-DD hh:mm:ss AM" of a Unix time in UTC.
QString utcText(qint64 seconds)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    const int h = t.time().hour();
    // Hours 0 and 12 both show as 12, and 17 shows as 05 with PM. Computed here on its own,
    // without ArchiveDateText, so that the two check each other.
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d %s", t.date().year(), t.date().month(),
        t.date().day(), h % 12 == 0 ? 12 : h % 12, t.time().minute(), t.time().second(),
        h < 12 ? "AM" : "PM");
}

// Every entry line of a listing: name -> date and size columns.
QHash<QString, QPair<QString, QString>> listedEntries(const QString& text)
{
    QHash<QString, QPair<QString, QString>> entries;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        const QStringList cols = line.split(QLatin1Char('\t'));
        // Three columns and a date of 22 characters make an entry line. The title line has three
        // columns as well, hence the test for its first word.
        if (cols.size() == 3 && cols[0].size() == 22 && !line.startsWith(QLatin1String("Date ")))
            entries.insert(cols[2], { cols[0], cols[1].trimmed() });
    }
    return entries;
}

// The RAR 1.5 to 4 Unicode form of a name, every character as a two-byte
// opcode.
QByteArray rarUnicodeField(const QString& name)
{
    QByteArray plain;
    // The plain name needs one byte per character, as a copy opcode would read it by position.
    // Here it is only a stand-by with "_" for what is not ASCII.
    for (const QChar c : name)
        plain += c.unicode() < 0x80 ? char(c.unicode()) : '_';
    // The shared high byte. It stays 0 and unused, since every character below carries its own.
    QByteArray packed(1, '\0');
    for (qsizetype i = 0; i < name.size(); ++i) {
        // One opcode byte precedes every four characters: 0xAA is 10 four times. With fewer left,
        // the unused pairs are shifted out at the top, so three characters give 0xA8 and one gives
        // 0x80.
        if (i % 4 == 0)
            packed += char(i + 4 <= name.size() ? 0xAA : (0xAA << (2 * (4 - (name.size() - i)))));
        packed += char(name.at(i).unicode() & 0xFF);
        packed += char(name.at(i).unicode() >> 8);
    }
    return plain + '\0' + packed;
}

} // namespace

// Archives of one tree made by the tools (Info-ZIP zip, 7z, bsdtar, Python's
// zipfile, arj) and RAR archives built here from the same tree: every file is
// listed with its name, size and date.
void tst_ArchiveListers::realArchives()
{
    // A folder of its own, so that the archives lie beside no volume of another test.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString src = dir.filePath(QStringLiteral("src"));
    QList<RealFile> files;
    const QStringList folders { "", "sub/", "sub/deeper/" };
    for (int i = 0; i < 24; ++i) {
        QString base = QString::asprintf("file%02d.txt", i);
        if (i == 4)
            base = QString::fromUtf8("café %1.txt").arg(i);
        else if (i == 7)
            base = QString::fromUtf8("тест%1.txt").arg(i);
        else if (i == 10)
            base = QString::fromUtf8("表だよ%1").arg(i);
        else if (i == 13)
            base = QStringLiteral("spaced name %1.dat").arg(i);
        // The first file is empty and the largest has 69,200 bytes. Start and step of the times
        // are even, so all 24 times are even. They are spread over more than two years, which
        // varies month, day and hour.
        files.append({ folders[i % 3] + base, qint64(i) * i * 173 % 70'000,
            1'058'291'110 + qint64(i) * (86'400 * 41 + 3'671 * 2) });
    }
    QStringList names;
    for (const RealFile& f : files) {
        const QString path = src + "/" + f.name;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        writeFile(path, QByteArray(f.size, 'a' + f.size % 26));
        struct utimbuf times {
            time_t(f.mtime), time_t(f.mtime)
        };
        // Set after the content is written, as writing would give the file the current time again.
        QVERIFY(::utime(QFile::encodeName(path).constData(), &times) == 0);
        names << f.name;
    }

    struct Maker {
        QString label;
        // Relative to the temporary folder. The tools run in src, so the same name appears with
        // "../" in their arguments and the two must agree.
        QString archive;
        QString program;
        QStringList arguments;
    };
    const QString script
        = QStringLiteral("import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                         "    for n in sys.argv[2:]: z.write(n, n)\n");
    const QList<Maker> makers {
        { "Info-ZIP zip", "zip.zip", "zip", QStringList { "-q", "../zip.zip" } + names },
        { "7z", "7z.zip", "7z", QStringList { "a", "-tzip", "-bd", "../7z.zip" } + names },
        { "bsdtar", "bsdtar.zip", "bsdtar",
            QStringList { "--format", "zip", "-cf", "../bsdtar.zip" } + names },
        { "Python zipfile", "python.zip", "/usr/bin/python3",
            QStringList { "-c", script, "../python.zip" } + names },
        { "arj", "arj.arj", "arj", QStringList { "a", "-y", "../arj.arj" } + names },
    };

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tools store DOS times in local time. They have to run in UTC, or the listed dates would
    // differ from utcText.
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    QList<QPair<QString, QString>> made; // label, archive path
    for (const Maker& m : makers) {
        if (QStandardPaths::findExecutable(m.program).isEmpty()
            && !QFileInfo(m.program).isExecutable()) {
            qWarning(
                "%s not installed (scripts/deps.sh installs it): not run", qPrintable(m.program));
            // A missing tool only drops its archive; the others and the two built below are still
            // checked.
            continue;
        }
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(src);
        p.start(m.program, m.arguments);
        QVERIFY(p.waitForFinished(120'000));
        // A tool that is there but fails does fail the test, unlike in archiveMadeBy, which only
        // warns.
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        made.append({ m.label, dir.filePath(m.archive) });
    }
    // Comments as the tools store them; their lines are kept.
    writeFile(dir.filePath("comment.txt"), "line1\nline2\n");
    QStringList commented;
    // The archive has to be the second argument in both lists, because its path is taken from
    // there below.
    for (const auto& [program, arguments] :
        QList<QPair<QString, QStringList>> { { "zip", { "-z", "zip.zip" } },
            { "arj", { "c", "arj.arj", "-zcomment.txt", "-y" } } }) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            continue;
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        // zip -z reads the comment from standard input, while arj is given the file by name. Both
        // get the same two lines.
        p.setStandardInputFile(dir.filePath("comment.txt"));
        p.start(program, arguments);
        QVERIFY(p.waitForFinished(120'000));
        QCOMPARE(p.exitCode(), 0);
        commented << dir.filePath(arguments[1]);
    }

    // RAR 1.5 to 4 (DOS times, Unicode names) and RAR 5, built here.
    QList<QByteArray> rar4Blocks, rar5Blocks;
    for (const RealFile& f : files) {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(f.mtime, Qt::UTC);
        const quint16 date = dosDate(t.date().year(), t.date().month(), t.date().day());
        // No second is lost by the halving in dosTime, as every mtime is even.
        const quint16 time = dosTime(t.time().hour(), t.time().minute(), t.time().second());
        // Latin-1 and UTF-8 agree only for pure ASCII: "é" is one byte in the first and two in the
        // second. Every other name takes the packed Unicode form and flag 0x0200.
        const bool ascii = f.name.toLatin1() == f.name.toUtf8();
        // The data has 0 to 6 bytes, whatever size the header states, so the next header is found
        // only by the packed size.
        rar4Blocks << rarFile(ascii ? f.name.toLatin1() : rarUnicodeField(f.name), date, time,
            quint64(f.size), QByteArray(int(f.size % 7), 'p'), false, ascii ? 0 : 0x0200);
        rar5Blocks << rar5File(f.name.toUtf8(), quint64(f.size), quint32(f.mtime));
    }
    writeFile(dir.filePath("built4.rar"), rarArchive(rar4Blocks));
    writeFile(dir.filePath("built5.rar"), rar5Archive(rar5Blocks));
    made.append({ "RAR 1.5-4 (built byte by byte)", dir.filePath("built4.rar") });
    made.append({ "RAR 5 (built byte by byte)", dir.filePath("built5.rar") });

    for (const auto& [label, path] : made) {
        // The suffix selects the format, so the paths in `made` must end in zip, arj or rar.
        const ArchiveListing l = ListArchiveFile(path, QFileInfo(path).suffix());
        QVERIFY2(l.found && l.error.isEmpty(), qPrintable(label + ": " + l.error));
        if (commented.contains(path))
            QVERIFY2(l.text.startsWith("line1\r\nline2\r\n"), qPrintable(l.text.left(40)));
        const auto entries = listedEntries(l.text);
        int right = 0;
        QStringList wrong;
        // Looks up each file of the tree by its full name. Folder entries that a tool may add are
        // ignored.
        for (const RealFile& f : files) {
            const auto it = entries.constFind(f.name);
            if (it != entries.cend() && it->first == utcText(f.mtime)
                && it->second == QString::number(f.size))
                ++right;
            else
                wrong << f.name;
        }
        qInfo("%s: %d of %d entries right", qPrintable(label), right, int(files.size()));
        // The wrong names are collected first, so that one failure shows all of them and the whole
        // listing.
        QVERIFY2(wrong.isEmpty(), qPrintable(label + ": " + wrong.join(", ") + "\n" + l.text));
    }
}

// Runs without a GUI application, so no display is needed. The moc file below belongs here because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_ArchiveListers)
#include "tst_archivelisters.moc"
