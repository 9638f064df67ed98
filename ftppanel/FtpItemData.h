#pragma once
// What the FTP panel keeps on the items of its tree and lists: the design's
// image number, a node's key and a row's tag; and the pictures behind the
// image numbers of the shared small image list that the FTP panel uses.

#include <QIcon>
#include <QString>
#include <Qt>

class QTreeWidgetItem;

namespace BookmarkItems {

inline constexpr int kItemTagRole = Qt::UserRole; // column 0: a row's or node's tag
inline constexpr int kItemKeyRole = Qt::UserRole + 1; // column 0: a node's key
inline constexpr int kItemImageRole = Qt::UserRole + 2; // column 0: the image number

// The picture of an image number (1 a site's own value, 4 bookmark root and
// sites, 40 host row, 54 site folder and plain file, 55 remote folder, 56
// link, 57 selected folder, 58 remote root, 59 a default value, 61-63 queue).
QIcon ImageIcon(int number);

void SetItemImage(QTreeWidgetItem* item, int number);
int ItemImage(const QTreeWidgetItem* item);
void SetItemTag(QTreeWidgetItem* item, const QString& tag);
QString ItemTag(const QTreeWidgetItem* item);

} // namespace BookmarkItems
