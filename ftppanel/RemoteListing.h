#pragma once
// What the engine gives the panel of a listing, read into its parts: a line
// of a listing cache file, a live entry (one entry per event) and the report
// of a listing ready in the cache. Each is TAB-separated; a text of another
// shape is no entry, never part of one.

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

// One entry of a listing: exactly four fields. An attribute starting with
// "d" is a folder, with "l" a link ("name -> target" in the name field).
struct ListingEntry {
    QString name;
    QString attributes;
    QString size;
    QString date;
};

// A cache file's line without its line end, in the UTF-8 the engine writes.
std::optional<ListingEntry> ParseCacheLine(QByteArrayView line);

// A live entry: its folder as the engine wrote it, then the four fields.
struct LiveListingEntry {
    QStringView folder;
    ListingEntry entry;
};
std::optional<LiveListingEntry> ParseLiveEntry(QStringView text);

// A listing ready in the cache: its folder and the cache file's name. A
// report of another shape names no folder; its second field, when it has
// one, is still taken as the name.
struct ListingReady {
    bool namesFolder = false;
    QString folder;
    QString cacheName;
};
ListingReady ParseListingReady(QStringView text);
