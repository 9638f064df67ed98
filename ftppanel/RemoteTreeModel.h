#pragma once
// The remote folder tree while the panel is connected: the root "/" and a
// node for every folder and link met so far, each keyed by its RemotePath.
// The model keeps its nodes by key, so that listings with thousands of
// folders find their parents and duplicates without a walk of the tree;
// every change goes through the model, which keeps that index with it.

#include <QAbstractItemModel>
#include <QBrush>
#include <QHash>
#include <memory>
#include <vector>

#include "ftppanel/RemotePath.h"

class RemoteTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit RemoteTreeModel(QObject* parent = nullptr);
    ~RemoteTreeModel() override;

    bool isEmpty() const { return m_top->children.empty(); }
    // The root node "/", added first when the tree is empty.
    QModelIndex root();
    // The node with the path as its key; invalid when there is none. Of
    // nodes sharing a key (a folder renamed onto another's name), the first
    // in the tree's order.
    QModelIndex find(const RemotePath& path) const;
    // A new node below `parent` with that key, text and image number.
    QModelIndex addFolder(
        const QModelIndex& parent, const RemotePath& path, const QString& text, int image);
    struct NewFolder {
        RemotePath path;
        QString text;
        int image = 0;
    };
    // New nodes below `parent`, in that order, in one insertion.
    void addFolders(const QModelIndex& parent, std::vector<NewFolder> folders);
    // Renames the node of `from` (when there is one) to `to`'s name: it and
    // the nodes below it take keys below `to`.
    void renameFolder(const RemotePath& from, const RemotePath& to);
    void removeNode(const QModelIndex& node);
    void removeChildren(const QModelIndex& node);
    void clear();

    RemotePath path(const QModelIndex& node) const;
    int image(const QModelIndex& node) const;
    // All nodes, at any depth.
    int nodeCount() const { return m_count; }
    // The node a drag is over (invalid: none), shown on that background.
    void setDropNode(const QModelIndex& node, const QBrush& background = QBrush());
    QModelIndex dropNode() const;

    QModelIndex index(
        int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Node {
        QString text;
        RemotePath path;
        int image = 0;
        Node* parent = nullptr;
        int row = 0;
        std::vector<std::unique_ptr<Node>> children;
    };

    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;
    void removeRowsOf(Node* parent, int first, int count);
    void indexTree(Node* node) const;
    static int countOf(const Node* node);
    bool holds(const Node* below, const Node* node) const;

    std::unique_ptr<Node> m_top; // above the root; no index of the views
    int m_count = 0;
    // The nodes by key. A removal or a rename may leave a key to another
    // node of the same key, so either has the index built again when it is
    // next asked.
    mutable QHash<RemotePath, Node*> m_byPath;
    mutable bool m_indexed = true;
    const Node* m_dropNode = nullptr;
    QBrush m_dropBackground;
};
