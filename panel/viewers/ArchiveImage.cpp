/*
 * Searches and cuts up an archive image held in memory. The lookups clamp their end to m_size;
 * commentToNul relies on nulFrom and reports where it stopped, so a caller can continue there.
 */
#include "panel/viewers/ArchiveImage.h"

#include <algorithm>
#include <cstring>

#include "crc/Crc32Paths.h"

quint32 ArchiveImage::crc32(qint64 at, qint64 count) const
{
    // Not clamped: the caller must make sure the range lies inside the image.
    return ~crc32paths::Crc32Table(m_data + at, size_t(count), 0xFFFFFFFFu);
}

qint64 ArchiveImage::find(
    const char* pattern, qint64 length, qint64 from, qint64 before, ArchiveBudget& budget) const
{
    before = std::min(before, m_size);
    if (from < 0 || length <= 0 || from > before - length)
        return -1;
    // With 993 bytes to search and 500 left in the budget, a miss charges 500 and marks it
    // exhausted, as the rest went unread.
    const qint64 window = std::min(before - from, budget.searchBytes);
    const uchar* begin = m_data + from;
    const uchar* end = begin + window;
    const auto* hit = std::search(
        begin, end, pattern, pattern + length, [](uchar a, char b) { return a == uchar(b); });
    if (hit == end) {
        budget.takeSearch(window);
        if (window < before - from)
            budget.exhausted = true;
        return -1;
    }
    budget.takeSearch(hit - begin);
    return hit - m_data;
}

QByteArrayView ArchiveImage::field(qint64 at, qint64 count) const
{
    // A start outside the image gives an empty view; a count running past the end is cut.
    if (count <= 0 || at < 0 || at >= m_size)
        return {};
    count = std::min(count, m_size - at);
    const uchar* first = m_data + at;
    const void* nul = std::memchr(first, 0, size_t(count));
    if (nul)
        count = static_cast<const uchar*>(nul) - first;
    return QByteArrayView(first, count);
}

qint64 ArchiveImage::nulFrom(qint64 at, qint64 before) const
{
    before = std::min(before, m_size);
    // An empty range returns its end, which commentToNul turns into an empty string.
    if (at >= before)
        return before;
    const void* nul = std::memchr(m_data + at, 0, size_t(before - at));
    return nul ? static_cast<const uchar*>(nul) - m_data : before;
}

QString ArchiveImage::commentToNul(qint64 at, qint64 before, qint64* end) const
{
    const qint64 stop = nulFrom(at, before);
    *end = stop;
    return at < stop ? ArchiveCommentText(QByteArrayView(m_data + at, stop - at)) : QString();
}
