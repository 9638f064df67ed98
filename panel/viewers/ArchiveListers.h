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

// "Date" and 18 blanks, TAB, "Size" and 6 blanks, TAB, "Name", then an empty line.
QString ArchiveHeaderLine();
// Date column of a DOS date and time: "YYYY-MM-DD hh:mm:ss AM", or a
// placeholder of the same width when the fields form no valid date and time.
QString ArchiveDateText(quint16 dosDate, quint16 dosTime);
inline constexpr char kArchiveDatePlaceholder[] = "(invalid date)        ";

ArchiveListing ListZipImage(QByteArrayView image);
// An entry whose date and time are not valid fails the whole listing.
ArchiveListing ListArjImage(QByteArrayView image);
// One volume: appends its volume line, header and entries to `text`, or
// nothing when the signature is missing; true when it was found.
bool ListAceVolume(QByteArrayView image, const QString& volumePath, QString& text);
bool ListRarVolume(QByteArrayView image, const QString& volumePath, QString& text);

// The extension of the volume after `current` ("ace" -> "c00" -> "c01" ... "c99",
// "rar" -> "r00" ...; `letter` is 'c' or 'r'); "" after the last.
QString NextVolumeExtension(const QString& current, const QString& first, QChar letter);

// Lists a file: "arj", "ace" and "rar" by their readers (ACE and RAR volume by
// volume), every other extension as ZIP. Files are mapped, not copied; a file
// that cannot be opened gives an error.
ArchiveListing ListArchiveFile(const QString& path, const QString& extension);
