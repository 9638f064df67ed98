#pragma once
// Bounds-checked reads over the bytes of one archive (one volume), shared by
// the format readers: little-endian numbers, signatures, searches charged to
// the listing's budget, and stored texts. Offsets are 64-bit; a reader asks
// has() before it reads a field.

#include <QByteArrayView>
#include <QString>
#include <cstring>

#include "panel/viewers/ArchiveListing.h"

class ArchiveImage {
public:
    explicit ArchiveImage(QByteArrayView bytes)
        : m_data(reinterpret_cast<const uchar*>(bytes.data()))
        , m_size(bytes.size())
    {
    }
    qint64 size() const { return m_size; }
    const uchar* at(qint64 offset) const { return m_data + offset; }
    // The bytes [offset, offset + count) lie inside the image.
    bool has(qint64 offset, qint64 count) const
    {
        return offset >= 0 && count >= 0 && offset <= m_size && count <= m_size - offset;
    }
    quint8 u8(qint64 at) const { return m_data[at]; }
    quint16 le16(qint64 at) const { return quint16(m_data[at] | (m_data[at + 1] << 8)); }
    quint32 le32(qint64 at) const { return quint32(le16(at)) | (quint32(le16(at + 2)) << 16); }
    quint64 le64(qint64 at) const { return quint64(le32(at)) | (quint64(le32(at + 4)) << 32); }
    bool matches(qint64 at, const char* pattern, qint64 length) const
    {
        return has(at, length) && std::memcmp(m_data + at, pattern, size_t(length)) == 0;
    }
    // The standard CRC-32 (initial and final inversion) of bytes inside the image.
    quint32 crc32(qint64 at, qint64 count) const;
    // First offset in [from, before) where the pattern starts, -1 when none.
    // The bytes looked at are charged to the budget; a search reaches no
    // further than the budget pays for.
    qint64 find(const char* pattern, qint64 length, qint64 from, qint64 before,
        ArchiveBudget& budget) const;
    // Up to `count` bytes at `at`, cut at the end of the image and at their
    // first 0 byte.
    QByteArrayView field(qint64 at, qint64 count) const;
    // The text of that field (ArchiveNameText): control characters would
    // break the listing's lines, so they show as "?".
    QString text(qint64 at, qint64 count) const { return ArchiveNameText(field(at, count)); }
    // The offset of the first 0 byte in [at, before), or `before`.
    qint64 nulFrom(qint64 at, qint64 before) const;
    // Comment bytes from `at` up to their 0 byte (or `before`).
    QString commentToNul(qint64 at, qint64 before, qint64* end) const;

private:
    const uchar* m_data;
    qint64 m_size;
};
