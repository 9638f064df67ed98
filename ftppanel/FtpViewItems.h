#pragma once
// How the FTP panel's lists and tree carry their design data on Qt items: a
// row's or node's Tag and Key, its image number and the picture behind it,
// and the list controls' find-by-text and find-by-tag searches. A control's
// own tag is its dynamic property "Tag".

#include <QIcon>
#include <QString>
#include <QTreeWidgetItem>

class QTreeWidget;
class QTreeWidgetItem;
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

// A row of the remote list: its tag, image number and picture are held in
// the row itself, so that a listing of many thousand rows builds quickly.
// It reads and writes through the same roles as any other item.
class RemoteRowItem : public QTreeWidgetItem {
public:
    explicit RemoteRowItem(const QStringList& texts);
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;

private:
    QString m_tag;
    QIcon m_icon;
    int m_image = 0;
    bool m_hasTag = false;
    bool m_hasImage = false;
};

// The picture of an image number (a null icon for a number without one).
QIcon FtpImageIcon(int number);

QString ItemTag(const QTreeWidgetItem* item);
void SetItemTag(QTreeWidgetItem* item, const QString& tag);
QString ItemKey(const QTreeWidgetItem* item);
void SetItemKey(QTreeWidgetItem* item, const QString& key);
int ItemImage(const QTreeWidgetItem* item);
// Sets the number and shows its picture in the first column.
void SetItemImage(QTreeWidgetItem* item, int number);
// The same for a number of the main window's small list, whose picture the
// host gives (an extension's picture).
void SetItemImage(QTreeWidgetItem* item, int number, const QIcon& picture);

QString ControlTag(const QWidget* control);
void SetControlTag(QWidget* control, const QString& tag);

// The first top-level row from `from` on whose whole text (first column)
// equals `text`, ignoring case; null when none.
QTreeWidgetItem* FindItemByText(const QTreeWidget* list, const QString& text, int from = 0);
// The same, but a row whose text matches exactly wins over one that differs
// only in letter case ("README" and "readme" side by side).
QTreeWidgetItem* FindItemByName(const QTreeWidget* list, const QString& text, int from = 0);
// The first top-level row whose text equals `name`, ignoring case, and that
// is a folder row (one with a tag) or not as `folder` says; null when none.
// The list keeps an index of its rows' texts, so this is no search of it.
QTreeWidgetItem* FindRowOfKind(const QTreeWidget* list, const QString& name, bool folder);
// The first top-level row whose tag equals `tag` exactly; null when none.
QTreeWidgetItem* FindItemByTag(const QTreeWidget* list, const QString& tag);
// The node (at any depth) whose key equals `key` exactly; null when none.
// The tree keeps an index of its keys, so this is no walk of the tree.
QTreeWidgetItem* FindNodeByKey(const QTreeWidget* tree, const QString& key);
// Gives the node a new key and every node below it the same change of its
// key's leading part, so that they keep addressing the folders they show.
void RekeyNode(QTreeWidgetItem* node, const QString& key);
// All nodes of the tree, at any depth.
int TreeNodeCount(const QTreeWidget* tree);
