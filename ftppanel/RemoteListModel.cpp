#include "ftppanel/RemoteListModel.h"

#include <algorithm>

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
    while (i < end - 1 && text[i] == QLatin1Char('0'))
        ++i;
    return i < end ? text.mid(i, end - i) : QStringLiteral("0");
}

// The text as the sort compares it: without regard to case. ASCII, which
// most names are, is lowered without a look at the case tables.
QString sortKey(const QString& text)
{
    QString key(text.size(), Qt::Uninitialized);
    QChar* out = key.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80)
            return text.toCaseFolded();
        out[i] = QChar(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    return key;
}

// The Row's text of a column, to read or to write.
template <typename R> auto& columnText(R& row, int column)
{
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

void RemoteListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_staged.clear();
    m_store.clear();
    m_first.clear();
    m_more.clear();
    m_indexed = false;
    m_dropRow = nullptr;
    m_widestSize.clear();
    endResetModel();
}

void RemoteListModel::noteSize(const QString& size)
{
    if (size.size() > m_widestSize.size())
        m_widestSize = size;
}

void RemoteListModel::stage(Row row)
{
    noteSize(row.size);
    m_store.push_back({ std::move(row) });
    m_staged.push_back(&m_store.back());
}

void RemoteListModel::commitStaged()
{
    if (m_staged.empty())
        return;
    const int first = int(m_rows.size());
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

void RemoteListModel::append(Row row)
{
    const int at = int(m_rows.size());
    noteSize(row.size);
    beginInsertRows(QModelIndex(), at, at);
    m_store.push_back({ std::move(row), at });
    Stored* s = &m_store.back();
    m_rows.push_back(s);
    if (m_indexed)
        note(s);
    endInsertRows();
}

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

void RemoteListModel::setEditable(int r)
{
    m_rows[size_t(r)]->editable = true;
}

void RemoteListModel::setDropRow(int r, const QBrush& background)
{
    Stored* s = r >= 0 && r < rowCount() ? m_rows[size_t(r)] : nullptr;
    if (s == m_dropRow)
        return;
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
    return m_dropRow ? m_dropRow->position : -1;
}

void RemoteListModel::renumberFrom(int r)
{
    for (size_t i = size_t(qMax(0, r)); i < m_rows.size(); ++i)
        m_rows[i]->position = int(i);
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

void RemoteListModel::note(Stored* s) const
{
    const FoldedName key = folded(s->row.text);
    Stored*& slot = m_first[key];
    if (!slot)
        slot = s;
    else if (slot != s)
        m_more.insert(key, s);
}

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

int RemoteListModel::rowOfKind(const QString& name, bool folder) const
{
    const Stored* found = nullptr;
    const auto consider = [&](const Stored* s) {
        // Of two rows of one name and kind, the one higher in the list.
        if ((s->row.kind != Kind::File) == folder && (!found || s->position < found->position))
            found = s;
    };
    forEachNamed(name, consider);
    return found ? found->position : -1;
}

int RemoteListModel::rowNamed(const QString& name, int from) const
{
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

int RemoteListModel::rowTagged(const QString& tag) const
{
    for (int r = 0; r < rowCount(); ++r) {
        if (this->tag(r) == tag)
            return r;
    }
    return -1;
}

void RemoteListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= kColumns)
        return;
    const bool joining = !m_staged.empty();
    QModelIndexList persistent;
    std::vector<const Stored*> persistentRows;
    if (joining) {
        beginResetModel();
    } else {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        persistent = persistentIndexList();
        for (const QModelIndex& i : std::as_const(persistent))
            persistentRows.push_back(m_rows[size_t(i.row())]);
    }
    m_rows.insert(m_rows.end(), m_staged.begin(), m_staged.end());
    m_staged.clear();

    const bool bySize = column == Size;
    struct Entry {
        QString key;
        Stored* stored;
    };
    std::vector<Entry> entries;
    entries.reserve(m_rows.size());
    for (Stored* s : m_rows) {
        QString& text = columnText(s->row, column);
        if (bySize) {
            text = plainSize(text);
            entries.push_back({ text.rightJustified(kSizeDigits, QLatin1Char('0')), s });
        } else {
            entries.push_back({ sortKey(text), s });
        }
    }
    // One rule for the order and for the folders' place: text without regard
    // to case; rows of equal text keep their order.
    const bool descending = order == Qt::DescendingOrder;
    std::stable_sort(entries.begin(), entries.end(), [descending](const Entry& a, const Entry& b) {
        return descending ? b.key < a.key : a.key < b.key;
    });
    std::stable_partition(entries.begin(), entries.end(),
        [](const Entry& e) { return e.stored->row.kind != Kind::File; });
    for (size_t i = 0; i < entries.size(); ++i)
        m_rows[i] = entries[i].stored;
    renumberFrom(0);

    if (joining) {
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
    if (index.column() == Name && m_rows[size_t(index.row())]->editable)
        f |= Qt::ItemIsEditable;
    return f;
}

bool RemoteListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount())
        return false;
    if (count == rowCount() && m_staged.empty()) {
        // The rows' texts go as well, not only their places.
        clear();
        return true;
    }
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    const auto first = m_rows.begin() + row;
    for (auto it = first; it != first + count; ++it) {
        if (m_indexed)
            forget(*it);
        if (*it == m_dropRow)
            m_dropRow = nullptr;
        (*it)->position = -1;
    }
    m_rows.erase(first, first + count);
    renumberFrom(row);
    endRemoveRows();
    return true;
}
