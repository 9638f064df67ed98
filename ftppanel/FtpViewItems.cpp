#include "ftppanel/FtpViewItems.h"

#include <QHash>
#include <QMultiHash>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWidget>

namespace {

// Small pictures drawn once: the FTP panel's images are its own, not the
// desktop theme's, so that every number looks the same everywhere.
QIcon drawIcon(int number)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const auto folder = [&p](QColor fill) {
        p.setPen(fill.darker(170));
        p.setBrush(fill);
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.drawRect(QRectF(1.5, 2.5, 6, 2));
    };
    const auto dot = [&p](QColor fill) {
        p.setPen(fill.darker(160));
        p.setBrush(fill);
        p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    };
    switch (number) {
    case FtpImage::SiteValue:
    case FtpImage::DefaultValue:
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(
            number == FtpImage::SiteValue ? QColor(0x60, 0xA0, 0xF0) : QColor(0xC0, 0xC0, 0xC0));
        p.drawRect(QRectF(2.5, 4.5, 11, 7));
        break;
    case FtpImage::Bookmarks:
        p.setPen(QColor(0x80, 0x10, 0x10));
        p.setBrush(QColor(0xD0, 0x30, 0x30));
        p.drawPolygon(
            QPolygonF({ { 4, 1.5 }, { 12, 1.5 }, { 12, 14.5 }, { 8, 10.5 }, { 4, 14.5 } }));
        break;
    case FtpImage::FtpTab:
        p.setPen(QColor(0x10, 0x50, 0x80));
        p.setBrush(QColor(0x40, 0x90, 0xD0));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        p.drawEllipse(QRectF(5, 1.5, 6, 13));
        break;
    case FtpImage::PlainFile:
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        p.drawLine(QPointF(5, 5.5), QPointF(11, 5.5));
        p.drawLine(QPointF(5, 8.5), QPointF(11, 8.5));
        break;
    case FtpImage::RemoteFolder:
        folder(QColor(0xE8, 0xB8, 0x4A));
        break;
    case FtpImage::RemoteLink:
        folder(QColor(0xB8, 0xD8, 0x8A));
        p.setPen(QPen(QColor(0x20, 0x60, 0x20), 1.5));
        p.drawLine(QPointF(6, 11), QPointF(10, 7));
        break;
    case FtpImage::SelectedFolder:
        folder(QColor(0xF8, 0xE0, 0x80));
        break;
    case FtpImage::RemoteRoot:
        p.setPen(QColor(0x30, 0x30, 0x60));
        p.setBrush(QColor(0x90, 0x90, 0xC8));
        p.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 2, 2);
        break;
    case FtpImage::QueueStale:
        dot(QColor(0xA0, 0xA0, 0xA0));
        break;
    case FtpImage::QueueWaiting:
        dot(QColor(0xF0, 0xC0, 0x30));
        break;
    case FtpImage::QueueRunning:
        dot(QColor(0x30, 0xC0, 0x40));
        break;
    default:
        return {};
    }
    return QIcon(pm);
}

} // namespace

RemoteRowItem::RemoteRowItem(const QStringList& texts)
{
    // The last column first: the item's column storage then grows once.
    for (qsizetype i = texts.size() - 1; i >= 0; --i)
        setText(int(i), texts.at(i));
}

QVariant RemoteRowItem::data(int column, int role) const
{
    if (column == 0) {
        switch (role) {
        case kItemTagRole:
            return m_hasTag ? QVariant(m_tag) : QVariant();
        case kItemImageRole:
            return m_hasImage ? QVariant(m_image) : QVariant();
        case Qt::DecorationRole:
            return m_icon.isNull() ? QVariant() : QVariant(m_icon);
        default:
            break;
        }
    }
    return QTreeWidgetItem::data(column, role);
}

void RemoteRowItem::setData(int column, int role, const QVariant& value)
{
    if (column == 0) {
        switch (role) {
        case kItemTagRole:
            m_tag = value.toString();
            m_hasTag = value.isValid();
            return;
        case kItemImageRole:
            m_image = value.toInt();
            m_hasImage = value.isValid();
            return;
        case Qt::DecorationRole:
            m_icon = value.value<QIcon>();
            if (treeWidget())
                emitDataChanged();
            return;
        default:
            break;
        }
    }
    QTreeWidgetItem::setData(column, role, value);
}

QIcon FtpImageIcon(int number)
{
    static QHash<int, QIcon> icons;
    auto it = icons.find(number);
    if (it == icons.end())
        it = icons.insert(number, drawIcon(number));
    return *it;
}

QString ItemTag(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kItemTagRole).toString() : QString();
}

void SetItemTag(QTreeWidgetItem* item, const QString& tag)
{
    if (item)
        item->setData(0, kItemTagRole, tag);
}

QString ItemKey(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kItemKeyRole).toString() : QString();
}

void SetItemKey(QTreeWidgetItem* item, const QString& key)
{
    if (item)
        item->setData(0, kItemKeyRole, key);
}

int ItemImage(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kItemImageRole).toInt() : 0;
}

void SetItemImage(QTreeWidgetItem* item, int number)
{
    SetItemImage(item, number, FtpImageIcon(number));
}

void SetItemImage(QTreeWidgetItem* item, int number, const QIcon& picture)
{
    if (!item)
        return;
    item->setData(0, kItemImageRole, number);
    item->setIcon(0, picture);
}

QString ControlTag(const QWidget* control)
{
    return control ? control->property("Tag").toString() : QString();
}

void SetControlTag(QWidget* control, const QString& tag)
{
    if (control)
        control->setProperty("Tag", tag);
}

QTreeWidgetItem* FindItemByText(const QTreeWidget* list, const QString& text, int from)
{
    if (!list)
        return nullptr;
    for (int i = qMax(0, from); i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (item->text(0).compare(text, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

QTreeWidgetItem* FindItemByName(const QTreeWidget* list, const QString& text, int from)
{
    if (!list)
        return nullptr;
    for (int i = qMax(0, from); i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (item->text(0) == text)
            return item;
    }
    return FindItemByText(list, text, from);
}

QTreeWidgetItem* FindItemByTag(const QTreeWidget* list, const QString& tag)
{
    if (!list)
        return nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (ItemTag(item) == tag)
            return item;
    }
    return nullptr;
}

namespace {

// The nodes of one tree by key, so that listings with thousands of folders
// find their parents and duplicates without walking the tree. It follows the
// tree's model: new rows and key changes are added as they come, and any
// removal marks it stale, so that it is built again on the next lookup and
// never holds a node that is gone.
class NodeKeyIndex : public QObject {
public:
    explicit NodeKeyIndex(QTreeWidget* tree)
        : QObject(tree)
        , m_tree(tree)
    {
        const QAbstractItemModel* model = tree->model();
        const auto stale = [this] {
            m_stale = true;
            m_nodes.clear();
        };
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, stale);
        connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, stale);
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, stale);
        connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (m_stale)
                    return;
                QTreeWidgetItem* p = itemOf(parent);
                for (int i = first; p && i <= last && i < p->childCount(); ++i)
                    addTree(p->child(i));
            });
        connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
            if (!m_stale && column == 0)
                note(item);
        });
    }

    ~NodeKeyIndex() override { indexes().remove(m_tree); }

    static NodeKeyIndex* of(QTreeWidget* tree)
    {
        NodeKeyIndex*& index = indexes()[tree];
        if (!index)
            index = new NodeKeyIndex(tree);
        return index;
    }

    QTreeWidgetItem* find(const QString& key)
    {
        for (int pass = 0; pass < 2; ++pass) {
            if (m_stale)
                rebuild();
            const auto it = m_nodes.constFind(key);
            if (it == m_nodes.cend())
                return nullptr;
            if (ItemKey(*it) == key)
                return *it;
            // The node's key changed in a way the index missed.
            m_stale = true;
        }
        return nullptr;
    }

    int count()
    {
        if (m_stale)
            rebuild();
        return m_count;
    }

private:
    // By tree; an index is the tree's child and goes with it.
    static QHash<const QTreeWidget*, NodeKeyIndex*>& indexes()
    {
        static QHash<const QTreeWidget*, NodeKeyIndex*> all;
        return all;
    }

    QTreeWidgetItem* itemOf(const QModelIndex& index) const
    {
        if (!index.isValid())
            return m_tree->invisibleRootItem();
        QTreeWidgetItem* parent = itemOf(index.parent());
        return parent && index.row() < parent->childCount() ? parent->child(index.row()) : nullptr;
    }

    void note(QTreeWidgetItem* item)
    {
        const QString key = ItemKey(item);
        if (key.isEmpty())
            return;
        // The first node of a key keeps it, as a walk of the tree would find it.
        auto it = m_nodes.find(key);
        if (it == m_nodes.end())
            m_nodes.insert(key, item);
        else if (*it != item && ItemKey(*it) != key)
            *it = item;
    }

    void addTree(QTreeWidgetItem* item)
    {
        ++m_count;
        note(item);
        for (int i = 0; i < item->childCount(); ++i)
            addTree(item->child(i));
    }

    void rebuild()
    {
        m_nodes.clear();
        m_count = 0;
        m_stale = false;
        QTreeWidgetItem* root = m_tree->invisibleRootItem();
        for (int i = 0; i < root->childCount(); ++i)
            addTree(root->child(i));
    }

    QTreeWidget* m_tree;
    QHash<QString, QTreeWidgetItem*> m_nodes;
    int m_count = 0;
    bool m_stale = true;
};

// A row's text as the name index keys it: equal to another when
// QString::compare ignoring case says so, hashed from the folded characters
// without a folded copy of the text.
struct FoldedName {
    QString text;
    size_t hash;
};

bool operator==(const FoldedName& a, const FoldedName& b)
{
    return a.hash == b.hash && a.text.compare(b.text, Qt::CaseInsensitive) == 0;
}

size_t qHash(const FoldedName& name, size_t seed)
{
    using ::qHash;
    return qHash(name.hash, seed);
}

// Folds each character as the case-blind compare does (the low half of a
// surrogate pair with its high half), so that names it calls equal hash
// alike. Most names are ASCII and need no look at the case tables.
FoldedName foldedName(const QString& text)
{
    size_t h = 14695981039346656037ULL;
    char16_t last = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        char32_t folded = c;
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z')
                folded = c + ('a' - 'A');
        } else {
            if (QChar::isLowSurrogate(c) && QChar::isHighSurrogate(last))
                folded = QChar::surrogateToUcs4(last, c);
            folded = QChar::toCaseFolded(folded);
        }
        last = c;
        h = (h ^ folded) * 1099511628211ULL;
    }
    return { text, h };
}

// The top-level rows of one list by their text, ignoring case, so that a
// live listing finds each entry's row without a search of the list. It
// follows the list's model as NodeKeyIndex follows a tree's; a row whose
// text changed in a way it missed is passed over and the index built again.
class RowNameIndex : public QObject {
public:
    explicit RowNameIndex(QTreeWidget* list)
        : QObject(list)
        , m_list(list)
    {
        const QAbstractItemModel* model = list->model();
        const auto stale = [this] {
            m_stale = true;
            m_first.clear();
            m_more.clear();
        };
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, stale);
        connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, stale);
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, stale);
        connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (m_stale || parent.isValid())
                    return;
                for (int i = first; i <= last && i < m_list->topLevelItemCount(); ++i)
                    note(m_list->topLevelItem(i));
            });
        connect(list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
            if (!m_stale && column == 0 && !item->parent())
                note(item);
        });
    }

    ~RowNameIndex() override { indexes().remove(m_list); }

    static RowNameIndex* of(QTreeWidget* list)
    {
        RowNameIndex*& index = indexes()[list];
        if (!index)
            index = new RowNameIndex(list);
        return index;
    }

    QTreeWidgetItem* find(const QString& name, bool folder)
    {
        const FoldedName key = foldedName(name);
        for (int pass = 0; pass < 2; ++pass) {
            if (m_stale)
                rebuild();
            QTreeWidgetItem* found = nullptr;
            int foundAt = -1;
            bool missed = false;
            const auto consider = [&](QTreeWidgetItem* row) {
                if (row->text(0).compare(name, Qt::CaseInsensitive) != 0) {
                    missed = true;
                    return;
                }
                if (ItemTag(row).isEmpty() == folder || row == found)
                    return;
                // Of two rows of one name and kind, the one higher in the list.
                if (!found) {
                    found = row;
                    return;
                }
                if (foundAt < 0)
                    foundAt = m_list->indexOfTopLevelItem(found);
                const int at = m_list->indexOfTopLevelItem(row);
                if (at < foundAt) {
                    found = row;
                    foundAt = at;
                }
            };
            const auto first = m_first.constFind(key);
            if (first != m_first.cend()) {
                consider(*first);
                if (!m_more.isEmpty()) {
                    const auto range = m_more.equal_range(key);
                    for (auto it = range.first; it != range.second; ++it)
                        consider(*it);
                }
            }
            if (!missed)
                return found;
            m_stale = true;
        }
        return nullptr;
    }

private:
    static QHash<const QTreeWidget*, RowNameIndex*>& indexes()
    {
        static QHash<const QTreeWidget*, RowNameIndex*> all;
        return all;
    }

    void note(QTreeWidgetItem* row)
    {
        const FoldedName key = foldedName(row->text(0));
        // Most names have one row; the others of a name wait aside.
        QTreeWidgetItem*& slot = m_first[key];
        if (!slot)
            slot = row;
        else if (slot != row && !m_more.contains(key, row))
            m_more.insert(key, row);
    }

    void rebuild()
    {
        m_first.clear();
        m_more.clear();
        m_stale = false;
        m_first.reserve(m_list->topLevelItemCount());
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            note(m_list->topLevelItem(i));
    }

    QTreeWidget* m_list;
    QHash<FoldedName, QTreeWidgetItem*> m_first;
    QMultiHash<FoldedName, QTreeWidgetItem*> m_more;
    bool m_stale = true;
};

} // namespace

QTreeWidgetItem* FindRowOfKind(const QTreeWidget* list, const QString& name, bool folder)
{
    return list ? RowNameIndex::of(const_cast<QTreeWidget*>(list))->find(name, folder) : nullptr;
}

QTreeWidgetItem* FindNodeByKey(const QTreeWidget* tree, const QString& key)
{
    if (!tree)
        return nullptr;
    auto* t = const_cast<QTreeWidget*>(tree);
    if (!key.isEmpty())
        return NodeKeyIndex::of(t)->find(key);
    for (QTreeWidgetItemIterator it(t); *it; ++it) {
        if (ItemKey(*it).isEmpty())
            return *it;
    }
    return nullptr;
}

int TreeNodeCount(const QTreeWidget* tree)
{
    return tree ? NodeKeyIndex::of(const_cast<QTreeWidget*>(tree))->count() : 0;
}

void RekeyNode(QTreeWidgetItem* node, const QString& key)
{
    if (!node)
        return;
    const QString old = ItemKey(node);
    SetItemKey(node, key);
    if (old.isEmpty() || old == key)
        return;
    const QString below = old.endsWith(QLatin1Char('/')) ? old : old + QLatin1Char('/');
    const QString into = key.endsWith(QLatin1Char('/')) ? key : key + QLatin1Char('/');
    QList<QTreeWidgetItem*> open;
    for (int i = 0; i < node->childCount(); ++i)
        open.append(node->child(i));
    while (!open.isEmpty()) {
        QTreeWidgetItem* child = open.takeLast();
        const QString childKey = ItemKey(child);
        if (childKey.startsWith(below))
            SetItemKey(child, into + childKey.mid(below.size()));
        for (int i = 0; i < child->childCount(); ++i)
            open.append(child->child(i));
    }
}
