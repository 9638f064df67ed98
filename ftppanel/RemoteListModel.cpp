/*
 * Holds a remote folder's rows for the view and keeps them sorted while a long listing is still
 * coming in. The rows live in m_store, and m_rows, m_staged, the join and the name index hold
 * pointers to them, so sorting moves pointers and not texts. Staged rows are hidden until
 * commitStaged, sort or joinStaged brings them in; joinStaged does it in slices bounded by a
 * deadline. Row positions are right below m_numbered, so code that reads them calls
 * ensurePositions first. The name index is built at the first lookup and then kept up or dropped.
 */
#include "ftppanel/RemoteListModel.h"

#include <algorithm>
#include <utility>

#include "ftppanel/FtpViewItems.h"
#include "panel/PanelLayout.h"

namespace {

// Sizes compare as text padded to this many digits: every 64-bit size fits.
constexpr int kSizeDigits = 20;

// The digits of a size without leading zeros; "0" for an empty or
// non-numeric text. Blanks before the digits are passed over.
QString plainSize(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    qsizetype end = i;
    while (end < text.size() && text[end] >= QLatin1Char('0') && text[end] <= QLatin1Char('9'))
        ++end;
    // Stops one short of the end, so that "000" keeps its last zero. "  00120" gives "120", and
    // "12 KB" gives "12".
    while (i < end - 1 && text[i] == QLatin1Char('0'))
        ++i;
    return i < end ? text.mid(i, end - i) : QStringLiteral("0");
}

// Whether the text is ASCII only, which most names are: its sort key is
// then lowered without a look at the case tables.
bool isAscii(const QString& text)
{
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    return std::all_of(in, in + text.size(), [](char16_t c) { return c < 0x80; });
}

// The Row's text of a column, to read or to write.
template <typename R> auto& columnText(R& row, int column)
{
    // Gives a reference, const for a const row, so that reading and writing share one mapping. A
    // column not named here falls to the name.
    switch (column) {
    case RemoteListModel::Size:
        return row.size;
    case RemoteListModel::Date:
        return row.date;
    case RemoteListModel::Attributes:
        return row.attributes;
    default:
        return row.text;
    }
}

} // namespace

// Folds each character as the case-blind compare does (the low half of a
// surrogate pair with its high half), so that names it calls equal hash
// alike. Most names are ASCII and need no look at the case tables.
RemoteListModel::FoldedName RemoteListModel::folded(const QString& text)
{
    size_t h = 14695981039346656037ULL;
    char16_t last = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        char32_t f = c;
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z')
                f = c + ('a' - 'A');
        } else {
            // The high half was hashed by itself one step earlier. U+10400 and its small form
            // U+10428 share that half, and here both fold to U+10428, so the two hash alike.
            if (QChar::isLowSurrogate(c) && QChar::isHighSurrogate(last))
                f = QChar::surrogateToUcs4(last, c);
            f = QChar::toCaseFolded(f);
        }
        last = c;
        h = (h ^ f) * 1099511628211ULL;
    }
    return { text, h };
}

RemoteListModel::RemoteListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

RemoteListModel::~RemoteListModel() = default;

// Empties the containers of row pointers together with m_store, since the pointers would dangle
// without it. With the sort column at -1, later rows join in the order they arrive until sort is
// called.
void RemoteListModel::clear()
{
    beginResetModel();
    m_join.reset();
    m_sortColumn = -1;
    ++m_generation;
    m_rows.clear();
    m_numbered = 0;
    m_staged.clear();
    m_store.clear();
    m_first.clear();
    m_more.clear();
    m_indexed = false;
    m_dropRow = nullptr;
    m_editable.clear();
    m_widestSize.clear();
    endResetModel();
}

// Goes by the count of characters and grows until clear(). headerData hands the text out, so the
// column's width can be found without reading the rows.
void RemoteListModel::noteSize(const QString& size)
{
    if (size.size() > m_widestSize.size())
        m_widestSize = size;
}

// Keeps the row in m_store but out of rowCount. m_staged takes the address of the stored row, so
// m_store must not move its rows as it grows.
void RemoteListModel::stage(Row row)
{
    noteSize(row.size);
    m_store.push_back({ std::move(row) });
    m_staged.push_back(&m_store.back());
}

// Shows the staged rows at once: sorted in when a join is under way, otherwise at the end in the
// order they came.
void RemoteListModel::commitStaged()
{
    if (m_join) {
        settleJoin(); // in their order
        return;
    }
    if (m_staged.empty())
        return;
    const int first = int(m_rows.size());
    // Qt wants the last row itself, not the one past it: three rows after ten are 10 to 12. An
    // empty batch would give a last row before the first, hence the return above.
    beginInsertRows(QModelIndex(), first, first + int(m_staged.size()) - 1);
    m_rows.insert(m_rows.end(), m_staged.begin(), m_staged.end());
    m_staged.clear();
    renumberFrom(first);
    // Many rows at once: the index is built again when it is next asked.
    m_indexed = false;
    m_first.clear();
    m_more.clear();
    endInsertRows();
}

// Adds one row at the end, whatever the sort order. A join is settled first, because its list has
// to match m_rows before both grow by the same row.
void RemoteListModel::append(Row row)
{
    settleJoin();
    const int at = int(m_rows.size());
    noteSize(row.size);
    beginInsertRows(QModelIndex(), at, at);
    m_store.push_back({ std::move(row), at });
    Stored* s = &m_store.back();
    m_rows.push_back(s);
    // An index not built yet needs no entry: ensureIndex will read the row from m_rows.
    if (m_indexed)
        note(s);
    if (m_join)
        m_join->list.push_back(keyed(s, m_join->column, false, m_join->keys));
    endInsertRows();
}

// Folders and links get a slash and the server's name, so a link shown as "pub -> /srv/pub" has
// the tag "/pub". A file has an empty tag.
QString RemoteListModel::tag(int r) const
{
    const Row& x = row(r);
    switch (x.kind) {
    case Kind::Folder:
        return QLatin1Char('/') + x.text;
    case Kind::Link:
        return QLatin1Char('/') + x.linkName;
    default:
        return QString();
    }
}

QString RemoteListModel::serverName(int r) const
{
    const Row& x = row(r);
    return x.kind == Kind::Link ? x.linkName : x.text;
}

// Refreshes a row that was listed a second time. The name stays, so the name index needs no
// change. There is one ghost brush for the whole list: a new colour also applies to rows ghosted
// earlier.
void RemoteListModel::showListedAgain(
    int r, const QString& size, const QString& date, const QString& attributes, const QColor& ghost)
{
    Stored* s = m_rows[size_t(r)];
    noteSize(size);
    s->row.size = size;
    s->row.date = date;
    s->row.attributes = attributes;
    s->ghosted = true;
    m_ghost = QBrush(ghost);
    emit dataChanged(index(r, Name), index(r, Attributes));
}

void RemoteListModel::setLinkName(int r, const QString& name)
{
    Row& x = m_rows[size_t(r)]->row;
    if (x.kind == Kind::Link)
        x.linkName = name;
}

// Kept by the stored row and not by its number, so the permission follows the row through a sort.
void RemoteListModel::setEditable(int r)
{
    m_editable.insert(m_rows[size_t(r)]);
}

void RemoteListModel::setDropRow(int r, const QBrush& background)
{
    Stored* s = r >= 0 && r < rowCount() ? m_rows[size_t(r)] : nullptr;
    if (s == m_dropRow)
        return;
    // The old row is asked for before the change, so that it too can be told to repaint. A row
    // outside the list just takes the mark away.
    const int before = dropRow();
    m_dropRow = s;
    m_dropBackground = background;
    if (before >= 0)
        emit dataChanged(index(before, Name), index(before, Name), { Qt::BackgroundRole });
    if (s)
        emit dataChanged(index(r, Name), index(r, Name), { Qt::BackgroundRole });
}

int RemoteListModel::dropRow() const
{
    if (!m_dropRow)
        return -1;
    ensurePositions();
    return m_dropRow->position;
}

// Call it after rows from r on have changed place. The smaller limit wins: with 5 rows numbered
// and r at 10, the work still starts at 5.
void RemoteListModel::renumberFrom(int r)
{
    m_numbered = std::min(m_numbered, size_t(qMax(0, r)));
    ensurePositions();
}

// Makes every row's position match its place in m_rows. When m_numbered is at the end already,
// this costs nothing.
void RemoteListModel::ensurePositions() const
{
    for (size_t i = m_numbered; i < m_rows.size(); ++i)
        m_rows[i]->position = int(i);
    m_numbered = m_rows.size();
}

// Numbers rows in blocks and returns true while some are left. The clock is read after a block, so
// even an expired deadline gets one done. 40000 rows take three blocks, ending at 16384, 32768 and
// 40000.
bool RemoteListModel::numberSome(const QDeadlineTimer& until) const
{
    constexpr size_t kNumberedAtOnce = 16384;
    while (m_numbered < m_rows.size()) {
        const size_t end = std::min(m_rows.size(), m_numbered + kNumberedAtOnce);
        for (size_t i = m_numbered; i < end; ++i)
            m_rows[i]->position = int(i);
        m_numbered = end;
        if (until.hasExpired())
            return m_numbered < m_rows.size();
    }
    return false;
}

void RemoteListModel::ensureIndex() const
{
    if (m_indexed)
        return;
    m_first.clear();
    m_more.clear();
    m_first.reserve(qsizetype(m_rows.size()));
    for (Stored* s : m_rows)
        note(s);
    m_indexed = true;
}

// The first row of a name goes into m_first and further rows of that name into m_more, so that a
// list of unique names needs one hash alone. A null slot means that the name was new.
void RemoteListModel::note(Stored* s) const
{
    const FoldedName key = folded(s->row.text);
    Stored*& slot = m_first[key];
    if (!slot)
        slot = s;
    else if (slot != s)
        m_more.insert(key, s);
}

// Call it while the row still has its old text, since the key is made from it. If the row stood in
// m_first and others share its name, one of them moves up; otherwise a lookup would miss them.
void RemoteListModel::forget(Stored* s) const
{
    const FoldedName key = folded(s->row.text);
    const auto first = m_first.find(key);
    if (first == m_first.end())
        return;
    if (*first != s) {
        m_more.remove(key, s);
        return;
    }
    const auto other = m_more.find(key);
    if (other == m_more.end()) {
        m_first.erase(first);
        return;
    }
    *first = *other;
    m_more.erase(other);
}

// Visits the rows whose name matches without regard to case. They do not come in list order, so
// the visitors compare positions themselves.
template <typename Visit> void RemoteListModel::forEachNamed(const QString& name, Visit visit) const
{
    ensureIndex();
    const FoldedName key = folded(name);
    const auto first = m_first.constFind(key);
    if (first == m_first.cend())
        return;
    visit(*first);
    const auto more = m_more.equal_range(key);
    for (auto it = more.first; it != more.second; ++it)
        visit(*it);
}

// A link counts as a folder here: the test is whether the row is a file or not. Returns -1 when
// nothing fits.
int RemoteListModel::rowOfKind(const QString& name, bool folder) const
{
    ensurePositions();
    const Stored* found = nullptr;
    const auto consider = [&](const Stored* s) {
        // Of two rows of one name and kind, the one higher in the list.
        if ((s->row.kind != Kind::File) == folder && (!found || s->position < found->position))
            found = s;
    };
    forEachNamed(name, consider);
    return found ? found->position : -1;
}

// A name of the same case wins over one that differs in case, even from further down. With
// "readme" at row 2 and "README" at row 5, asking for "README" gives 5 and "Readme" gives 2. Rows
// above `from` are passed over.
int RemoteListModel::rowNamed(const QString& name, int from) const
{
    ensurePositions();
    const Stored* exact = nullptr;
    const Stored* blind = nullptr;
    const auto consider = [&](const Stored* s) {
        if (s->position < from)
            return;
        if (!blind || s->position < blind->position)
            blind = s;
        if (s->row.text == name && (!exact || s->position < exact->position))
            exact = s;
    };
    forEachNamed(name, consider);
    const Stored* found = exact ? exact : blind;
    return found ? found->position : -1;
}

// Compares with regard to case and builds the tag of each row it passes, so its cost grows with
// the list.
int RemoteListModel::rowTagged(const QString& tag) const
{
    for (int r = 0; r < rowCount(); ++r) {
        if (this->tag(r) == tag)
            return r;
    }
    return -1;
}

// Sorts the shown rows together with the staged ones, folders first in both directions. Staged
// rows are brought in under a model reset; otherwise it is a layout change that keeps selection
// and current row.
void RemoteListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= kColumns)
        return;
    // A join under way goes on in the new order, from the rows keyed here.
    settleJoin();
    const bool filling = m_join != nullptr;
    // The old keys were made for the old column and are useless now. A join that was filling is
    // set up again below from the new ones.
    m_join.reset();
    m_sortColumn = column;
    m_sortOrder = order;
    const bool joining = !m_staged.empty();
    QModelIndexList persistent;
    std::vector<const Stored*> persistentRows;
    // A layout change may not alter the number of rows, so rows that join here need a reset.
    if (joining) {
        beginResetModel();
    } else {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Read after the signal, because views may create persistent indexes in answer to it. The
        // rows are remembered by pointer, since their numbers are about to change.
        persistent = persistentIndexList();
        for (const QModelIndex& i : std::as_const(persistent))
            persistentRows.push_back(m_rows[size_t(i.row())]);
    }
    m_rows.insert(m_rows.end(), m_staged.begin(), m_staged.end());
    m_staged.clear();

    const bool bySize = column == Size;
    KeyStore keys;
    Run entries;
    entries.reserve(m_rows.size());
    for (Stored* s : m_rows)
        entries.push_back(keyed(s, column, false, keys));
    // One rule for the order and for the folders' place: text without regard
    // to case; rows of equal text keep their order (Before says the same).
    const bool descending = order == Qt::DescendingOrder;
    // Descending swaps the operands instead of reversing the result, which keeps equal rows in
    // their order: "a", "B", "A" becomes "B", "a", "A".
    std::stable_sort(entries.begin(), entries.end(), [descending](const Keyed& a, const Keyed& b) {
        return descending ? b.key < a.key : a.key < b.key;
    });
    std::stable_partition(entries.begin(), entries.end(), [](const Keyed& e) { return !e.file; });
    for (size_t i = 0; i < entries.size(); ++i)
        m_rows[i] = entries[i].stored;
    renumberFrom(0);
    if (filling) {
        // The entries' keys point into blocks owned by the key store, so both have to move into
        // the join together. Moving the store leaves the blocks where they are.
        m_join = std::make_unique<Join>();
        m_join->column = column;
        m_join->descending = descending;
        m_join->list = std::move(entries);
        m_join->keys = std::move(keys);
    }

    if (joining) {
        // An index built earlier lacks the rows that were staged.
        m_indexed = false;
        m_first.clear();
        m_more.clear();
        endResetModel();
        return;
    }
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (qsizetype i = 0; i < persistent.size(); ++i)
        moved << index(persistentRows[size_t(i)]->position, persistent[i].column());
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // Making the size keys also rewrote the size texts to plain digits, so the view has to read
    // that column again.
    if (bySize && !m_rows.empty())
        emit dataChanged(index(0, Size), index(rowCount() - 1, Size));
}

int RemoteListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RemoteListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant RemoteListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Stored* s = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return columnText(s->row, index.column());
    case Qt::DecorationRole:
        if (index.column() != Name)
            return {};
        // The image number belongs to one of two lists, and hostPicture tells which.
        return s->row.hostPicture ? m_hostPictures.value(s->row.image) : FtpImageIcon(s->row.image);
    case Qt::ForegroundRole:
        return index.column() == Name && s->ghosted ? QVariant(m_ghost) : QVariant();
    case Qt::BackgroundRole:
        return index.column() == Name && s == m_dropRow ? QVariant(m_dropBackground) : QVariant();
    default:
        return {};
    }
}

bool RemoteListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::EditRole)
        return false;
    Stored* s = m_rows[size_t(index.row())];
    QString text = value.toString();
    if (index.column() == Name && m_indexed) {
        // The index finds a row by its text, so the row is taken out under the old name and put
        // back under the new one. It keeps its place in the list until the next sort.
        forget(s);
        s->row.text = std::move(text);
        note(s);
    } else {
        if (index.column() == Size)
            noteSize(text);
        columnText(s->row, index.column()) = std::move(text);
    }
    emit dataChanged(index, index);
    return true;
}

QVariant RemoteListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const captions[kColumns] = { "Name", "Size", "Date", "Attributes" };
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return {};
    // Answered ahead of the check below, which turns away roles other than the caption's.
    if (role == kWidestTextRole && section == Size)
        return m_widestSize;
    if (role != Qt::DisplayRole)
        return {};
    return QString::fromLatin1(captions[section]);
}

Qt::ItemFlags RemoteListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Asked for every row at each layout of a view: the rows themselves are
    // not read (a million of them are out of the cache).
    if (index.column() == Name && !m_editable.isEmpty()
        && m_editable.contains(m_rows[size_t(index.row())]))
        f |= Qt::ItemIsEditable;
    return f;
}

bool RemoteListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount())
        return false;
    // A join under way keeps the list's rows keyed in the list's order.
    settleJoin();
    // Clearing would also drop staged rows and a running join, so it is taken when there are
    // neither.
    if (count == rowCount() && m_staged.empty() && !m_join) {
        // The rows' texts go as well, not only their places.
        clear();
        return true;
    }
    // After settleJoin both lists match row for row, so the same range leaves both.
    if (m_join)
        m_join->list.erase(m_join->list.begin() + row, m_join->list.begin() + row + count);
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    const auto first = m_rows.begin() + row;
    // Clears what still refers to the rows while their texts can be read. The stored rows
    // themselves stay in m_store until clear().
    for (auto it = first; it != first + count; ++it) {
        if (m_indexed)
            forget(*it);
        if (*it == m_dropRow)
            m_dropRow = nullptr;
        m_editable.remove(*it);
        (*it)->position = -1;
    }
    m_rows.erase(first, first + count);
    renumberFrom(row);
    endRemoveRows();
    return true;
}

// Makes the sort key of a row for one column, with its characters in the key store, so it is valid
// as long as the store. `fresh` marks a row that is not in m_rows yet. For the size column the
// row's own text is changed too.
RemoteListModel::Keyed RemoteListModel::keyed(Stored* s, int column, bool fresh, KeyStore& keys)
{
    QString& text = columnText(s->row, column);
    const bool file = s->row.kind == Kind::File;
    if (column != Size) {
        // The text without regard to case.
        const bool ascii = isAscii(text);
        const QString folded = ascii ? text : text.toCaseFolded();
        const char16_t* in = reinterpret_cast<const char16_t*>(folded.constData());
        char16_t* key = keys.room(folded.size());
        if (ascii) {
            std::transform(in, in + folded.size(), key,
                [](char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + ('a' - 'A')) : c; });
        } else {
            std::copy_n(in, folded.size(), key);
        }
        return { QStringView(key, folded.size()), s, file, fresh };
    }
    text = plainSize(text);
    // Padded with zeros in front: the text's order is the numbers' order.
    const qsizetype length = std::max<qsizetype>(kSizeDigits, text.size());
    // "120" becomes 17 zeros and "120", so that "99" sorts before it although 9 is the greater
    // digit. A text over 20 digits keeps its full length.
    char16_t* key = keys.room(length);
    std::fill_n(key, length - text.size(), u'0');
    std::copy_n(reinterpret_cast<const char16_t*>(text.constData()), text.size(),
        key + (length - text.size()));
    return { QStringView(key, length), s, file, fresh };
}

// Hands out room from the current block and starts another when it doesn't fit, leaving the rest
// unused. Blocks are not resized, so keys handed out earlier stay valid. A request above 262144
// characters gets a block of just its size.
char16_t* RemoteListModel::KeyStore::room(qsizetype n)
{
    constexpr qsizetype kBlock = 256 * 1024; // characters
    if (n > m_left) {
        const qsizetype size = std::max(kBlock, n);
        m_blocks.push_back(std::make_unique<char16_t[]>(size_t(size)));
        m_next = m_blocks.back().get();
        m_left = size;
    }
    char16_t* at = m_next;
    m_next += n;
    m_left -= n;
    return at;
}

// Folders stand before files whatever the direction; within each group the key decides. This is
// the order that sort reaches in two passes, and merging relies on the two being equal.
bool RemoteListModel::Before::operator()(const Keyed& x, const Keyed& y) const
{
    if (x.file != y.file)
        return !x.file;
    return descending ? y.key < x.key : x.key < y.key;
}

// Merges a and b into out and returns true once both are used up. The places i and j stay between
// calls, so the next call goes on where this one stopped.
bool RemoteListModel::Merge::step(const Before& before, const QDeadlineTimer& until)
{
    unsigned taken = 0;
    while (i < a.size() && j < b.size()) {
        // Of equal rows a's come first: they were listed first.
        if (before(b[j], a[i]))
            out.push_back(std::move(b[j++]));
        else
            out.push_back(std::move(a[i++]));
        // The clock is read once in 4096 rows, since asking at each row would slow the merge.
        if ((++taken & 4095) == 0 && until.hasExpired())
            return false;
    }
    for (; i < a.size(); ++i)
        out.push_back(std::move(a[i]));
    for (; j < b.size(); ++j)
        out.push_back(std::move(b[j]));
    // Frees both inputs, whose entries have been moved out.
    a = {};
    b = {};
    return true;
}

// Turns the staged rows into one sorted run, the newest. There must be a join, as it gives the
// column, the direction and the key store.
void RemoteListModel::takeStaged()
{
    if (m_staged.empty())
        return;
    Run run;
    run.reserve(m_staged.size());
    for (Stored* s : m_staged)
        run.push_back(keyed(s, m_join->column, true, m_join->keys));
    m_staged.clear();
    std::stable_sort(run.begin(), run.end(), Before { m_join->descending });
    m_join->runs.push_back(std::move(run));
}

// Does one slice of work and returns true while there is more to do, in which case it is to be
// called again. `last` says that the listing is complete. Without it, false means that no merge is
// due now, though runs may still wait outside the list.
bool RemoteListModel::joinStaged(QDeadlineTimer until, bool last)
{
    // No order has been chosen, so there is nothing to merge by.
    if (m_sortColumn < 0) {
        commitStaged();
        return false;
    }
    if (!m_join) {
        if (m_staged.empty())
            return false;
        m_join = std::make_unique<Join>();
        m_join->column = m_sortColumn;
        m_join->descending = m_sortOrder == Qt::DescendingOrder;
        // The shown rows are keyed in their present order, which the merge takes to be sorted
        // already.
        m_join->list.reserve(m_rows.size());
        for (Stored* s : m_rows)
            m_join->list.push_back(keyed(s, m_sortColumn, false, m_join->keys));
    }
    takeStaged();
    const bool more = runJoin(until, last);
    if (!last || more)
        return more;
    // The rows' positions are written a part at a time, then the keys go.
    m_join->ending = true;
    if (numberSome(until))
        return true;
    m_join.reset();
    return false;
}

// Finishes the merging without a time limit, so that m_rows and the join's list match again. The
// join itself stays for rows still to come, unless it was ending.
void RemoteListModel::settleJoin()
{
    if (!m_join)
        return;
    if (m_join->ending) {
        m_join.reset(); // every row is in the list already
        return;
    }
    takeStaged();
    runJoin(QDeadlineTimer(QDeadlineTimer::Forever), true);
}

// Carries the merges on until none is due or the time is up; true means time ran out. With `all`,
// the runs are merged into the list down to the last one.
bool RemoteListModel::runJoin(const QDeadlineTimer& until, bool all)
{
    Join& join = *m_join;
    const Before before { join.descending };
    std::vector<Run>& runs = join.runs;
    for (;;) {
        if (join.merge) {
            if (!join.merge->step(before, until))
                return true;
            // Taken out of the join before use, so that the slot is free for the next merge.
            Merge done = std::move(*join.merge);
            join.merge.reset();
            if (done.intoList)
                takeMerged(std::move(done.out));
            else // runs staged since sit above it
                runs.insert(runs.begin() + qsizetype(join.mergeAt), std::move(done.out));
        }
        // Runs merge as a binary counter's digits carry: each at least about
        // twice the next newer one (a run merged while others came stands
        // below them: any two neighbours may be next). The oldest joins the
        // list once it is as long, so the list grows at each doubling, and
        // each row is moved about log2(rows / first run) times.
        const size_t n = runs.size();
        size_t pair = 0; // the newer of two neighbours to merge; 0 none
        // Looks from the newest pair back. Beside a longer list, runs of 8, 4, 2 and 2 become 8,
        // 4, 4, then 8, 8, then 16. Merging neighbours alone keeps rows of equal keys in the order
        // they were listed.
        for (size_t i = n; i-- > 1;) {
            if (all || runs[i - 1].size() <= runs[i].size()) {
                pair = i;
                break;
            }
        }
        Merge next;
        // An empty list takes the first run at once, so the first rows show early. With `all`, the
        // runs are first merged into one, and the list is rebuilt once instead of once for each
        // run.
        if (n >= 1 && (all ? n == 1 : runs[0].size() >= join.list.size())) {
            // During this merge the join's list is empty while m_rows still shows the old rows;
            // takeMerged puts the result in both.
            next.a = std::exchange(join.list, {});
            next.b = std::move(runs[0]);
            runs.erase(runs.begin());
            next.intoList = true;
        } else if (pair > 0) {
            next.a = std::move(runs[pair - 1]);
            next.b = std::move(runs[pair]);
            runs.erase(runs.begin() + qsizetype(pair - 1), runs.begin() + qsizetype(pair + 1));
            // Where the merged run goes back. Runs staged meanwhile are added behind it, so the
            // number stays right.
            join.mergeAt = pair - 1;
        } else {
            return false;
        }
        next.out.reserve(next.a.size() + next.b.size());
        join.merge = std::move(next);
        if (until.hasExpired())
            return true;
    }
}

// Makes a finished merge into the list visible. It contains the rows shown so far and the fresh
// ones, in their final order.
void RemoteListModel::takeMerged(Run&& merged)
{
    // The new rows first join at the end, then every row moves to its place,
    // as a sort moves them: selection, current row and drop row follow. The
    // rows themselves are not written to (see m_numbered).
    const int first = int(m_rows.size());
    if (merged.size() > m_rows.size()) {
        // With 100 rows shown and 130 merged, rows 100 to 129 are announced. The loop must add
        // exactly that many, which is the count of fresh entries.
        beginInsertRows(QModelIndex(), first, int(merged.size()) - 1);
        m_rows.reserve(merged.size());
        for (const Keyed& k : merged) {
            if (!k.fresh)
                continue;
            m_rows.push_back(k.stored);
            if (m_indexed)
                note(k.stored);
        }
        endInsertRows();
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    std::vector<const Stored*> persistentRows;
    persistentRows.reserve(size_t(persistent.size()));
    // Holds just the rows a persistent index points to, so their new places can be found without
    // touching each stored row. The -1 stands until the loop below meets the row.
    QHash<const Stored*, int> movedTo;
    for (const QModelIndex& i : persistent) {
        persistentRows.push_back(m_rows[size_t(i.row())]);
        movedTo.insert(persistentRows.back(), -1);
    }
    for (size_t r = 0; r < merged.size(); ++r) {
        Keyed& k = merged[r];
        k.fresh = false;
        m_rows[r] = k.stored;
        if (!movedTo.isEmpty()) {
            if (const auto it = movedTo.find(k.stored); it != movedTo.end())
                *it = int(r);
        }
    }
    // The positions are out of date now; the next lookup that needs them numbers the rows again.
    m_numbered = 0;
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (qsizetype i = 0; i < persistent.size(); ++i)
        moved << index(movedTo.value(persistentRows[size_t(i)]), persistent[i].column());
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // The next merge into the list starts from these entries, which are no longer marked fresh.
    m_join->list = std::move(merged);
}
