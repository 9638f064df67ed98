/*
 * Cuts the engine's TAB-separated texts into fields and builds listing records from them. One
 * splitter serves both UTF-8 bytes and UTF-16 views; it stores at most N fields but counts them
 * all, so the parsers can tell a text with surplus fields from one that fits.
 */
#include "ftppanel/RemoteListing.h"

#include <array>

namespace {

constexpr qsizetype kEntryFields = 4;

// Up to N fields of the text and the count of all of them.
template <size_t N, typename View, typename Tab>
qsizetype splitFields(View text, Tab tab, std::array<View, N>& fields)
{
    qsizetype count = 0;
    for (qsizetype start = 0;;) {
        const qsizetype at = text.indexOf(tab, start);
        const qsizetype end = at < 0 ? text.size() : at;
        if (size_t(count) < N)
            fields[size_t(count)] = text.sliced(start, end - start);
        // Counted before the end is tested, so an empty text is one empty field and a text ending
        // in a tab has an empty last field.
        ++count;
        if (at < 0)
            return count;
        start = at + 1;
    }
}

} // namespace

std::optional<ListingEntry> ParseCacheLine(QByteArrayView line)
{
    std::array<QByteArrayView, kEntryFields> f;
    if (splitFields(line, '\t', f) != kEntryFields)
        return std::nullopt;
    return ListingEntry { QString::fromUtf8(f[0]), QString::fromUtf8(f[1]), QString::fromUtf8(f[2]),
        QString::fromUtf8(f[3]) };
}

std::optional<LiveListingEntry> ParseLiveEntry(QStringView text)
{
    std::array<QStringView, kEntryFields + 1> f;
    if (splitFields(text, QLatin1Char('\t'), f) != kEntryFields + 1)
        return std::nullopt;
    // The folder stays a view into the caller's text and is valid only as long as that text lives.
    return LiveListingEntry { f[0],
        { f[1].toString(), f[2].toString(), f[3].toString(), f[4].toString() } };
}

ListingReady ParseListingReady(QStringView text)
{
    // The five fields of a live entry name their folder as well.
    std::array<QStringView, 2> f;
    const qsizetype count = splitFields(text, QLatin1Char('\t'), f);
    ListingReady ready;
    ready.namesFolder = count == 2 || count == kEntryFields + 1;
    if (ready.namesFolder)
        ready.folder = f[0].toString();
    if (count >= 2)
        ready.cacheName = f[1].toString();
    return ready;
}
