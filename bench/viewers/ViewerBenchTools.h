#pragma once
// What the viewer benchmarks share: ZIP archives of empty stored files
// written record by record, as a zip tool writes them, and the lines of the
// benchmark log.

#include <QByteArray>

namespace viewerbench {

// Little-endian fields of a ZIP record.
void Put16(QByteArray& out, quint32 v);
void Put32(QByteArray& out, quint32 v);
void Put64(QByteArray& out, quint64 v);

// An empty stored file's local header and name.
void AppendLocalEntry(QByteArray& out, const QByteArray& name);
// Its central directory record, naming the offset of its local header.
void AppendCentralEntry(QByteArray& out, const QByteArray& name, quint32 localOffset);
// The end of central directory record; a ZIP64 archive gives 0xFFFF
// entries here, its counts in the records before it.
void AppendEndRecord(QByteArray& out, quint32 entries, quint32 centralSize, quint32 centralOffset);

// One line of the benchmark log, about 70 bytes with its line end.
QByteArray LogLine(qint64 number);

} // namespace viewerbench
