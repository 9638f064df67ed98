#pragma once
// How the FTP panel's bookmark tree, settings list and queue view carry their
// design data on their items: a row's or node's Tag and Key, its image
// number and the picture behind it. A control's own tag is its dynamic
// property "Tag". The remote list and tree keep theirs in their own models
// (RemoteListModel, RemoteTreeModel); the views show one model or the other.

#include <QIcon>
#include <QList>
#include <QString>

class QAbstractItemModel;
class QAbstractItemView;
class QModelIndex;
class QStandardItem;
class QStandardItemModel;
class QWidget;

inline constexpr int kItemTagRole = Qt::UserRole;
inline constexpr int kItemKeyRole = Qt::UserRole + 1;
inline constexpr int kItemImageRole = Qt::UserRole + 2;

// Image numbers of the small image list the FTP panel uses.
namespace FtpImage {
inline constexpr int SiteValue = 1;
inline constexpr int Bookmarks = 4;
inline constexpr int FtpTab = 40;
inline constexpr int PlainFile = 54;
inline constexpr int RemoteFolder = 55;
inline constexpr int RemoteLink = 56;
inline constexpr int SelectedFolder = 57;
inline constexpr int RemoteRoot = 58;
inline constexpr int DefaultValue = 59;
inline constexpr int QueueStale = 61;
inline constexpr int QueueWaiting = 62;
inline constexpr int QueueRunning = 63;
} // namespace FtpImage

// The picture of an image number (a null icon for a number without one).
QIcon FtpImageIcon(int number);

QString ItemTag(const QStandardItem* item);
void SetItemTag(QStandardItem* item, const QString& tag);
QString ItemKey(const QStandardItem* item);
void SetItemKey(QStandardItem* item, const QString& key);
int ItemImage(const QStandardItem* item);
// Sets the number and shows its picture.
void SetItemImage(QStandardItem* item, int number);
// The same for a number of the main window's small list, whose picture the
// host gives (an extension's picture).
void SetItemImage(QStandardItem* item, int number, const QIcon& picture);

QString ControlTag(const QWidget* control);
void SetControlTag(QWidget* control, const QString& tag);

// The item in the first column of the index's row, when the view shows
// items; null otherwise.
QStandardItem* ViewItem(const QAbstractItemView* view, const QModelIndex& index);
// The same for the view's current index.
QStandardItem* CurrentItem(const QAbstractItemView* view);
// The first top-level row (its first item) whose tag equals `tag` exactly;
// null when none.
QStandardItem* FindItemByTag(const QStandardItemModel* model, const QString& tag);
// Whether the first column of the row is selected: a row counts as selected
// by its name, whatever the view selects.
bool IsRowSelected(const QAbstractItemView* view, int row);
// The selected rows, top to bottom.
QList<int> SelectedRows(const QAbstractItemView* view);

// Puts the model into the view (nothing when it shows it already); the
// view's old selection goes with the old model.
void SetViewModel(QAbstractItemView* view, QAbstractItemModel* model);
// Empties the list the view shows and leaves it without a current row.
void ClearList(QAbstractItemView* view);
