#pragma once
// Small helpers every subsystem calls: file-name cleaning, text in and out of
// fixed byte buffers, the two-row pair list, number-base conversions and
// file-time texts. QtCore only: the FTP engine and the date-stamp utility link
// this too. None of them shows a message or keeps state.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <array>

// ---------------------------------------------------------------- file names

// Each of " * / : < > ? \ | becomes "_"; the length stays. With keepDrive, a
// text starting with a drive prefix ("C:\") keeps that colon and every
// backslash.
QString MakeValidFileName(const QString& text, bool keepDrive);

// -------------------------------------------------------------- shown names

// A character that breaks the line of a list, tree or listing it is shown in,
// or turns the text around it: C0 and C1 controls, DEL, the line and
// paragraph separators, and the bidirectional embeddings, overrides and
// isolates. Names from outside show such characters as "?" or not at all.
bool BreaksShownLine(char16_t c);

// ------------------------------------------------------------- byte buffers
// Texts in buffers are UTF-8; bytes that are not valid UTF-8 are read as
// Windows-1252 so that old archive names still show.

QString DecodeAnsi(const char* data, qint64 size);
QString DecodeAnsi(const QByteArray& bytes);
QByteArray EncodeAnsi(const QString& text);
// Windows-1252 both ways; every byte decodes. ok is false when a character
// has no byte of its own (it is written as "?").
QString DecodeCp1252(const char* data, qint64 size);
QByteArray EncodeCp1252(const QString& text, bool* ok = nullptr);
// Code page 437, the DOS code page (ZIP names without the UTF-8 flag); every
// byte decodes, those below 0x80 as ASCII.
QString DecodeCp437(const char* data, qint64 size);

// The buffer's text up to its first 0 byte; empty when byte 0 is 0.
QString BytesToString(const QByteArray& buffer);
QString BytesToString(const void* data, qint64 size);
// The same for the bytes start .. start + count - 1. A range that passes
// either end of the buffer is cut to the buffer; an empty range gives "".
QString BytesToStringAt(const QByteArray& buffer, qint32 start, qint32 count);
QString BytesToStringAt(const void* data, qint64 size, qint32 start, qint32 count);
// Fills the buffer in place: as many bytes of the text as fit, the rest 0. No
// terminator is forced; a text that does not fit is cut at a character
// boundary (never inside a UTF-8 sequence).
void StringToBytes(const QString& text, QByteArray& buffer);
void StringToBytes(const QString& text, void* data, qint64 size);

// ----------------------------------------------------------------- pair list
// Two rows of cells, columns 0 .. capacity(). (0,0) is the count of pairs,
// (1,0) the column of the last search hit; pair k sits in column k (key in
// row 0, value in row 1). An empty cell reads as 0 where a number is wanted.
class PairList {
public:
    explicit PairList(int capacity = 0);

    int capacity() const { return int(m_rows[0].size()) - 1; }
    // Keeps the cells that remain; new cells are empty.
    void setCapacity(int capacity);

    // Out-of-range reads give an empty cell; out-of-range writes do nothing.
    QVariant cell(int row, int column) const;
    void setCell(int row, int column, const QVariant& value);

    int count() const { return cell(0, 0).toInt(); }
    int position() const { return cell(1, 0).toInt(); }
    QString key(int column) const { return cell(0, column).toString(); }
    QVariant value(int column) const { return cell(1, column); }

private:
    std::array<QList<QVariant>, 2> m_rows;
};

// Appends a pair (duplicates allowed); grows the capacity by half when full.
void PairListAdd(PairList& list, const QString& key, const QVariant& value);
// Shifts the columns after index down by one and drops the last column; the
// count cell goes down by one. Indexes outside 1 .. capacity do nothing.
void PairListRemove(PairList& list, qint32 index);
// Case-sensitive search starting at the last hit, wrapping round. The
// position becomes the hit (or stays); value gets row 1 of that column.
bool PairListFind(PairList& list, const QString& key, QVariant& value);

// ------------------------------------------------------------ stored numbers

// A number stored as text: blanks around it dropped, "." or (written in a
// locale that uses it) a single "," as the decimal mark: "0.12", "0,12",
// "40". ok is false, and the value 0, for anything else, infinities and NaN
// included.
double NumberFromText(const QString& text, bool* ok = nullptr);

// -------------------------------------------------------------- number bases

// Upper-case hex, padded with "0" or cut to the last `digits` digits.
QString HexPadded(qint32 value, qint16 digits);
// Four binary digits per hex digit; a character that is no hex digit gives
// "0000".
QString HexToBinary(const QString& hex);
// Only "1" counts as a set bit; the last 32 digits make up the 32-bit value.
qint32 BinaryToLong(const QString& binary);
// "&H" and the upper-case hex digits of BinaryToLong, no leading zeros.
QString BinaryToHex(const QString& binary);

// ---------------------------------------------------------------- file times
// A file time is a count of 100 ns ticks since 1601-01-01 00:00 UTC.

inline constexpr quint64 kFileTimeTicksPerSecond = 10'000'000ULL;
// Ticks from 1601-01-01 to 1970-01-01.
inline constexpr quint64 kFileTimeUnixEpoch = 116'444'736'000'000'000ULL;

inline quint64 FileTimeFromHalves(quint32 low, quint32 high)
{
    return (quint64(high) << 32) | low;
}
// UTC; invalid when the time lies outside the years 1601 to 9999.
QDateTime FileTimeToDateTime(quint64 fileTime);
// 0 for an invalid date-time or one before 1601.
quint64 FileTimeFromDateTime(const QDateTime& dateTime);

// "(Not Set)" for 0; else the local time (with the offset in force at that
// date) as "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss AM"; "" when it cannot be
// converted.
QString FileTimeToText(quint64 fileTime, bool dateOnly);
