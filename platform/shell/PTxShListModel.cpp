/*
 * Keeps the entries of a folder, or of the drives, in a deque ordered by id, and shows them
 * through a sorted and filtered vector of pointers into that deque. A listing is read apart from
 * the model and put in place by commit in one reset; later additions, removals, updates and
 * renames adjust single rows and keep them in order. The pointers in the rows and in the path
 * index stay good because entries are appended at the end and removed ones are just marked dead
 * until the deque is replaced. Stat data, type names and icons are fetched on first need and then
 * kept.
 */
#include "platform/shell/PTxShListModel.h"
#include "platform/shell/ShellDrives.h"

#include "platform/shell/PTxShFolderRead.h"
#include "platform/shell/PTxShListModelGrowth.h"

#include "platform/files/NativeName.h"
#include "platform/files/RenameNoReplace.h"
#include "platform/shell/PTxShUtility.h"
#include "platform/shell/ShellFormat.h"
#include "platform/shell/ShellVerbs.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

namespace {

// The shown columns are a table's first rows: the places of the others never move.
constexpr bool optionalLast(std::span<const ListColumnSpec> table)
{
    // Once an optional column has been met, a required one after it fails the table: required,
    // optional, required gives false, while required, required, optional gives true.
    bool optional = false;
    for (const ListColumnSpec& c : table) {
        if (optional && !c.optional)
            return false;
        optional = optional || c.optional;
    }
    return true;
}
// columns() hides the optional columns by cutting off the table's tail, which works only if they
// all stand there.
static_assert(optionalLast(PTxShListModel::kFolderColumns));
static_assert(optionalLast(PTxShListModel::kDriveColumns));
// The views hang an item's icon, check box and editor on column 0.
static_assert(PTxShListModel::kFolderColumns[0].id == ListColumn::Name);
static_assert(PTxShListModel::kDriveColumns[0].id == ListColumn::Name);

constexpr size_t requiredCount(std::span<const ListColumnSpec> table)
{
    size_t n = 0;
    for (const ListColumnSpec& c : table)
        n += c.optional ? 0 : 1;
    return n;
}

QMimeDatabase& mimeDb()
{
    static QMimeDatabase db;
    return db;
}

// The order of the tests decides. A network share mounted under /media/ is still a network drive,
// and a disc mounted under /run/media/ is a removable disk, since its place is looked at before
// its file system. iconFor compares these same texts, so a changed wording must be changed there
// too.
QString volumeType(const QStorageInfo& v)
{
    static const QSet<QByteArray> network
        = { "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "9p", "afs", "davfs" };
    if (network.contains(v.fileSystemType()))
        return QStringLiteral("Network Drive");
    const QString root = v.rootPath();
    if (root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/run/media/")))
        return QStringLiteral("Removable Disk");
    if (v.fileSystemType() == "iso9660" || v.fileSystemType() == "udf")
        return QStringLiteral("CD Drive");
    return QStringLiteral("Local Disk");
}

} // namespace

PTxShListModel::PTxShListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

PTxShListModel::~PTxShListModel() = default;

ShellEntry PTxShListModel::statEntry(const QString& path)
{
    return PTxShFolderRead::statEntry(path);
}

// Touches no member of the model: the listing shows only once it is handed to commit. If the
// folder cannot be opened, *out stays as it was.
bool PTxShListModel::readFolder(const QString& path, bool desktop, Listing* out, QString* error)
{
    const std::unique_ptr<PTxShFolderRead> read = PTxShFolderRead::open(path, desktop, error);
    if (!read)
        return false;
    out->mode = FolderMode;
    out->folder = path;
    out->desktop = desktop;
    out->entries.clear();
    read->read(&out->entries, -1, QDeadlineTimer::Forever);
    return true;
}

ShellEntry* PTxShListModel::store(ShellEntry&& entry)
{
    // Ids grow with the store: entryById finds an entry by its id's place.
    ShellEntry* e = &m_entries.emplace_back(std::move(entry));
    e->id = nextId();
    // The new entry is indexed at once only if all before it already are: with 5 indexed and this
    // one the sixth, 5 + 1 == 6 holds. Otherwise the index is still behind, and the entry gets its
    // turn when indexPaths goes on from where it stopped.
    if (m_pathsIndexed + 1 == m_entries.size())
        indexPaths(QDeadlineTimer::Forever);
    return e;
}

// Continues the path index from m_pathsIndexed and returns true while entries are left, so a
// caller with a deadline knows to come back. With a deadline of Forever it runs to the end. If two
// entries have the same path, the later one takes the place in the map, which is why removal and
// renaming check whose pointer is there.
bool PTxShListModel::indexPaths(const QDeadlineTimer& deadline) const
{
    constexpr size_t kIndexedPerClockLook = 1024;
    for (size_t n = 1; m_pathsIndexed < m_entries.size(); ++n) {
        const ShellEntry& e = m_entries[m_pathsIndexed++];
        if (!e.dead && !e.path.isEmpty())
            m_byPath.insert(e.path, const_cast<ShellEntry*>(&e));
        // Since n starts at 1, the clock is first read after 1024 entries. Even a deadline that
        // has already passed therefore lets each call make progress.
        if (n % kIndexedPerClockLook == 0 && deadline.hasExpired())
            return m_pathsIndexed < m_entries.size();
    }
    return false;
}

void PTxShListModel::commit(Listing&& listing, Replaced* replaced)
{
    beginResetModel();
    endGrowth();
    m_mode = listing.mode;
    m_folder = listing.folder;
    m_desktop = listing.desktop;
    // The old rows and entries go to the caller, who can give them back through release, or into
    // the queue that frees them slice by slice. Both must leave before the new entries move in.
    if (replaced) {
        // A deque keeps its elements where they are when it moves.
        replaced->rows = m_rows.take();
        replaced->entries = std::move(m_entries);
    } else {
        dropEntries(std::move(m_entries));
    }
    m_entries = std::move(listing.entries);
    // Paths that were listed before get new ids as well, so a handle made on the old listing turns
    // null instead of pointing at a new entry.
    for (ShellEntry& e : m_entries)
        e.id = nextId();
    // The map holds pointers into the deque that has just left, so it has to be emptied before
    // anything looks up a path. Setting the count to 0 makes the next look-up index the new
    // entries from the first.
    m_byPath.clear();
    m_pathsIndexed = 0;
    m_thumbs.clear();
    m_shownTexts.clear();
    rebuildRows();
    endResetModel();
}

PTxShListModel::Listing PTxShListModel::readDrives()
{
    std::deque<ShellEntry> entries;
    for (const QStorageInfo& v : UserVolumes()) {
        const QString root = QDir::cleanPath(v.rootPath());
        ShellEntry& e = entries.emplace_back();
        e.path = root;
        e.isDir = true;
        e.isVolume = true;
        const QString display = v.displayName();
        // A volume without a label, or whose label is just its mount point, is named after the
        // last part of the path: /media/usb becomes "usb".
        e.name = root == QLatin1String("/")          ? QStringLiteral("File System")
            : (display.isEmpty() || display == root) ? QFileInfo(root).fileName()
                                                     : display;
        if (e.name.isEmpty())
            e.name = root;
        e.folded = e.name.toCaseFolded();
        e.totalBytes = v.bytesTotal();
        e.freeBytes = v.bytesAvailable();
        e.volumeType = volumeType(v);
    }
    Listing out;
    out.mode = DrivesMode;
    out.entries = std::move(entries);
    return out;
}

// Compares the folder on disk with the stored entries and leaves the model as it is. Entries are
// matched by name: a name not in the store is added, and what is left in the hash at the end was
// not met on disk and is removed. An empty diff comes back both when nothing differs and when the
// folder cannot be opened; in the second case *error is set.
PTxShListModel::Diff PTxShListModel::diffFolder(QString* error) const
{
    Diff diff;
    if (m_mode != FolderMode)
        return diff;
    const QByteArray native = EncodeFileName(m_folder);
    DIR* dir = ::opendir(native.constData());
    if (!dir) {
        *error = QStringLiteral("The folder \"%1\" cannot be read: %2")
                     .arg(m_folder, QString::fromLocal8Bit(std::strerror(errno)));
        return diff;
    }
    QHash<QString, const ShellEntry*> listed;
    // The root already ends in a slash and must not get a second one: "/" stays "/", while "/home"
    // becomes "/home/".
    const QString prefix
        = m_folder.endsWith(QLatin1Char('/')) ? m_folder : m_folder + QLatin1Char('/');
    listed.reserve(qsizetype(m_entries.size()));
    // The length test lets through only a path made of exactly the prefix and the name. With
    // prefix "/a/" and name "b.txt" the path must have 3 + 5 = 8 characters.
    for (const ShellEntry& e : m_entries) {
        // Entries of the folder itself (the desktop also lists a few from elsewhere).
        if (!e.dead && e.virtualCsidl < 0 && e.path.size() == prefix.size() + e.name.size()
            && e.path.startsWith(prefix))
            listed.insert(e.name, &e);
    }
    const int fd = ::dirfd(dir);
    while (const dirent* de = ::readdir(dir)) {
        const char* n = de->d_name;
        // Skips exactly "." and "..": names such as ".git" or "..x" go on.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        ShellEntry e;
        if (!PTxShFolderRead::fillFromDirent(fd, de, &e))
            continue;
        PTxShFolderRead::nameEntry(&e, n, prefix);
        const auto it = listed.find(e.name);
        if (it == listed.end()) {
            diff.added.push_back(std::move(e));
            continue;
        }
        const ShellEntry* old = it.value();
        // Only what has been shown can have changed on screen.
        if (old->statted) {
            // The copy brings the name and path along, and statAt then fills in the stat part,
            // which is all that is compared. If the stat fails, no change is reported for the
            // entry.
            ShellEntry fresh = e;
            if (PTxShFolderRead::statAt(fd, n, &fresh)
                && static_cast<const ShellEntryStat&>(*old) != fresh) {
                // updateEntry finds the stored entry by this id, so a changed entry must carry the
                // old one.
                fresh.id = old->id;
                fresh.checked = old->checked;
                diff.changed.push_back(std::move(fresh));
            }
        } else if (old->isDir != e.isDir) {
            // An entry that was never statted has shown no size or time, so only a switch between
            // folder and file counts as a change.
            e.id = old->id;
            e.checked = old->checked;
            diff.changed.push_back(std::move(e));
        }
        listed.erase(it);
    }
    ::closedir(dir);
    for (const ShellEntry* gone : std::as_const(listed))
        diff.removed << gone->id;
    return diff;
}

void PTxShListModel::clear()
{
    beginResetModel();
    endGrowth();
    dropEntries(std::move(m_entries));
    // A deque that was moved from is in a valid but unspecified state, so it is emptied expressly.
    m_entries.clear();
    m_rows.clear();
    m_byPath.clear();
    m_pathsIndexed = 0;
    m_shownTexts.clear();
    endResetModel();
}

// Takes back what commit gave out in a Replaced. The rows are pointers into the entries, so they
// go first.
void PTxShListModel::release(Replaced&& replaced)
{
    replaced.rows = {};
    dropEntries(std::move(replaced.entries));
    replaced.entries = {};
}

// Queues entries to be freed later from the event loop, so that leaving a large folder does not
// hold up the caller. m_dropPending keeps a single dropSome call under way however many deques are
// waiting.
void PTxShListModel::dropEntries(std::deque<ShellEntry>&& entries)
{
    if (entries.empty())
        return;
    m_dropping.push_back(std::move(entries));
    if (m_dropPending)
        return;
    m_dropPending = true;
    QMetaObject::invokeMethod(this, &PTxShListModel::dropSome, Qt::QueuedConnection);
}

// Frees one slice and queues itself again while something is left. A deque of 50000 entries takes
// three calls, of 20000, 20000 and 10000, and the event loop runs between them. The limit counts
// across deques, so several small ones can go in one call.
void PTxShListModel::dropSome()
{
    // Some thousands at a time: a few milliseconds.
    constexpr size_t kDropAtOnce = 20000;
    size_t dropped = 0;
    while (!m_dropping.empty() && dropped < kDropAtOnce) {
        std::deque<ShellEntry>& first = m_dropping.front();
        while (!first.empty() && dropped < kDropAtOnce) {
            first.pop_back();
            ++dropped;
        }
        if (first.empty())
            m_dropping.pop_front();
    }
    m_dropPending = !m_dropping.empty();
    if (m_dropPending)
        QMetaObject::invokeMethod(this, &PTxShListModel::dropSome, Qt::QueuedConnection);
}

void PTxShListModel::Rows::clear()
{
    m_entries.clear();
    m_bits.clear();
}

// The swap leaves m_entries surely empty, and the bits are cleared with it so that both vectors
// keep the same length.
std::vector<ShellEntry*> PTxShListModel::Rows::take()
{
    std::vector<ShellEntry*> entries;
    entries.swap(m_entries);
    m_bits.clear();
    return entries;
}

// Sums up what flags() needs to know of an entry, so that it can answer without reading the entry
// itself. The bits are a copy: after a change to the path or isDir of a shown entry, update must
// be called for its row. A volume with a path can be dragged and dropped on but not renamed.
quint8 PTxShListModel::Rows::bitsOf(const ShellEntry& e)
{
    quint8 bits = 0;
    if (!e.path.isEmpty())
        bits |= Draggable;
    if (e.isDir)
        bits |= Droppable;
    if (!e.path.isEmpty() && !e.isVolume && e.virtualCsidl < 0)
        bits |= Renamable;
    return bits;
}

void PTxShListModel::Rows::assign(std::vector<ShellEntry*> entries)
{
    std::vector<quint8> bits;
    bits.reserve(entries.size());
    for (const ShellEntry* e : entries)
        bits.push_back(bitsOf(*e));
    assign(std::move(entries), std::move(bits));
}

// The two vectors run side by side, so the caller must pass one value of bits for each entry, in
// the same order.
void PTxShListModel::Rows::assign(std::vector<ShellEntry*> entries, std::vector<quint8> bits)
{
    m_entries = std::move(entries);
    m_bits = std::move(bits);
}

void PTxShListModel::Rows::insert(size_t row, ShellEntry* e)
{
    m_entries.insert(m_entries.begin() + qsizetype(row), e);
    m_bits.insert(m_bits.begin() + qsizetype(row), bitsOf(*e));
}

// The range leaves out last: erase(3, 4) takes away row 3 alone.
void PTxShListModel::Rows::erase(size_t first, size_t last)
{
    m_entries.erase(m_entries.begin() + qsizetype(first), m_entries.begin() + qsizetype(last));
    m_bits.erase(m_bits.begin() + qsizetype(first), m_bits.begin() + qsizetype(last));
}

void PTxShListModel::Rows::update(size_t row)
{
    m_bits[row] = bitsOf(*m_entries[row]);
}

// Decides whether an entry gets a row. Virtual items and volumes pass before any filter is looked
// at. The hidden test stands before the folder test, so it applies to folders too, while the name
// patterns are asked for files only: with the pattern "*.txt" a folder "docs" still shows.
bool PTxShListModel::passes(const ShellEntry& e) const
{
    if (e.virtualCsidl >= 0 || e.isVolume)
        return true;
    if (e.hidden && !m_showHidden)
        return false;
    if (e.isDir)
        return !m_hideFolders;
    return ShellFormat::MatchesFilter(m_patterns, e.name);
}

// A sort column that is not among the shown ones falls back to sorting by name.
ListSortKey PTxShListModel::sortKey() const
{
    const ListColumnSpec* c = columnAt(m_sortColumn);
    return c ? c->sortKey : ListSortKey::NameOnly;
}

// A column may need stat data for its text and still sort by name. Sorting by such a column must
// not stat the whole folder, hence the last test.
bool PTxShListModel::sortReadsStat() const
{
    const ListColumnSpec* c = columnAt(m_sortColumn);
    return c && c->needsStat && c->sortKey != ListSortKey::NameOnly;
}

bool PTxShListModel::lessThan(const ShellEntry& a, const ShellEntry& b, ListSortKey key) const
{
    // Virtual items first, then folders, then files; the order inside each
    // group follows the column.
    const int ga = a.virtualCsidl >= 0 ? 0 : a.isDir ? 1 : 2;
    const int gb = b.virtualCsidl >= 0 ? 0 : b.isDir ? 1 : 2;
    // Returns before the direction is looked at, so the groups keep their order in a descending
    // sort as well.
    if (ga != gb)
        return ga < gb;
    int c = 0;
    switch (key) {
    case ListSortKey::NameOnly:
        break;
    case ListSortKey::Size:
        // Sizes are compared between files only; folders leave c at 0 and are ordered by name.
        if (ga == 2)
            c = a.size < b.size ? -1 : a.size > b.size;
        break;
    case ListSortKey::Type:
        c = QString::compare(typeNameOf(a), typeNameOf(b), Qt::CaseInsensitive);
        break;
    case ListSortKey::Modified:
        c = a.mtimeMs < b.mtimeMs ? -1 : a.mtimeMs > b.mtimeMs;
        break;
    case ListSortKey::TotalBytes:
        c = a.totalBytes < b.totalBytes ? -1 : a.totalBytes > b.totalBytes;
        break;
    case ListSortKey::FreeBytes:
        c = a.freeBytes < b.freeBytes ? -1 : a.freeBytes > b.freeBytes;
        break;
    }
    // Code unit by code unit, as QString::compare does, here in line.
    const auto units = [](const QString& s) {
        return std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
    };
    // Ties are settled by the case-folded name and then by the name as written, so "a.txt" and
    // "A.txt", equal when folded, still have a fixed order.
    if (c == 0)
        c = units(a.folded).compare(units(b.folded));
    if (c == 0)
        c = units(a.name).compare(units(b.name));
    // Descending asks for c > 0 and not for the opposite of c < 0. Two equal entries must not be
    // less than each other in either direction, or the sort and the binary searches would break.
    return m_ascending ? c < 0 : c > 0;
}

// Filters and sorts the whole store anew. The caller must already have opened a reset or a layout
// change, as commit, setFilter and sortBy do, because the rows are replaced here in one go.
void PTxShListModel::rebuildRows()
{
    // The comparison reads the stat fields straight from the entries. They have to be there before
    // sorting starts, since a value filled in later would alter the order of rows already placed.
    if (sortReadsStat()) {
        for (const ShellEntry& e : m_entries) {
            if (!e.dead)
                ensureStat(e); // once each; later calls return at once
        }
    }
    std::vector<ShellEntry*> rows;
    rows.reserve(m_entries.size());
    for (ShellEntry& e : m_entries) {
        if (!e.dead && passes(e))
            rows.push_back(&e);
    }
    const ListSortKey key = sortKey();
    std::stable_sort(rows.begin(), rows.end(),
        [this, key](const ShellEntry* a, const ShellEntry* b) { return lessThan(*a, *b, key); });
    m_rows.assign(std::move(rows));
    // Every entry read so far is in its place now.
    growthTakenIn();
    rowsChangedElsewhere();
}

void PTxShListModel::setFilter(const QStringList& patterns, bool showHidden, bool hideFolders)
{
    // A reset makes views lose their selection and current item, so an unchanged filter must not
    // cause one.
    if (patterns == m_patterns && showHidden == m_showHidden && hideFolders == m_hideFolders)
        return;
    beginResetModel();
    m_patterns = patterns;
    m_showHidden = showHidden;
    m_hideFolders = hideFolders;
    rebuildRows();
    endResetModel();
}

void PTxShListModel::sortBy(int column, bool ascending)
{
    // Whole rows move: the views keep one place per row, not one per cell.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<QPair<quint64, int>> keys;
    // Row numbers mean nothing after the sort, so each persistent index is remembered by entry id
    // and column, then looked up again. If entry 7 moves from row 0 to row 4, its index (0, 2)
    // becomes (4, 2). An index without an entry is noted with id 0 and ends up invalid.
    for (const QModelIndex& i : before) {
        const ShellEntry* e = entryAt(i.row());
        keys.append({ e ? e->id : 0, i.column() });
    }
    m_sortColumn = column;
    m_ascending = ascending;
    rebuildRows();
    QModelIndexList after;
    for (const auto& k : keys) {
        const int row = rowOf(k.first);
        after << (row >= 0 ? index(row, k.second) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void PTxShListModel::setCheckable(bool on)
{
    if (on == m_checkable)
        return;
    m_checkable = on;
    // An empty table has no first or last cell to name. Column 0 is enough, as the check box is
    // shown there alone.
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, 0));
}

void PTxShListModel::setShowAttributes(bool on)
{
    if (on == m_showAttributes)
        return;
    // The number of columns changes, which dataChanged cannot tell a view.
    beginResetModel();
    m_showAttributes = on;
    endResetModel();
}

void PTxShListModel::setThumbnails(bool on)
{
    if (on == m_thumbnails)
        return;
    m_thumbnails = on;
    m_thumbs.clear();
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, 0));
}

// Stores the entry and, if the filter lets it through, inserts its row in sorted place. The id is
// returned in both cases, so an id does not mean that there is a row.
quint64 PTxShListModel::addEntry(ShellEntry entry)
{
    ShellEntry* e = store(std::move(entry));
    // An entry that is filtered out stays in the store, where a later setFilter can find and show
    // it.
    if (!passes(*e))
        return e->id;
    // Has to come before the search below, which compares the new entry by these fields.
    if (sortReadsStat())
        ensureStat(*e);
    const ListSortKey key = sortKey();
    const std::vector<ShellEntry*>& rows = m_rows.entries();
    // Finds the first row that sorts after the new entry: among a, c, d a new b goes to row 1.
    // Behind rows that compare equal it comes last, as the stable sort in rebuildRows would place
    // it.
    const auto pos = std::upper_bound(rows.begin(), rows.end(), e,
        [this, key](const ShellEntry* a, const ShellEntry* b) { return lessThan(*a, *b, key); });
    const int row = int(pos - rows.begin());
    rowsChangedElsewhere();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(size_t(row), e);
    endInsertRows();
    return e->id;
}

// Takes the rows out first and marks the entries dead afterwards. Returns true if the views were
// reset, false if rows were removed in runs or none was shown. Ids that find no entry are passed
// over.
bool PTxShListModel::removeEntries(const QList<quint64>& ids)
{
    std::vector<int> rows;
    rows.reserve(size_t(ids.size()));
    // The rows must be looked up while the entries are still alive, since rowOf does not find a
    // dead one.
    for (quint64 id : ids) {
        const int row = rowOf(id);
        if (row >= 0)
            rows.push_back(row);
    }
    // Runs can only be built from ascending rows. An id given twice would count its row twice,
    // which would break up the runs and upset the size worked out for the kept rows.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Rows leave in runs of neighbours, one removal each, from the last run
    // up so that the rows above keep their numbers. Each removal lays the
    // views out again: rows scattered over many runs go in one reset.
    std::vector<std::pair<int, int>> runs;
    // Rows 2, 3, 4 and 8 give the runs (2, 4) and (8, 8). Row 8 is then removed first, and rows 2
    // to 4 are still where they were.
    for (int row : rows) {
        if (!runs.empty() && runs.back().second + 1 == row)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    const bool reset = runs.size() > kMostRemovalRuns;
    if (!runs.empty())
        rowsChangedElsewhere();
    if (reset) {
        beginResetModel();
        std::vector<ShellEntry*> kept;
        kept.reserve(m_rows.size() - rows.size());
        size_t next = 0;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (next < rows.size() && size_t(rows[next]) == i)
                ++next;
            else
                kept.push_back(m_rows[i]);
        }
        m_rows.assign(std::move(kept));
        endResetModel();
    } else {
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            beginRemoveRows(QModelIndex(), run->first, run->second);
            m_rows.erase(size_t(run->first), size_t(run->second) + 1);
            endRemoveRows();
        }
    }
    // Many paths are quicker read again on the next look-up than taken out one by one.
    if (ids.size() > kMostPathRemovals) {
        m_byPath.clear();
        m_pathsIndexed = 0;
    }
    for (quint64 id : ids) {
        ShellEntry* e = entryById(id);
        if (!e)
            continue;
        // Another entry with the same path may have taken the place in the map, and its pointer
        // must stay.
        if (const auto at = m_byPath.constFind(e->path); at != m_byPath.cend() && at.value() == e)
            m_byPath.erase(at);
        m_thumbs.remove(id);
        // Kept in place (others point into the deque), dropped at the next listing.
        e->dead = true;
    }
    return reset;
}

// Takes over new stat data for a stored entry, for instance from the changed list of diffFolder,
// and finds it by id. An entry without a row is brought up to date as well, but then there is
// nothing to tell the views.
void PTxShListModel::updateEntry(const ShellEntry& entry)
{
    ShellEntry* e = entryById(entry.id);
    if (!e)
        return;
    // Found while it still stands in its sorted place.
    const int row = rowOf(e->id);
    e->setStat(entry);
    // The texts and the thumbnail belong to the old state of the file and must not outlive it.
    e->cellText.clear();
    e->typeName.clear();
    m_thumbs.remove(e->id);
    if (row < 0)
        return;
    // isDir may have changed, and with it whether the row takes drops.
    m_rows.update(size_t(row));
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    keepSorted(row);
}

void PTxShListModel::keepSorted(int row)
{
    // A change in the sort column can put the row out of order; the rows
    // around it still are in order, so it moves to its place among them.
    ShellEntry* e = m_rows[size_t(row)];
    const ListSortKey key = sortKey();
    const auto less
        = [this, key](const ShellEntry* a, const ShellEntry* b) { return lessThan(*a, *b, key); };
    const std::vector<ShellEntry*>& rows = m_rows.entries();
    const auto first = rows.begin();
    int dest = row; // before which row (numbered before the move) it goes
    if (row > 0 && less(e, rows[size_t(row - 1)]))
        dest = int(std::upper_bound(first, first + row, e, less) - first);
    else if (row + 1 < int(rows.size()) && less(rows[size_t(row + 1)], e))
        dest = int(std::upper_bound(first + row + 1, rows.end(), e, less) - first);
    // Before itself or before the next row is where the row already stands, and beginMoveRows
    // refuses such a move.
    if (dest == row || dest == row + 1)
        return;
    rowsChangedElsewhere();
    beginMoveRows(QModelIndex(), row, row, QModelIndex(), dest);
    m_rows.erase(size_t(row), size_t(row) + 1);
    // Taking the row out shifts the later ones up by one. In a, c, e, g let row 0 turn into f:
    // dest is 3, before g. After the erase g stands at 2, so f goes in at 3 - 1 = 2, giving c, e,
    // f, g.
    m_rows.insert(size_t(dest > row ? dest - 1 : dest), e);
    endMoveRows();
}

const ShellEntry* PTxShListModel::entryAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)] : nullptr;
}

ShellEntry* PTxShListModel::entryAt(int row)
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)] : nullptr;
}

const ShellEntry* PTxShListModel::entryById(quint64 id) const
{
    // The store holds its entries in the order of their ids, most often
    // without a gap: the id tells the place.
    if (m_entries.empty() || id < m_entries.front().id)
        return nullptr;
    const ShellEntry* e = nullptr;
    // If the first id is 101, id 105 is expected at place 4. A gap in the ids makes the id found
    // there differ, and the binary search takes over. The subtraction cannot wrap, because smaller
    // ids were turned away above.
    if (const quint64 at = id - m_entries.front().id;
        at < m_entries.size() && m_entries[at].id == id) {
        e = &m_entries[at];
    } else {
        const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), id,
            [](const ShellEntry& x, quint64 wanted) { return x.id < wanted; });
        e = found != m_entries.end() && found->id == id ? &*found : nullptr;
    }
    // Dead entries keep their place in the store, so they are found like the others and have to be
    // held back here.
    return e && !e->dead ? e : nullptr;
}

ShellEntry* PTxShListModel::entryById(quint64 id)
{
    return const_cast<ShellEntry*>(std::as_const(*this).entryById(id));
}

int PTxShListModel::rowOf(quint64 id) const
{
    const ShellEntry* e = entryById(id);
    // The rows were chosen by this same test, so an entry that fails it has no row and the search
    // can be spared.
    if (!e || !passes(*e))
        return -1;
    // The rows are in sorted order: its place is found by a few comparisons.
    // Entries that compare equal stand together; a row out of its place
    // (its entry changed before it moved) is found by a walk of the row
    // pointers, which reads no entry.
    const ListSortKey key = sortKey();
    const std::vector<ShellEntry*>& rows = m_rows.entries();
    const auto [from, to] = std::equal_range(rows.begin(), rows.end(), e,
        [this, key](const ShellEntry* a, const ShellEntry* b) { return lessThan(*a, *b, key); });
    auto at = std::find(from, to, e);
    if (at == to)
        at = std::find(rows.begin(), rows.end(), e);
    return at == rows.end() ? -1 : int(at - rows.begin());
}

// Finishes the path index first, as it may be behind the store. The path is cleaned, so "/a/b/"
// finds the entry "/a/b". Returns -1 for an unknown path and also for one whose entry the filter
// hides.
int PTxShListModel::rowOfPath(const QString& path) const
{
    indexPaths(QDeadlineTimer::Forever);
    const ShellEntry* e = m_byPath.value(QDir::cleanPath(path));
    return e ? rowOf(e->id) : -1;
}

QString PTxShListModel::typeNameOf(const ShellEntry& e) const
{
    if (e.virtualCsidl >= 0)
        return QStringLiteral("System Folder");
    if (e.isVolume)
        return e.volumeType;
    if (e.isDir)
        return QStringLiteral("File Folder");
    if (!e.typeName.isEmpty())
        return e.typeName;
    // By extension only: the name decides, never the content.
    const int dot = e.name.indexOf(QLatin1Char('.'), e.name.startsWith(QLatin1Char('.')) ? 1 : 0);
    // The key is all that follows the first dot, so "x.tar.gz" is kept under "tar.gz" and not
    // under "gz". A leading dot does not start a suffix: ".bashrc" has an empty key. The MIME
    // database is asked once for each key, not for each file.
    const QString key = dot < 0 ? QString() : e.name.mid(dot + 1).toLower();
    auto it = m_typeBySuffix.constFind(key);
    if (it == m_typeBySuffix.constEnd()) {
        QString text;
        if (!key.isEmpty()) {
            const QList<QMimeType> types = mimeDb().mimeTypesForFileName(e.name);
            if (!types.isEmpty())
                text = types.first().comment();
        }
        // Without a MIME description the last suffix alone serves: "a.b.foo" becomes "FOO File",
        // and a name without a suffix just "File".
        if (text.isEmpty()) {
            const QString ext
                = dot < 0 ? QString() : e.name.mid(e.name.lastIndexOf(QLatin1Char('.')) + 1);
            text = ext.isEmpty() ? QStringLiteral("File") : ext.toUpper() + QStringLiteral(" File");
        }
        it = m_typeBySuffix.insert(key, text);
    }
    e.typeName = it.value();
    return e.typeName;
}

// The column numbers used by this model are places in the returned span. It looks into static
// tables, so it stays good after the call, but its length and content depend on the mode and on
// m_showAttributes.
std::span<const ListColumnSpec> PTxShListModel::columns() const
{
    static constexpr size_t kFolderRequired = requiredCount(kFolderColumns);
    static constexpr size_t kDriveRequired = requiredCount(kDriveColumns);
    using Table = std::span<const ListColumnSpec>;
    const Table table = m_mode == DrivesMode ? Table(kDriveColumns) : Table(kFolderColumns);
    if (m_showAttributes)
        return table;
    return table.first(m_mode == DrivesMode ? kDriveRequired : kFolderRequired);
}

const ListColumnSpec* PTxShListModel::columnAt(int column) const
{
    const std::span<const ListColumnSpec> shown = columns();
    return column >= 0 && size_t(column) < shown.size() ? &shown[size_t(column)] : nullptr;
}

// Gives -1 for a column that is not shown now, and columnAt answers null for that number.
int PTxShListModel::columnOf(ListColumn id) const
{
    const std::span<const ListColumnSpec> shown = columns();
    for (size_t c = 0; c < shown.size(); ++c) {
        if (shown[c].id == id)
            return int(c);
    }
    return -1;
}

QStringList PTxShListModel::headers() const
{
    QStringList h;
    for (const ListColumnSpec& c : columns())
        h << QLatin1String(c.caption);
    return h;
}

// Reads size, time and the other stat data on first need. Entries without a path, volumes and
// virtual items are left alone. A failed read also sets statted, so a file that is gone is not
// asked for again at each paint.
void PTxShListModel::ensureStat(const ShellEntry& e)
{
    if (e.statted || e.path.isEmpty() || e.isVolume || e.virtualCsidl >= 0)
        return;
    ShellEntryStat read;
    if (PTxShFolderRead::statAt(AT_FDCWD, EncodeFileName(e.path).constData(), &read)) {
        // Folder or file stays what the listing said until the watcher sees
        // it change: the row stands in its sorted place by it.
        read.isDir = e.isDir;
        e.setStat(read);
    } else {
        e.statted = true; // gone: shown without size and time until the refresh
    }
}

void PTxShListModel::noteShown(int column, const QString& text) const
{
    // Of many different texts (sizes), the longest stand for them all.
    constexpr qsizetype kMostTexts = 64;
    if (text.isEmpty())
        return;
    QSet<QString>& texts = m_shownTexts[column];
    if (texts.contains(text))
        return;
    if (texts.size() >= kMostTexts) {
        auto shortest = texts.begin();
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            if (it->size() < shortest->size())
                shortest = it;
        }
        // With the set full and "1 KB" its shortest text, "12 KB" takes that place, while "9 KB"
        // is no longer than it and is left out.
        if (text.size() <= shortest->size())
            return;
        texts.erase(shortest);
    }
    texts.insert(text);
    if (m_shownGrewPending)
        return;
    // Many new texts in one round of painting lead to one signal. It is queued because this runs
    // inside data(), while a view is in the middle of asking for cells.
    m_shownGrewPending = true;
    auto* self = const_cast<PTxShListModel*>(this);
    QMetaObject::invokeMethod(
        self,
        [self] {
            self->m_shownGrewPending = false;
            emit self->shownTextsGrew();
        },
        Qt::QueuedConnection);
}

QStringList PTxShListModel::shownTexts(int column) const
{
    const auto it = m_shownTexts.constFind(column);
    return it == m_shownTexts.cend() ? QStringList() : QStringList(it->cbegin(), it->cend());
}

QString PTxShListModel::cellText(const ShellEntry& e, int column) const
{
    // A text stored on the entry for this column comes before anything worked out below, and
    // spares the stat.
    const auto over = e.cellText.constFind(column);
    if (over != e.cellText.constEnd())
        return over.value();
    const ListColumnSpec* c = columnAt(column);
    if (!c)
        return QString();
    // Only columns that need it touch the disk, so a list of names alone can be shown without a
    // stat for each file.
    if (c->needsStat)
        ensureStat(e);
    switch (c->id) {
    case ListColumn::Name:
        return DisplayFileName(e.name);
    case ListColumn::Size:
        return e.isDir || e.virtualCsidl >= 0 ? QString() : ShellFormat::SizeKB(e.size);
    case ListColumn::Type:
        return typeNameOf(e);
    case ListColumn::Modified:
        return e.mtimeMs
            ? QDateTime::fromMSecsSinceEpoch(e.mtimeMs).toString(QStringLiteral("yyyy-MM-dd hh:mm"))
            : QString();
    case ListColumn::TotalSize:
        return ShellFormat::DiskSize(e.totalBytes);
    case ListColumn::FreeSpace:
        return ShellFormat::DiskSize(e.freeBytes);
    case ListColumn::Attributes: {
        if (e.virtualCsidl >= 0)
            return QString();
        // The letters come in a fixed order: a read-only hidden file gives "RH". Folders never get
        // an X, since on them the execute bit means the right to enter.
        QString a;
        if (!(e.perms & QFile::WriteUser))
            a += QLatin1Char('R');
        if (e.hidden)
            a += QLatin1Char('H');
        if (e.isLink)
            a += QLatin1Char('L');
        if (!e.isDir && (e.perms & QFile::ExeUser))
            a += QLatin1Char('X');
        return a;
    }
    }
    return QString();
}

// Picks the icon by the kind of entry, in the same order as typeNameOf: virtual, volume, folder,
// then file. A picture file gets its thumbnail if these are on; otherwise the suffix leads to an
// icon name, and the name to a themed icon. Each of these steps has its own cache.
QIcon PTxShListModel::iconFor(const ShellEntry& e) const
{
    QString name;
    if (e.virtualCsidl >= 0)
        name = QStringLiteral("computer");
    else if (e.isVolume)
        name = e.volumeType == QLatin1String("Network Drive") ? QStringLiteral("network-server")
            : e.volumeType == QLatin1String("Removable Disk")
            ? QStringLiteral("drive-removable-media")
            : QStringLiteral("drive-harddisk");
    else if (e.isDir)
        name = e.path == QDir::cleanPath(QDir::homePath()) ? QStringLiteral("user-home")
                                                           : QStringLiteral("folder");
    else {
        // Thumbnails only for what its extension says is a picture.
        const bool picture = m_thumbnails
            && mimeDb()
                   .mimeTypeForFile(e.name, QMimeDatabase::MatchExtension)
                   .name()
                   .startsWith(QLatin1String("image/"));
        if (picture) {
            const auto t = m_thumbs.constFind(e.id);
            if (t != m_thumbs.constEnd())
                return t.value();
            QImageReader reader(e.path);
            QIcon icon;
            if (reader.canRead()) {
                // The size is asked for before the picture is decoded, so that it can be decoded
                // straight to fit 96 by 96: 1920 by 1080 becomes 96 by 54.
                const QSize s = reader.size();
                if (s.isValid() && s.width() > 0 && s.height() > 0)
                    reader.setScaledSize(s.scaled(96, 96, Qt::KeepAspectRatio));
                const QImage img = reader.read();
                if (!img.isNull())
                    icon = QIcon(QPixmap::fromImage(img));
            }
            // Only a picture that could be read is kept under the entry's id; any other file falls
            // through to the icon of its type.
            if (!icon.isNull()) {
                m_thumbs.insert(e.id, icon);
                return icon;
            }
        }
        const int dot
            = e.name.indexOf(QLatin1Char('.'), e.name.startsWith(QLatin1Char('.')) ? 1 : 0);
        const QString key = dot < 0 ? QString() : e.name.mid(dot + 1).toLower();
        auto it = m_iconNameBySuffix.constFind(key);
        if (it == m_iconNameBySuffix.constEnd()) {
            const QList<QMimeType> types
                = key.isEmpty() ? QList<QMimeType>() : mimeDb().mimeTypesForFileName(e.name);
            it = m_iconNameBySuffix.insert(
                key, types.isEmpty() ? QStringLiteral("text-x-generic") : types.first().iconName());
        }
        name = it.value();
    }
    auto it = m_iconByName.constFind(name);
    if (it == m_iconByName.constEnd()) {
        // A theme may lack the wanted icon. The substitute is then kept under the wanted name, so
        // the theme is searched once for each name.
        QIcon icon = QIcon::fromTheme(name);
        if (icon.isNull())
            icon = QIcon::fromTheme(
                e.isDir ? QStringLiteral("folder") : QStringLiteral("text-x-generic"));
        it = m_iconByName.insert(name, icon);
    }
    return it.value();
}

int PTxShListModel::rowCount(const QModelIndex& parent) const
{
    // Cells of a table have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PTxShListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns().size());
}

QVariant PTxShListModel::data(const QModelIndex& index, int role) const
{
    const ShellEntry* e = entryAt(index.row());
    if (!e)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: {
        QString text = cellText(*e, index.column());
        // Column 0 is left out of the noted texts, so shownTexts has nothing for the names.
        if (index.column() > 0)
            noteShown(index.column(), text);
        return text;
    }
    case Qt::EditRole:
        // The editor starts from the display form of the name, even where another text is stored
        // for the cell. renameEntry compares the edited text with this same form to see whether
        // anything was changed.
        return index.column() == 0 ? DisplayFileName(e->name) : cellText(*e, index.column());
    case Qt::DecorationRole:
        return index.column() == 0 ? QVariant(iconFor(*e)) : QVariant();
    case Qt::CheckStateRole:
        if (m_checkable && index.column() == 0)
            return e->checked ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::TextAlignmentRole:
        if (const ListColumnSpec* c = columnAt(index.column()); c && c->alignRight)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case Qt::ToolTipRole:
        if (index.column() != 0)
            return QVariant();
        // The arguments are passed in one arg() call, which fills all places at once. In a chain
        // of calls, a "%2" inside a path would be taken for a place to fill.
        if (m_mode == DrivesMode)
            return QStringLiteral("%1\nFree Space: %2\nTotal Size: %3")
                .arg(e->path, cellText(*e, columnOf(ListColumn::FreeSpace)),
                    cellText(*e, columnOf(ListColumn::TotalSize)));
        return e->path.isEmpty()
            ? e->name
            : QStringLiteral("%1\nType: %2%3")
                  .arg(DisplayFileName(e->name), typeNameOf(*e),
                      e->isDir
                          ? QString()
                          : QStringLiteral("\nSize: ") + cellText(*e, columnOf(ListColumn::Size)));
    case kIdRole:
        return QVariant::fromValue(e->id);
    default:
        return QVariant();
    }
}

// Renames on disk first and touches the entry, the path index and the row only after that has
// worked, so on failure the model is as before and *error says why. A name left unchanged counts
// as success, with no signal. Volumes and items without a path are refused.
bool PTxShListModel::renameEntry(quint64 id, const QString& rawName, QString* error)
{
    ShellEntry* e = entryById(id);
    if (!e || e->path.isEmpty() || e->isVolume) {
        *error = QStringLiteral("This item cannot be renamed.");
        return false;
    }
    // The edit is of the display form; what it left as it stood keeps its own
    // bytes. Blanks at either end are part of a name like any other character.
    if (rawName == DisplayFileName(e->name))
        return true;
    const QString name = NameFromEditedDisplay(e->name, rawName);
    // An empty result from text that was not empty means that the edit could not be turned back
    // into a file name. Text that was empty from the start goes on to the next test and its
    // message.
    if (name.isEmpty() && !rawName.isEmpty()) {
        *error
            = QStringLiteral("\"%1\" cannot be written: a character typed in it looks like a "
                             "byte of the old name that is not text. Retype the name without it.")
                  .arg(rawName);
        return false;
    }
    // A slash would move the item into another folder, and a null character would end the path
    // early in the system call.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QChar(0))) {
        *error = QStringLiteral("\"%1\" is not a valid name.").arg(rawName);
        return false;
    }
    const QString folder = QFileInfo(e->path).path();
    // An item in the root has the folder "/", which must not get a second slash: "/a.txt" becomes
    // "/b.txt".
    const QString dest
        = folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
    // Never over another item, also when only the case changes.
    if (const int err = RenameNoReplace(e->path, dest)) {
        *error = err == EEXIST
            ? QStringLiteral("An item named \"%1\" already exists.").arg(rawName)
            : QStringLiteral("\"%1\" cannot be renamed: %2")
                  .arg(DisplayFileName(e->name), QString::fromLocal8Bit(std::strerror(err)));
        return false;
    }
    // An entry not indexed yet is indexed by its new path when its turn comes.
    if (const auto at = m_byPath.constFind(e->path); at != m_byPath.cend() && at.value() == e) {
        m_byPath.erase(at);
        m_byPath.insert(dest, e);
    }
    // Found while it still stands in its sorted place.
    const int row = rowOf(id);
    // Kept for the signal at the end, because the entry's own path is about to be replaced.
    const QString oldPath = e->path;
    e->name = name;
    e->folded = name.toCaseFolded(); // the sort key: the row goes to its new place
    e->path = dest;
    e->hidden = name.startsWith(QLatin1Char('.'));
    e->typeName.clear();
    m_thumbs.remove(id);
    if (row >= 0 && !passes(*e)) {
        // A name the filter does not show (hidden, another extension) leaves the list.
        rowsChangedElsewhere();
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.erase(size_t(row), size_t(row) + 1);
        endRemoveRows();
    } else if (row >= 0) {
        m_rows.update(size_t(row));
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        keepSorted(row);
    }
    // Comes last, when entry, index and rows agree again, so that a receiver can look the item up
    // by its id or its new path.
    emit entryRenamed(id, oldPath);
    return true;
}

bool PTxShListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    ShellEntry* e = entryAt(index.row());
    if (!e)
        return false;
    if (role == Qt::CheckStateRole && index.column() == 0) {
        const bool on = value.toInt() == Qt::Checked;
        // Setting the state it already has still counts as success but sends no signal, so a
        // receiver that writes the same state back starts no loop.
        if (e->checked != on) {
            e->checked = on;
            emit dataChanged(index, index, { Qt::CheckStateRole });
            emit checkChanged(e->id);
        }
        return true;
    }
    if (role == Qt::EditRole && index.column() == 0) {
        QString error;
        // A rename can move the row or take it out of the list, so afterwards the index may stand
        // for another entry.
        if (!renameEntry(e->id, value.toString(), &error)) {
            emit renameFailed(error);
            return false;
        }
        return true;
    }
    return false;
}

QVariant PTxShListModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal)
        return QVariant();
    const ListColumnSpec* c = columnAt(section);
    if (!c)
        return QVariant();
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(c->caption);
    if (role == Qt::TextAlignmentRole && c->alignRight)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags PTxShListModel::flags(const QModelIndex& index) const
{
    // From the row's own bits: a view asks every row after each change.
    const int row = index.row();
    // An invalid index stands for the empty area of a view. It accepts drops, which are then meant
    // for the listed folder and not for an item.
    if (row < 0 || row >= int(m_rows.size()))
        return Qt::ItemIsDropEnabled;
    const quint8 bits = m_rows.bits(size_t(row));
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (bits & Rows::Draggable)
        f |= Qt::ItemIsDragEnabled;
    if (bits & Rows::Droppable)
        f |= Qt::ItemIsDropEnabled;
    if (index.column() == 0 && (bits & Rows::Renamable))
        f |= Qt::ItemIsEditable;
    if (m_checkable && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

Qt::DropActions PTxShListModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

Qt::DropActions PTxShListModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

QStringList PTxShListModel::mimeTypes() const
{
    return { QStringLiteral("text/uri-list") };
}

QMimeData* PTxShListModel::mimeData(const QModelIndexList& indexes) const
{
    QStringList paths;
    QSet<int> rows;
    for (const QModelIndex& i : indexes) {
        // A view passes one index for each selected cell. Three cells of row 5 must give its path
        // once, not three times.
        if (rows.contains(i.row()))
            continue;
        rows.insert(i.row());
        // Items without a path, such as virtual ones, have no file to offer and are left out.
        if (const ShellEntry* e = entryAt(i.row()); e && !e->path.isEmpty())
            paths << e->path;
    }
    return ShellVerbs::MimeForFiles(paths, false);
}
