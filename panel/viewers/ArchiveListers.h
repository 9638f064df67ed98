#pragma once
// Tables of contents of ZIP, ARJ, ACE and RAR archives, read from their own
// headers without unpacking anything. The readers are pure functions over the
// bytes of one file (one volume); the volume walk of ACE and RAR opens the
// numbered volumes beside the first. Every offset is 64-bit and every field is
// checked against the end of the bytes before it is read.

#include <QByteArrayView>
#include <QString>

struct ArchiveListing {
    bool found = false; // the format's signature was found
    QString text; // the listing, lines ended by CR LF
    QString error; // not empty: the listing failed and must not be shown
};

// The work one listing may do, over all its volumes: headers walked and bytes
// searched. A crafted file (tiny blocks over gigabytes, no signature in a
// huge volume) ends at these bounds with a line that says so.
inline constexpr qint64 kArchiveHeaderLimit = 1'000'000;
inline constexpr qint64 kArchiveSearchLimit = qint64(256) << 20;
// How far into a file a signature is looked for: a self-extracting stub
// stands before the archive.
inline constexpr qint64 kArchiveStubLimit = qint64(2) << 20;

struct ArchiveBudget {
    qint64 headers = kArchiveHeaderLimit;
    qint64 searchBytes = kArchiveSearchLimit;
    bool exhausted = false;
    // False (and exhausted) once the bound is passed.
    bool takeHeader();
    // Searches reach no further than searchBytes; a search cut short sets
    // exhausted.
    void takeSearch(qint64 bytes);
};
// The line that ends a listing cut at the budget's bounds.
QString ArchiveBudgetLine();
// The line of an archive whose names are encrypted.
QString ArchiveEncryptedLine();

// "Date" and 18 blanks, TAB, "Size" and 6 blanks, TAB, "Name", then an empty line.
QString ArchiveHeaderLine();
// Date column of a DOS date and time: "YYYY-MM-DD hh:mm:ss AM", or a
// placeholder of the same width when the fields form no valid date and time.
QString ArchiveDateText(quint16 dosDate, quint16 dosTime);
// Date column of a Unix time, in local time as the file system shows it.
QString ArchiveUnixDateText(qint64 seconds);
inline constexpr char kArchiveDatePlaceholder[] = "(invalid date)        ";

// A stored comment for the listing: CR LF, LF or CR become one line break,
// other control characters "?".
QString ArchiveCommentText(QByteArrayView bytes);

ArchiveListing ListZipImage(QByteArrayView image);
// An entry whose date and time are not valid fails the whole listing, as does
// a first header that does not check out.
ArchiveListing ListArjImage(QByteArrayView image);
// One volume: appends its volume line, header and entries to `text`, or
// nothing when the signature is missing; true when it was found. Without a
// budget the volume gets one of its own.
bool ListAceVolume(QByteArrayView image, const QString& volumePath, QString& text,
    ArchiveBudget* budget = nullptr);
// RAR 1.5 to 4 and RAR 5, told apart by their signatures.
bool ListRarVolume(QByteArrayView image, const QString& volumePath, QString& text,
    ArchiveBudget* budget = nullptr);

// The name of a RAR 1.5 to 4 entry stored with its Unicode form: the
// single-byte name, then the packed form (a high byte, then 2-bit opcodes
// with their bytes). Empty when the packed form gives nothing.
QString DecodeRarUnicodeName(QByteArrayView plain, QByteArrayView packed);

// The extension of the volume after `current` ("ace" -> "c00" -> "c01" ... "c99",
// "rar" -> "r00" ...; `letter` is 'c' or 'r'); "" after the last.
QString NextVolumeExtension(const QString& current, const QString& first, QChar letter);

// Lists a file: "arj", "ace" and "rar" by their readers (ACE and RAR volume by
// volume), every other extension as ZIP. Files are mapped, not copied; a file
// that cannot be opened gives an error.
ArchiveListing ListArchiveFile(const QString& path, const QString& extension);
