#pragma once
// What every archive listing shares, whatever the format: its lines (header,
// entries, the lines that say why it stops), its date columns, and the bounds
// on the work one listing may do.

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QString>
#include <optional>

struct ArchiveListing {
    bool found = false; // the format's signature was found
    QString text; // the listing, lines ended by CR LF (what a pacer left)
    QString error; // not empty: the listing failed and must not be shown
    bool stopped = false; // the pacer ended it
};

// Lets a long listing hand over the lines it has so far and let the window go
// on: asked between headers, every few milliseconds of work.
class ArchivePacer {
public:
    virtual ~ArchivePacer() = default;
    // `text` holds the whole lines listed since the last call; the pacer may
    // take them (leaving it empty). False ends the listing there.
    virtual bool pause(QString& text) = 0;
};

// The work one listing may do, over all its volumes: headers walked and bytes
// searched. A crafted file (tiny blocks over gigabytes, no signature in a
// huge volume) ends at these bounds with a line that says so.
inline constexpr qint64 kArchiveHeaderLimit = 1'000'000;
inline constexpr qint64 kArchiveSearchLimit = qint64(256) << 20;
// How far into a file a signature is looked for: a self-extracting stub
// stands before the archive.
inline constexpr qint64 kArchiveStubLimit = qint64(2) << 20;

struct ArchiveBudget {
    qint64 headers = kArchiveHeaderLimit;
    qint64 searchBytes = kArchiveSearchLimit;
    bool exhausted = false;
    // The pacer of the listing, and the text its lines are added to.
    ArchivePacer* pacer = nullptr;
    QString* listing = nullptr;
    bool stopped = false; // the pacer ended the listing
    // False (and exhausted) once the bound is passed, false (and stopped)
    // once the pacer ends the listing; now and then the pacer's turn.
    bool takeHeader();
    // Searches reach no further than searchBytes; a search cut short sets
    // exhausted.
    void takeSearch(qint64 bytes);

private:
    int m_sincePause = 0;
    QElapsedTimer m_clock;
};
// The line that ends a listing cut at the budget's bounds.
QString ArchiveBudgetLine();
// Appends that line when the budget was spent.
void AppendBudgetLine(QString& text, const ArchiveBudget& budget);
// The line of an archive whose names are encrypted.
QString ArchiveEncryptedLine();
// Why a file whose signature was found is no archive of that format ("ZIP",
// "its central directory is missing"), shown instead of a listing.
QString ArchiveDamagedError(const QString& format, const QString& what);
// The line of a later volume whose first header does not check out.
QString ArchiveDamagedVolumeLine();

// "Date" and 18 blanks, TAB, "Size" and 6 blanks, TAB, "Name", then an empty line.
QString ArchiveHeaderLine();
// One entry: the date column, TAB, the size in a column of 10, TAB, the name.
void AppendArchiveEntry(QString& text, const QString& date, quint64 size, const QString& name);

// Date column of a DOS date and time: "YYYY-MM-DD hh:mm:ss AM", or a
// placeholder of the same width when the fields form no valid date and time.
QString ArchiveDateText(quint16 dosDate, quint16 dosTime);
// The same, none when the fields form no valid date and time.
std::optional<QString> ArchiveValidDateText(quint16 dosDate, quint16 dosTime);
// Date column of a Unix time, in local time as the file system shows it.
QString ArchiveUnixDateText(qint64 seconds);
inline constexpr char kArchiveDatePlaceholder[] = "(invalid date)        ";

// A stored comment for the listing: CR LF, LF or CR become one line break,
// other control characters "?".
QString ArchiveCommentText(QByteArrayView bytes);
// A stored name for one line of the listing (UTF-8, else Windows-1252):
// control characters show as "?".
QString ArchiveNameText(QByteArrayView bytes);
// Characters that would break the listing's lines become "?".
QString ArchiveCleanName(QString name);
// A stored name whose header says it was written on MS-DOS (or does not say
// it is UTF-8): UTF-8 where it is valid UTF-8, as Unix programs write such
// names, else code page 437. Every reader of such names shares it.
QString ArchiveDosNameText(QByteArrayView bytes);
