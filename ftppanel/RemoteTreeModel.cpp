/*
 * Holds the remote folders as nodes owned by their parents, under the hidden node m_top whose
 * children are the top rows. A QModelIndex carries a raw pointer to its node, so it must not be
 * used once that node is removed. Lookups by path go through a hash that insertions extend;
 * removals and renames only mark it stale, and the next find builds it anew. Row numbers, the node
 * count and the drop node have to change together with the children they describe.
 */
#include "ftppanel/RemoteTreeModel.h"

#include "ftppanel/FtpViewItems.h"

RemoteTreeModel::RemoteTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_top(std::make_unique<Node>())
{
}

RemoteTreeModel::~RemoteTreeModel() = default;

RemoteTreeModel::Node* RemoteTreeModel::nodeOf(const QModelIndex& index) const
{
    // An index of another model, such as a proxy's, is refused here, because its internal pointer
    // would not be a Node.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Node*>(index.internalPointer());
}

QModelIndex RemoteTreeModel::indexOf(const Node* node) const
{
    // m_top maps to the invalid index, which is how Qt names the parent of top-level rows.
    if (!node || node == m_top.get())
        return {};
    return createIndex(node->row, 0, node);
}

QModelIndex RemoteTreeModel::root()
{
    if (isEmpty())
        return addFolder(QModelIndex(), RemotePath(), QStringLiteral("/"), FtpImage::RemoteRoot);
    return indexOf(m_top->children.front().get());
}

QModelIndex RemoteTreeModel::find(const RemotePath& path) const
{
    // The hash may hold pointers to deleted nodes while m_indexed is false, so it is emptied and
    // refilled before it is read.
    if (!m_indexed) {
        m_byPath.clear();
        m_byPath.reserve(m_count);
        indexTree(m_top.get());
        m_indexed = true;
    }
    return indexOf(m_byPath.value(path));
}

void RemoteTreeModel::indexTree(Node* node) const
{
    for (const auto& child : node->children) {
        // The first node of a key keeps it, as a walk of the tree finds it.
        if (!m_byPath.contains(child->path))
            m_byPath.insert(child->path, child.get());
        indexTree(child.get());
    }
}

QModelIndex RemoteTreeModel::addFolder(
    const QModelIndex& parent, const RemotePath& path, const QString& text, int image)
{
    // An invalid parent means the top level. A valid index that gives no node is refused rather
    // than taken as the top level.
    Node* above = parent.isValid() ? nodeOf(parent) : m_top.get();
    if (!above)
        return {};
    std::vector<NewFolder> one;
    one.push_back({ path, text, image });
    addFolders(parent, std::move(one));
    // The new folder was appended, so it is the last child.
    return indexOf(above->children.back().get());
}

void RemoteTreeModel::addFolders(const QModelIndex& parent, std::vector<NewFolder> folders)
{
    Node* above = parent.isValid() ? nodeOf(parent) : m_top.get();
    if (!above || folders.empty())
        return;
    const int first = int(above->children.size());
    // Qt takes an inclusive range: two folders added after three existing children are rows 3 to
    // 4. An empty list would give a last row before the first, hence the return above.
    beginInsertRows(parent, first, first + int(folders.size()) - 1);
    for (NewFolder& f : folders) {
        auto node = std::make_unique<Node>();
        node->text = std::move(f.text);
        node->path = std::move(f.path);
        node->image = f.image;
        node->parent = above;
        // Read before the push, the size is the position the node is about to take.
        node->row = int(above->children.size());
        // A stale hash is left alone, as the next find rebuilds it from the tree. In a current
        // one, a key already present stays with its earlier node.
        if (m_indexed && !m_byPath.contains(node->path))
            m_byPath.insert(node->path, node.get());
        above->children.push_back(std::move(node));
        ++m_count;
    }
    endInsertRows();
}

void RemoteTreeModel::renameFolder(const RemotePath& from, const RemotePath& to)
{
    Node* node = nodeOf(find(from));
    if (!node)
        return;
    node->text = to.name();
    node->path = to;
    // A list of nodes still to visit replaces recursion. It starts with the children because the
    // renamed node already has its new path.
    std::vector<Node*> open;
    for (const auto& child : node->children)
        open.push_back(child.get());
    while (!open.empty()) {
        Node* n = open.back();
        open.pop_back();
        // Renaming "/a" to "/b" turns "/a/x/y" into "/b/x/y"; the text of these nodes is their own
        // and does not change.
        n->path = n->path.rebased(from, to);
        for (const auto& child : n->children)
            open.push_back(child.get());
    }
    // The old keys in the hash no longer match the paths of the nodes.
    m_indexed = false;
    const QModelIndex changed = indexOf(node);
    // One row is enough: the nodes below changed only their paths, which data() does not return
    // for any role.
    emit dataChanged(changed, changed);
}

void RemoteTreeModel::removeNode(const QModelIndex& node)
{
    Node* n = nodeOf(node);
    // The parent is never null here, since m_top, the one node without a parent, has no valid
    // index.
    if (n)
        removeRowsOf(n->parent, n->row, 1);
}

void RemoteTreeModel::removeChildren(const QModelIndex& node)
{
    Node* n = nodeOf(node);
    if (n && !n->children.empty())
        removeRowsOf(n, 0, int(n->children.size()));
}

void RemoteTreeModel::removeRowsOf(Node* parent, int first, int count)
{
    // Must come before the children change, so that views can still read the rows that are about
    // to go.
    beginRemoveRows(indexOf(parent), first, first + count - 1);
    // The nodes live until the views have heard of their going.
    std::vector<std::unique_ptr<Node>> gone;
    for (int i = first; i < first + count; ++i) {
        Node* n = parent->children[size_t(i)].get();
        // The drop node may lie deep inside a removed folder; without this check m_dropNode would
        // point to a deleted node.
        if (m_dropNode && holds(n, m_dropNode))
            m_dropNode = nullptr;
        // Subtracts the whole subtree, because m_count covers nodes at any depth.
        m_count -= countOf(n);
        gone.push_back(std::move(parent->children[size_t(i)]));
    }
    // The slots are empty by now, their nodes having moved to gone. Erasing closes the gap.
    parent->children.erase(
        parent->children.begin() + first, parent->children.begin() + first + count);
    // indexOf() trusts the stored row, so the nodes behind the gap are renumbered: with rows 1 and
    // 2 of five removed, rows 3 and 4 become 1 and 2.
    for (size_t i = size_t(first); i < parent->children.size(); ++i)
        parent->children[i]->row = int(i);
    m_indexed = false;
    endRemoveRows();
}

int RemoteTreeModel::countOf(const Node* node)
{
    // Starts at 1 for the node itself.
    int n = 1;
    for (const auto& child : node->children)
        n += countOf(child.get());
    return n;
}

bool RemoteTreeModel::holds(const Node* below, const Node* node) const
{
    // Climbs from node to the top, so a node also counts as holding itself, and the cost is the
    // depth rather than the size of the subtree.
    for (const Node* n = node; n; n = n->parent) {
        if (n == below)
            return true;
    }
    return false;
}

void RemoteTreeModel::clear()
{
    beginResetModel();
    m_top->children.clear();
    m_count = 0;
    m_byPath.clear();
    // An empty hash is the correct index of an empty tree, so later insertions can extend it at
    // once.
    m_indexed = true;
    m_dropNode = nullptr;
    endResetModel();
}

RemotePath RemoteTreeModel::path(const QModelIndex& node) const
{
    const Node* n = nodeOf(node);
    return n ? n->path : RemotePath();
}

int RemoteTreeModel::image(const QModelIndex& node) const
{
    const Node* n = nodeOf(node);
    return n ? n->image : 0;
}

void RemoteTreeModel::setDropNode(const QModelIndex& node, const QBrush& background)
{
    const Node* n = nodeOf(node);
    if (n == m_dropNode)
        return;
    // Both the old and the new node need a repaint. The old index is taken before m_dropNode is
    // overwritten.
    const QModelIndex before = indexOf(m_dropNode);
    m_dropNode = n;
    m_dropBackground = background;
    if (before.isValid())
        emit dataChanged(before, before, { Qt::BackgroundRole });
    if (n)
        emit dataChanged(node, node, { Qt::BackgroundRole });
}

QModelIndex RemoteTreeModel::dropNode() const
{
    return indexOf(m_dropNode);
}

QModelIndex RemoteTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* above = parent.isValid() ? nodeOf(parent) : m_top.get();
    if (!above || column != 0 || row < 0 || row >= int(above->children.size()))
        return {};
    return createIndex(row, 0, above->children[size_t(row)].get());
}

QModelIndex RemoteTreeModel::parent(const QModelIndex& child) const
{
    const Node* n = nodeOf(child);
    // For a top-level node this gives the invalid index, through the m_top case of indexOf().
    return n ? indexOf(n->parent) : QModelIndex();
}

int RemoteTreeModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0)
        return 0;
    const Node* n = parent.isValid() ? nodeOf(parent) : m_top.get();
    return n ? int(n->children.size()) : 0;
}

int RemoteTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant RemoteTreeModel::data(const QModelIndex& index, int role) const
{
    const Node* n = nodeOf(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return n->text;
    case Qt::DecorationRole:
        return FtpImageIcon(n->image);
    case Qt::BackgroundRole:
        return n == m_dropNode ? QVariant(m_dropBackground) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags RemoteTreeModel::flags(const QModelIndex& index) const
{
    return nodeOf(index) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
