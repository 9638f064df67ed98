/*
 * Builds ZIP records and log lines in memory, each ZIP field going through the little-endian
 * writers at the end of the caller's buffer. An archive needs all local entries first, then the
 * central entries, then the end record, and the caller keeps the offsets, counting bytes it has
 * already flushed.
 */
#include "bench/viewers/ViewerBenchTools.h"

namespace viewerbench {

namespace {

// 14:30:04 on 17 May 2024, in DOS form.
constexpr quint16 kTime = 14 * 2048 + 30 * 32 + 2;
constexpr quint16 kDate = (2024 - 1980) * 512 + 5 * 32 + 17;

} // namespace

// Only the low 16 bits are kept, so a larger value is cut without notice.
void Put16(QByteArray& out, quint32 v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

// Low half first: 0x81A40000 becomes the bytes 00 00 A4 81.
void Put32(QByteArray& out, quint32 v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void Put64(QByteArray& out, quint64 v)
{
    Put32(out, quint32(v));
    Put32(out, quint32(v >> 32));
}

void AppendLocalEntry(QByteArray& out, const QByteArray& name)
{
    out += "PK\x03\x04";
    Put16(out, 10);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, kTime);
    Put16(out, kDate);
    // Checksum and both sizes are zero, which is right only for an empty file.
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put16(out, quint32(name.size()));
    Put16(out, 0);
    out += name;
}

void AppendCentralEntry(QByteArray& out, const QByteArray& name, quint32 localOffset)
{
    out += "PK\x01\x02";
    Put16(out, 0x031E);
    Put16(out, 10);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, kTime);
    Put16(out, kDate);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put16(out, quint32(name.size()));
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 0x81A40000u);
    Put32(out, localOffset);
    out += name;
}

void AppendEndRecord(QByteArray& out, quint32 entries, quint32 centralSize, quint32 centralOffset)
{
    out += "PK\x05\x06";
    Put16(out, 0);
    Put16(out, 0);
    // The same count twice, for this disk and the whole archive; 65,536 would wrap to 0.
    Put16(out, entries);
    Put16(out, entries);
    Put32(out, centralSize);
    Put32(out, centralOffset);
    Put16(out, 0);
}

QByteArray LogLine(qint64 number)
{
    return QByteArray("2026-12-16 13:00:00 line ") + QByteArray::number(number)
        + " of the benchmark log, some words to fill it\n";
}

} // namespace viewerbench
