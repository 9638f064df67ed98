#pragma once
// Remote listing lines (UNIX "ls -l" style and DOS style) into listing
// entries, or none for a line that holds no entry ("total 12", ".", "..").
// Pure functions; the date of a line without a year depends on "today",
// which tests inject.

#include <QByteArray>
#include <QDate>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

#include "platform/propertybag/ListingEntry.h"

struct ListDateContext {
    QDate today;
    // Numeric dates: day before month (from the locale); else month first.
    bool dayBeforeMonth = false;

    // Today from the parser's clock, the order from the user's locale. Both
    // are read once per listing (the zone may change between listings, not
    // inside one): reading the clock asks the system for its time zone.
    static ListDateContext current();
};

// Replaces the parser's clock (an empty function restores the system clock);
// returns the previous one.
using ListTodayFunction = std::function<QDate()>;
ListTodayFunction SetListParserToday(ListTodayFunction today);

// One listing line (line ends are cut) into a listing entry.
std::optional<ListingEntry> ParseListLine(const QString& line, const ListDateContext& context);
// The same entry in its text form (ListingEntryText), "" for none.
QString getListFileInfo(const QString& line);
QString getListFileInfo(const QString& line, const ListDateContext& context);

// The date rule: a text that reads as a date becomes "yyyy/mm/dd hh:nn:ss";
// any other text comes back unchanged. A date without a year takes this year,
// or last year when it would otherwise lie more than a day ahead of today.
QString FormatListDate(const QString& text, const ListDateContext& context);

// Cuts the bytes of a listing connection into lines at each line feed,
// keeping a partial last line until more arrives, so that a listing parses
// the same however its bytes are split across arrivals. The arrivals are
// kept as they came: a listing that arrives faster than its lines are taken
// is never copied into one growing buffer.
class ListLineAssembler {
public:
    // Takes the bytes over (small arrivals are joined to the last one).
    void append(QByteArray&& bytes);
    void append(const QByteArray& bytes) { append(QByteArray(bytes)); }
    // The next complete line, without its line feed (a CR before it stays;
    // the parser cuts it). False when no complete line is waiting.
    bool takeLine(QByteArray& line);
    // The bytes not yet taken: after takeLine() gave false, a line not yet
    // ended by a line feed.
    QByteArray pending() const;
    qsizetype pendingSize() const { return m_pending; }
    void clear();

private:
    std::deque<QByteArray> m_chunks;
    qsizetype m_start = 0; // start of the first byte not yet taken, in the first chunk
    qsizetype m_pending = 0;
    // Where the search for the next line feed goes on (chunk, offset): a
    // long line coming in many arrivals is searched once.
    size_t m_searchChunk = 0;
    qsizetype m_searchFrom = 0;
};
