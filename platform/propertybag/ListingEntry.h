#pragma once
// One entry of a remote listing and the three text forms it travels in from
// the engine to the panel: a line of a folder's listing cache file, a live
// entry (FtpEvent 19: the folder, then the entry) and the report of a
// listing ready in the cache (FtpEvent -19: the folder, then the cache
// file's name). Fields are TAB-separated; each form has its writer and its
// reader here, and a text of any other shape is no entry, never part of one.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Texts from the server, names in the form of platform/files/ServerText.h
// (a byte that is not UTF-8 is kept as a character of its own). An
// attribute starting with "d" is a folder, with "l" a link ("name -> target"
// in the name field).
struct ListingEntry {
    QString name;
    QString attributes;
    QString size;
    QString date;

    bool operator==(const ListingEntry&) const = default;
};

// The entry's four fields joined; the empty text, which reads as no entry,
// for none, for an empty name, and for a field holding a TAB, a line end or
// another control character (it would read back as another entry).
QString ListingEntryText(const std::optional<ListingEntry>& entry);
std::optional<ListingEntry> ReadListingEntryText(QStringView text);

// A cache file's line without its line end: the entry's text in UTF-8, so
// that every kept byte of a name comes back.
QByteArray ListingCacheLine(const std::optional<ListingEntry>& entry);
std::optional<ListingEntry> ReadListingCacheLine(QByteArrayView line);

// A live entry. Every listed line raises one; a line without an entry gives
// the folder alone, which reads as no entry.
struct LiveListingEntry {
    QString folder;
    ListingEntry entry;
};
QString ListEntryEventText(const QString& folder, const std::optional<ListingEntry>& entry);
std::optional<LiveListingEntry> ReadListEntryEventText(QStringView text);

// A listing ready in the cache. A folder holding a TAB gives a text of
// another shape, which reads as no report.
struct ListingReady {
    QString folder;
    QString cacheName;
};
QString ListDoneEventText(const QString& folder, const QString& cacheName);
std::optional<ListingReady> ReadListDoneEventText(QStringView text);
