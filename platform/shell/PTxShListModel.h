#pragma once
// The list's model: one folder's entries (or the volumes of My Computer, or
// the desktop), read from their directory entries and statted when shown or
// sorted on; types are looked up by extension only when shown or sorted on,
// and cached per extension. A large folder comes in by slices (grow()).

#include <QAbstractTableModel>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QSet>
#include <QStringList>
#include <deque>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

class PTxShFolderRead;

// What a stat of an entry gives, copied and compared as one: a field added
// here is taken over by every refresh and seen by every change test.
struct ShellEntryStat {
    bool isDir = false;
    bool isLink = false;
    // Read on first use (PTxShListModel::ensureStat): a folder of 100,000
    // files lists from its directory entries alone.
    mutable bool statted = false;
    mutable qint64 size = -1;
    mutable qint64 mtimeMs = 0; // ms since the epoch, UTC
    mutable QFile::Permissions perms;
    bool operator==(const ShellEntryStat&) const = default;
    // Takes over what a stat read (also for an entry that is shown, and so const).
    void setStat(const ShellEntryStat& read) const { const_cast<ShellEntryStat&>(*this) = read; }
};

struct ShellEntry : ShellEntryStat {
    // What sorting reads first stands beside isDir: a sort of a million
    // entries reads fewer lines of memory per comparison.
    int virtualCsidl = -1; // a virtual item opens this special folder
    QString folded; // the name folded for sorting
    quint64 id = 0;
    QString name;
    QString path; // empty for virtual items
    bool hidden = false;
    bool isVolume = false;
    qint64 totalBytes = -1; // volumes
    qint64 freeBytes = -1;
    QString volumeType;
    bool checked = false;
    bool dead = false; // removed from the listing
    mutable QString typeName; // filled lazily
    QHash<int, QString> cellText; // texts written by SetItemText
};

// What a column of the list shows. Its place is its row in the model's
// tables; callers name a column by this id, never by a number.
enum class ListColumn : quint8 { Name, Size, Type, Modified, Attributes, TotalSize, FreeSpace };

// What sorting on a column compares; equal keys, and NameOnly, go by name.
enum class ListSortKey : quint8 { NameOnly, Size, Type, Modified, TotalBytes, FreeBytes };

struct ListColumnSpec {
    ListColumn id;
    const char* caption;
    bool needsStat; // its cell shows what the entry's stat reads (read on first show)
    ListSortKey sortKey;
    bool optional; // shown only with setShowAttributes on
    bool alignRight;
};

class PTxShListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Mode { FolderMode, DrivesMode };
    static constexpr int kIdRole = Qt::UserRole + 1;

    // The columns of a folder and of My Computer, in their order; every
    // header, cell, sort and stat rule of the list follows from these rows.
    // clang-format off
    static constexpr ListColumnSpec kFolderColumns[] = {
        // id                     caption       stat   sort key                 optional right
        { ListColumn::Name,       "Name",       false, ListSortKey::NameOnly,   false,   false },
        { ListColumn::Size,       "Size",       true,  ListSortKey::Size,       false,   true  },
        { ListColumn::Type,       "Type",       false, ListSortKey::Type,       false,   false },
        { ListColumn::Modified,   "Modified",   true,  ListSortKey::Modified,   false,   false },
        { ListColumn::Attributes, "Attributes", true,  ListSortKey::NameOnly,   true,    false },
    };
    static constexpr ListColumnSpec kDriveColumns[] = {
        { ListColumn::Name,       "Name",       false, ListSortKey::NameOnly,   false,   false },
        { ListColumn::Type,       "Type",       false, ListSortKey::Type,       false,   false },
        { ListColumn::TotalSize,  "Total Size", false, ListSortKey::TotalBytes, false,   true  },
        { ListColumn::FreeSpace,  "Free Space", false, ListSortKey::FreeBytes,  false,   true  },
    };
    // clang-format on

    // The place of a column among a folder's columns, -1 when a folder has none.
    static constexpr int FolderColumn(ListColumn id)
    {
        for (int c = 0; c < int(std::size(kFolderColumns)); ++c) {
            if (kFolderColumns[c].id == id)
                return c;
        }
        return -1;
    }

    explicit PTxShListModel(QObject* parent = nullptr);
    ~PTxShListModel() override;

    // A folder read but not yet shown: reading first lets a failed read keep
    // the old listing, and lets the list raise its events in their order.
    struct Listing {
        Mode mode = FolderMode;
        QString folder;
        bool desktop = false;
        std::deque<ShellEntry> entries; // one block per many entries, not one each
    };
    // False with an error text when the folder cannot be read.
    static bool readFolder(const QString& path, bool desktop, Listing* out, QString* error);
    static Listing readDrives();
    // What a commit replaced: the old entries, and their rows in order. A
    // re-read reads its kept selection off them; given back by release(),
    // they go a slice at a time.
    struct Replaced {
        std::deque<ShellEntry> entries;
        std::vector<ShellEntry*> rows; // into entries
    };
    // With `replaced` the old listing is handed over there instead of going.
    void commit(Listing&& listing, Replaced* replaced = nullptr);
    void release(Replaced&& replaced);
    // After the commit of a folder's first entries: the rest comes in by
    // slices of grow(), each row in its sorted place.
    void continueListing(std::unique_ptr<PTxShFolderRead> read);
    bool growing() const { return m_growth != nullptr; }
    // Reads, sorts and merges in more of the folder until the deadline has
    // passed; false once the whole folder is in (or no folder is being read).
    bool grow(const QDeadlineTimer& deadline);
    // Reads the folder again and returns the changes against what is listed.
    struct Diff {
        std::vector<ShellEntry> added;
        QList<quint64> removed;
        std::vector<ShellEntry> changed; // same path, new stat; ids kept
    };
    Diff diffFolder(QString* error) const;
    // Sorted and filtered in, under a new id, which it returns.
    quint64 addEntry(ShellEntry entry);
    // Entries gone from the folder; true when the rows went in a reset (the
    // views' selection and current item are then to be set again).
    bool removeEntries(const QList<quint64>& ids);
    // Above this many runs of neighbouring rows a removal resets the model.
    static constexpr size_t kMostRemovalRuns = 16;
    static constexpr qsizetype kMostPathRemovals = 1000;
    void updateEntry(const ShellEntry& entry);
    void clear();

    Mode mode() const { return m_mode; }
    QString folderPath() const { return m_folder; }
    bool desktopMode() const { return m_desktop; }

    void setFilter(const QStringList& patterns, bool showHidden, bool hideFolders);
    void sortBy(int column, bool ascending);
    int sortColumn() const { return m_sortColumn; }
    bool sortAscending() const { return m_ascending; }
    void setCheckable(bool on);
    bool checkable() const { return m_checkable; }
    void setShowAttributes(bool on);
    bool showAttributes() const { return m_showAttributes; }
    void setThumbnails(bool on);

    int visibleCount() const { return int(m_rows.size()); }
    const ShellEntry* entryAt(int row) const;
    ShellEntry* entryAt(int row);
    const ShellEntry* entryById(quint64 id) const;
    ShellEntry* entryById(quint64 id);
    int rowOf(quint64 id) const; // -1 when not shown
    int rowOfPath(const QString& path) const;
    // Indexes the entries by path until the deadline; false once all are.
    bool indexPaths(const QDeadlineTimer& deadline) const;
    // The columns shown now, in their order: the mode's table, its optional
    // columns only while they are on.
    std::span<const ListColumnSpec> columns() const;
    // The column shown at a place, or null.
    const ListColumnSpec* columnAt(int column) const;
    // The place of a column among those shown now, -1 when it is not shown.
    int columnOf(ListColumn id) const;
    QString cellText(const ShellEntry& e, int column) const;
    QString typeNameOf(const ShellEntry& e) const;
    // Reads size, time and permissions of an entry once.
    static void ensureStat(const ShellEntry& e);
    QStringList headers() const;
    // The different texts the views have shown in a column's cells since
    // the listing began (of many, the longest): what a fit of the column
    // measures without laying out every cell.
    QStringList shownTexts(int column) const;

    // Rename done by the in-place editor: false with an error text.
    bool renameEntry(quint64 id, const QString& newName, QString* error);
    static ShellEntry statEntry(const QString& path);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

signals:
    void renameFailed(const QString& error);
    void entryRenamed(quint64 id, const QString& oldPath);
    void checkChanged(quint64 id);
    // A cell showed a text its column has not shown before (it may need
    // more room); raised once per turn of the event loop.
    void shownTextsGrew();

private:
    // The shown rows in their order, each with the few facts flags() needs
    // of its entry: a layout of every row (a view's, after each change of
    // the rows) reads no entry, which for a million rows is what it costs.
    class Rows {
    public:
        size_t size() const { return m_entries.size(); }
        bool empty() const { return m_entries.empty(); }
        ShellEntry* operator[](size_t row) const { return m_entries[row]; }
        quint8 bits(size_t row) const { return m_bits[row]; }
        const std::vector<ShellEntry*>& entries() const { return m_entries; }
        void clear();
        std::vector<ShellEntry*> take(); // the entries; the rows are then empty
        // Takes the entries in this order; without bits they are read off the entries.
        void assign(std::vector<ShellEntry*> entries);
        void assign(std::vector<ShellEntry*> entries, std::vector<quint8> bits);
        void insert(size_t row, ShellEntry* e);
        void erase(size_t first, size_t last); // [first, last)
        void update(size_t row); // its entry changed
        enum : quint8 { Draggable = 1, Droppable = 2, Renamable = 4 };
        static quint8 bitsOf(const ShellEntry& e);

    private:
        std::vector<ShellEntry*> m_entries;
        std::vector<quint8> m_bits;
    };
    struct Growth; // PTxShListModelGrowth.h

    void rebuildRows();
    ListSortKey sortKey() const;
    // Sorting on a key its cell's stat gives reads every entry's stat first.
    bool sortReadsStat() const;
    bool lessThan(const ShellEntry& a, const ShellEntry& b, ListSortKey key) const;
    void keepSorted(int row);
    bool passes(const ShellEntry& e) const;
    QIcon iconFor(const ShellEntry& e) const;
    quint64 nextId() { return ++m_lastId; }
    // Entries of the listing in its store, with their ids and look-ups.
    ShellEntry* store(ShellEntry&& entry);
    void noteShown(int column, const QString& text) const;
    // The rows changed outside the growth: a merge with them starts again.
    void rowsChangedElsewhere();
    // Entries of an old listing go a slice at a time: freeing a million
    // of them at once would hold the window.
    void dropEntries(std::deque<ShellEntry>&& entries);
    void dropSome();
    // The steps of grow() (PTxShListModelGrowth.cpp).
    bool growStep(Growth& g, const QDeadlineTimer& deadline);
    bool mergeStep(Growth& g, const QDeadlineTimer& deadline);
    void showMerged(Growth& g);
    void endGrowth();
    // The rows were made anew from every entry read: nothing waits any more.
    void growthTakenIn();

    Mode m_mode = DrivesMode;
    QString m_folder;
    bool m_desktop = false;
    std::deque<ShellEntry> m_entries; // stable addresses; removed ones are marked dead
    Rows m_rows;
    // The store's first m_pathsIndexed entries by path: built between the
    // slices of a read once all rows are in, or at the first look-up.
    mutable QHash<QString, ShellEntry*> m_byPath;
    mutable size_t m_pathsIndexed = 0;
    QStringList m_patterns;
    bool m_showHidden = true;
    bool m_hideFolders = false;
    int m_sortColumn = 0;
    bool m_ascending = true;
    bool m_checkable = false;
    bool m_showAttributes = false;
    bool m_thumbnails = false;
    quint64 m_lastId = 0;
    mutable QHash<QString, QString> m_typeBySuffix;
    mutable QHash<QString, QIcon> m_iconByName;
    mutable QHash<QString, QString> m_iconNameBySuffix;
    mutable QHash<quint64, QIcon> m_thumbs;
    mutable QHash<int, QSet<QString>> m_shownTexts; // by column
    mutable bool m_shownGrewPending = false;
    std::unique_ptr<Growth> m_growth;
    quint64 m_rowsVersion = 0; // counts changes of the rows made outside the growth
    std::deque<std::deque<ShellEntry>> m_dropping;
    bool m_dropPending = false;
};
