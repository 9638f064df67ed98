/*
 * Keeps an image number and a tag on column 0 of tree items, and turns image numbers into theme
 * icons. SetItemImage stores the number beside the icon, because a QIcon cannot tell which number
 * it was made from. The icons come from one cache shared by the whole program.
 */
#include "ftppanel/FtpItemData.h"

#include <QHash>
#include <QTreeWidgetItem>

namespace BookmarkItems {

namespace {

// An empty name means the number has no picture; ImageIcon tells that apart from a theme that
// lacks the icon.
QString ThemeName(int number)
{
    switch (number) {
    case 1:
        return QStringLiteral("document-edit");
    case 4:
        return QStringLiteral("network-server");
    case 40:
        return QStringLiteral("network-workgroup");
    case 54:
        return QStringLiteral("folder");
    case 55:
        return QStringLiteral("folder-remote");
    case 56:
        return QStringLiteral("emblem-symbolic-link");
    case 57:
        return QStringLiteral("folder-open");
    case 58:
        return QStringLiteral("network-server");
    case 59:
        return QStringLiteral("text-x-generic");
    case 61:
        return QStringLiteral("go-down");
    case 62:
        return QStringLiteral("go-up");
    case 63:
        return QStringLiteral("view-refresh");
    default:
        return QString();
    }
}

} // namespace

QIcon ImageIcon(int number)
{
    static QHash<int, QIcon> cache;
    if (const auto it = cache.constFind(number); it != cache.constEnd())
        return *it;
    const QString name = ThemeName(number);
    QIcon icon = name.isEmpty() ? QIcon() : QIcon::fromTheme(name);
    // A number with a name gets the plain file icon when the theme lacks its own; a number without
    // one, such as 99, keeps a null icon.
    if (icon.isNull() && !name.isEmpty())
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    cache.insert(number, icon);
    return icon;
}

void SetItemImage(QTreeWidgetItem* item, int number)
{
    item->setData(0, kItemImageRole, number);
    item->setIcon(0, ImageIcon(number));
}

int ItemImage(const QTreeWidgetItem* item)
{
    // An item that was given no image number reads as 0.
    return item->data(0, kItemImageRole).toInt();
}

void SetItemTag(QTreeWidgetItem* item, const QString& tag)
{
    item->setData(0, kItemTagRole, tag);
}

QString ItemTag(const QTreeWidgetItem* item)
{
    return item->data(0, kItemTagRole).toString();
}

} // namespace BookmarkItems
