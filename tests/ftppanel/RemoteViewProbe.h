#pragma once
// What the FTP panel tests read of a panel's views through the models they
// show: the remote list and tree of a connected panel, the bookmark tree,
// the settings list and the queue view of any; and the click on a site.

#include <QAbstractItemView>
#include <QStandardItemModel>
#include <QStringList>
#include <QTest>
#include <QTreeView>

#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpViewItems.h"
#include "ftppanel/RemoteListModel.h"
#include "ftppanel/RemoteTreeModel.h"
#include "panel/fPanel.h"

inline RemoteListModel& RemoteList(const fPanel& p)
{
    return FtpPanel::Of(p)->remoteList();
}

inline RemoteTreeModel& RemoteTree(const fPanel& p)
{
    return FtpPanel::Of(p)->remoteTree();
}

// The items of the model a view shows (bookmarks, settings, queue); null
// while it shows a remote model.
inline QStandardItemModel* Items(const QAbstractItemView* view)
{
    return qobject_cast<QStandardItemModel*>(view->model());
}

// The child of a bookmark node with that text, the node first expanded in
// the tree as a user opens it; null when there is none.
inline QStandardItem* Child(QTreeView* tree, QStandardItem* parent, const QString& text)
{
    tree->expand(parent->index());
    for (int i = 0; i < parent->rowCount(); ++i)
        if (parent->child(i)->text() == text)
            return parent->child(i);
    return nullptr;
}

// Opens the bookmark folder and clicks its site in it as a user does; the
// site's node, or null (and nothing clicked) when either is missing.
inline QStandardItem* ClickSite(QTreeView* tree, const QString& folder, const QString& site)
{
    QStandardItem* root = Items(tree) ? Items(tree)->item(0) : nullptr;
    QStandardItem* inFolder = root ? Child(tree, root, folder) : nullptr;
    QStandardItem* node = inFolder ? Child(tree, inFolder, site) : nullptr;
    if (node) {
        tree->scrollTo(node->index());
        QTest::mouseClick(
            tree->viewport(), Qt::LeftButton, {}, tree->visualRect(node->index()).center());
    }
    return node;
}

// "text|tag|image" of each row in list order.
inline QStringList RemoteRows(const RemoteListModel& list)
{
    QStringList out;
    for (int i = 0; i < list.rowCount(); ++i)
        out << list.row(i).text + QLatin1Char('|') + list.tag(i) + QLatin1Char('|')
                + QString::number(list.row(i).image);
    return out;
}

// The texts of one column of a list, top to bottom.
inline QStringList ColumnTexts(const QAbstractItemModel& list, int column)
{
    QStringList out;
    for (int i = 0; i < list.rowCount(); ++i)
        out << list.index(i, column).data().toString();
    return out;
}

inline void AddNodeKeys(const RemoteTreeModel& tree, const QModelIndex& parent, QStringList& out)
{
    for (int i = 0; i < tree.rowCount(parent); ++i) {
        const QModelIndex node = tree.index(i, 0, parent);
        out << tree.path(node).key();
        AddNodeKeys(tree, node, out);
    }
}

// The keys of all nodes in the tree's order.
inline QStringList NodeKeys(const RemoteTreeModel& tree)
{
    QStringList out;
    AddNodeKeys(tree, QModelIndex(), out);
    return out;
}

inline QModelIndex NodeOf(const RemoteTreeModel& tree, const QString& key)
{
    return tree.find(RemotePath::Normalised(key));
}

// A remote list row as a test lists it: a file, or a folder when `folder`.
inline RemoteListModel::Row ListedRow(const QString& name, const QString& size = QString(),
    const QString& date = QString(), bool folder = false)
{
    RemoteListModel::Row row;
    row.text = name;
    row.size = size;
    row.date = date;
    row.kind = folder ? RemoteListModel::Kind::Folder : RemoteListModel::Kind::File;
    row.image = folder ? FtpImage::RemoteFolder : FtpImage::PlainFile;
    return row;
}
