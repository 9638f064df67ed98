/*
 * Joins listing entries into TAB-separated text and splits them again, using the number of fields
 * as the test of shape. The entry readers end in entryOf(), a template that serves both UTF-16
 * text and UTF-8 bytes. The entry writers go through ListingEntryText(), whose refusal of control
 * characters keeps the field count reliable.
 */
#include "platform/propertybag/ListingEntry.h"

#include "platform/propertybag/CleanFileName.h"

#include <array>

namespace {

constexpr char kTab = '\t';
constexpr qsizetype kEntryFields = 4;

// The argument only selects the overload: each view type is searched for a TAB of its own
// character type.
QLatin1Char tabIn(QStringView)
{
    return QLatin1Char(kTab);
}

char tabIn(QByteArrayView)
{
    return kTab;
}

// The text's N fields, when it has exactly N.
template <size_t N, typename View> std::optional<std::array<View, N>> exactFields(View text)
{
    // The fields are views into text, so they must be copied or decoded while it still exists.
    std::array<View, N> fields;
    qsizetype start = 0;
    for (size_t i = 0; i < N; ++i) {
        const qsizetype at = text.indexOf(tabIn(text), start);
        // A TAB must follow each field but the last. For N = 4, "a", "b", "c" fails at the third
        // field, which has no TAB, and a fifth field fails at the fourth, which has one.
        if ((at < 0) != (i == N - 1))
            return std::nullopt; // fewer or more fields
        const qsizetype end = at < 0 ? text.size() : at;
        fields[i] = text.sliced(start, end - start);
        start = end + 1;
    }
    return fields;
}

template <typename View, typename Decode>
std::optional<ListingEntry> entryOf(View text, Decode decode)
{
    const auto f = exactFields<kEntryFields>(text);
    // Only the name is required; attributes, size and date may be empty.
    if (!f || (*f)[0].isEmpty())
        return std::nullopt;
    return ListingEntry { decode((*f)[0]), decode((*f)[1]), decode((*f)[2]), decode((*f)[3]) };
}

QString ownText(QStringView view)
{
    return view.toString();
}

QString utf8Text(QByteArrayView view)
{
    return QString::fromUtf8(view);
}

} // namespace

QString ListingEntryText(const std::optional<ListingEntry>& entry)
{
    if (!entry || entry->name.isEmpty())
        return QString();
    const ListingEntry& e = *entry;
    // TAB is itself a control character, so this also keeps the separator out of the fields.
    for (const QString* field : { &e.name, &e.attributes, &e.size, &e.date })
        if (HasControlCharacter(*field))
            return QString();
    QString text;
    text.reserve(e.name.size() + e.attributes.size() + e.size.size() + e.date.size() + 3);
    text += e.name;
    text += QLatin1Char(kTab);
    text += e.attributes;
    text += QLatin1Char(kTab);
    text += e.size;
    text += QLatin1Char(kTab);
    text += e.date;
    return text;
}

std::optional<ListingEntry> ReadListingEntryText(QStringView text)
{
    return entryOf(text, ownText);
}

QByteArray ListingCacheLine(const std::optional<ListingEntry>& entry)
{
    return ListingEntryText(entry).toUtf8();
}

std::optional<ListingEntry> ReadListingCacheLine(QByteArrayView line)
{
    // Split before decoding: TAB is one byte in UTF-8 and never inside a character.
    return entryOf(line, utf8Text);
}

// The folder is not checked here. If it holds a TAB, the reader cuts it at the first one, finds
// too many or too few fields after it and returns no entry.
QString ListEntryEventText(const QString& folder, const std::optional<ListingEntry>& entry)
{
    return folder + QLatin1Char(kTab) + ListingEntryText(entry);
}

std::optional<LiveListingEntry> ReadListEntryEventText(QStringView text)
{
    const qsizetype tab = text.indexOf(QLatin1Char(kTab));
    if (tab < 0)
        return std::nullopt;
    std::optional<ListingEntry> entry = ReadListingEntryText(text.sliced(tab + 1));
    if (!entry)
        return std::nullopt;
    return LiveListingEntry { text.first(tab).toString(), std::move(*entry) };
}

QString ListDoneEventText(const QString& folder, const QString& cacheName)
{
    return folder + QLatin1Char(kTab) + cacheName;
}

// Only the shape is checked: an empty folder or cache name is passed on.
std::optional<ListingReady> ReadListDoneEventText(QStringView text)
{
    const auto f = exactFields<2>(text);
    if (!f)
        return std::nullopt;
    return ListingReady { (*f)[0].toString(), (*f)[1].toString() };
}
