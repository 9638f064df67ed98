#pragma once
// The list's model: one folder's entries (or the volumes of My Computer, or
// the desktop), read with one stat each; types are looked up by extension only
// when shown or sorted on, and cached per extension.

#include <QAbstractTableModel>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QStringList>
#include <deque>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

struct ShellEntry {
    quint64 id = 0;
    QString name;
    QString path; // empty for virtual items
    bool isDir = false;
    bool isLink = false;
    bool hidden = false;
    bool isVolume = false;
    int virtualCsidl = -1; // a virtual item opens this special folder
    // Read on first use (PTxShListModel::ensureStat): a folder of 100,000
    // files lists from its directory entries alone.
    mutable bool statted = false;
    mutable qint64 size = -1;
    mutable qint64 mtimeMs = 0; // ms since the epoch, UTC
    mutable QFile::Permissions perms;
    QString folded; // the name folded for sorting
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
    void commit(Listing&& listing);
    // Reads the folder again and returns the changes against what is listed.
    struct Diff {
        std::vector<ShellEntry> added;
        QList<quint64> removed;
        std::vector<ShellEntry> changed; // same path, new stat; ids kept
    };
    Diff diffFolder(QString* error) const;
    void addEntry(ShellEntry entry); // sorted and filtered in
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

    // Rename done by the in-place editor: false with an error text.
    bool renameEntry(quint64 id, const QString& newName, QString* error);
    quint64 nextId() { return ++m_lastId; }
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

private:
    void rebuildRows();
    ListSortKey sortKey() const;
    // Sorting on a key its cell's stat gives reads every entry's stat first.
    bool sortReadsStat() const;
    bool lessThan(const ShellEntry& a, const ShellEntry& b, ListSortKey key) const;
    void keepSorted(int row);
    bool passes(const ShellEntry& e) const;
    QIcon iconFor(const ShellEntry& e) const;

    Mode m_mode = DrivesMode;
    QString m_folder;
    bool m_desktop = false;
    std::deque<ShellEntry> m_entries; // stable addresses; removed ones are marked dead
    std::vector<ShellEntry*> m_rows;
    QHash<quint64, ShellEntry*> m_byId;
    mutable QHash<QString, ShellEntry*> m_byPath; // built on first use, then kept
    mutable bool m_byPathValid = false;
    mutable QHash<quint64, int> m_rowCache;
    mutable bool m_rowCacheValid = false;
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
};
