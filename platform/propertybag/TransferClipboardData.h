#pragma once
// The transfer records of a remote drag as one clipboard block: a header of
// two bytes per record giving its length in 2-byte units (the lesser of the
// length and 255, then what is above 255), the pair 0, 0, then the records
// one after the other.

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace platform {

// MIME type of the "SkelvoFiles" clipboard format that carries the block.
inline QString TransferClipFormat()
{
    return QStringLiteral("application/x-skelvofiles");
}

// The most units a header pair can describe (255 + 255).
inline constexpr int kMaxTransferClipUnits = 510;

// The header pair of a record of `units` units (1 to 510).
std::pair<quint8, quint8> TransferClipHeaderPair(int units);

// The block of the records in their order. A record the header cannot
// describe (empty, of odd length or longer than 510 units) is left out and
// its index added to *leftOut.
QByteArray TransferClipboardData(const QList<QByteArray>& records, QList<int>* leftOut = nullptr);

// The records of a block in header order. Reading stops at the first header
// pair the writer cannot have made and at the first record that runs past
// the block; *wellFormed tells whether the whole header was read that way.
QList<QByteArray> ReadTransferClipboardData(const QByteArray& block, bool* wellFormed = nullptr);

} // namespace platform
