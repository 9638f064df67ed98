/*
 * Packs transfer records into one clipboard block and splits such a block again. Header pairs and
 * record bytes run in the same order, so a record's start follows only from the lengths before it.
 */
#include "platform/propertybag/TransferClipboardData.h"

namespace platform {

std::pair<quint8, quint8> TransferClipHeaderPair(int units)
{
    // 300 units give 255 and 45; 255 give 255 and 0. Above 510 both stay at 255 and the excess is
    // lost, so the size must be checked beforehand.
    const int first = qBound(0, units, 255);
    const int second = qBound(0, units - 255, 255);
    return { quint8(first), quint8(second) };
}

QByteArray TransferClipboardData(const QList<QByteArray>& records, QList<int>* leftOut)
{
    QByteArray header;
    QByteArray body;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QByteArray& record = records.at(i);
        const qsizetype units = record.size() / 2;
        // The header counts whole units: an odd record would shift every later one.
        if (record.isEmpty() || record.size() % 2 != 0 || units > kMaxTransferClipUnits) {
            if (leftOut)
                leftOut->append(int(i));
            continue;
        }
        const auto [first, second] = TransferClipHeaderPair(int(units));
        header.append(char(first));
        header.append(char(second));
        body.append(record);
    }
    // A kept record has at least one unit, so this pair cannot be mistaken for a length.
    header.append(2, '\0');
    return header + body;
}

QList<QByteArray> ReadTransferClipboardData(const QByteArray& block, bool* wellFormed)
{
    QList<QByteArray> records;
    if (wellFormed)
        *wellFormed = false;
    qsizetype end = -1; // the terminator's position
    for (qsizetype at = 0; at + 1 < block.size(); at += 2) {
        if (block.at(at) == '\0' && block.at(at + 1) == '\0') {
            end = at;
            break;
        }
    }
    if (end < 0)
        return records;
    qsizetype next = end + 2;
    for (qsizetype at = 0; at < end; at += 2) {
        const int first = quint8(block.at(at));
        const int second = quint8(block.at(at + 1));
        if (first < 255 && second != 0)
            return records;
        const qsizetype bytes = 2 * qsizetype(first + second);
        // next never passes the block's end, so the difference cannot go negative. Records already
        // split off are still returned.
        if (bytes > block.size() - next)
            return records;
        records.append(block.mid(next, bytes));
        next += bytes;
    }
    // Bytes left over after the last record do not make the block malformed.
    if (wellFormed)
        *wellFormed = true;
    return records;
}

} // namespace platform
