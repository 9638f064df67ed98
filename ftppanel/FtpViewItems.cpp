#include "ftppanel/FtpViewItems.h"

#include <QHash>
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
    if (!item)
        return;
    item->setData(0, kItemImageRole, number);
    item->setIcon(0, FtpImageIcon(number));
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

QTreeWidgetItem* FindNodeByKey(const QTreeWidget* tree, const QString& key)
{
    if (!tree)
        return nullptr;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
        if (ItemKey(*it) == key)
            return *it;
    }
    return nullptr;
}
