/*
 * Gives the FTP panel's items their pictures and design data, and answers which item or row of a
 * view is current or selected. Pictures are painted on first use and then kept by number. Tag, key
 * and image number lie in user roles of a standard item, while a control's tag is a dynamic
 * property. A row's data sits on its first column, so the lookups go to column 0 whichever cell
 * was hit. The helpers accept a null item, control, view or model and then return an empty value
 * or do nothing.
 */
#include "ftppanel/FtpViewItems.h"

#include <QAbstractItemView>
#include <QHash>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QWidget>
#include <algorithm>

namespace {

// Small pictures drawn once: the FTP panel's images are its own, not the
// desktop theme's, so that every number looks the same everywhere.
QIcon drawIcon(int number)
{
    // Most shapes below sit on half pixels: a one pixel wide pen centred there fills whole pixels,
    // while on whole coordinates smoothing would spread it over two.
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
    // The queue states share this shape and differ by colour alone.
    const auto dot = [&p](QColor fill) {
        p.setPen(fill.darker(160));
        p.setBrush(fill);
        p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    };
    switch (number) {
    // One shape for both: blue for a site's own value, grey for a default one.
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
    // The folder shape again, in green and with a slanted stroke on top, to set a link apart from
    // a plain folder.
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
    // A number without a picture gives a null icon. That includes 0, which ItemImage returns for
    // an item that has no number.
    default:
        return {};
    }
    return QIcon(pm);
}

} // namespace

// Draws a picture on the first request and hands out copies of the kept icon later, null icons
// included. Call it from the GUI thread: QPixmap needs that, and the hash has no lock.
QIcon FtpImageIcon(int number)
{
    static QHash<int, QIcon> icons;
    auto it = icons.find(number);
    if (it == icons.end())
        it = icons.insert(number, drawIcon(number));
    return *it;
}

// A null item and an item without a tag both give an empty text, so the caller can't tell them
// apart.
QString ItemTag(const QStandardItem* item)
{
    return item ? item->data(kItemTagRole).toString() : QString();
}

void SetItemTag(QStandardItem* item, const QString& tag)
{
    if (item)
        item->setData(tag, kItemTagRole);
}

QString ItemKey(const QStandardItem* item)
{
    return item ? item->data(kItemKeyRole).toString() : QString();
}

void SetItemKey(QStandardItem* item, const QString& key)
{
    if (item)
        item->setData(key, kItemKeyRole);
}

int ItemImage(const QStandardItem* item)
{
    return item ? item->data(kItemImageRole).toInt() : 0;
}

void SetItemImage(QStandardItem* item, int number)
{
    SetItemImage(item, number, FtpImageIcon(number));
}

// Number and icon are written together so that ItemImage matches what is shown. The number is not
// looked up in FtpImageIcon here, so it may belong to another image list.
void SetItemImage(QStandardItem* item, int number, const QIcon& picture)
{
    if (!item)
        return;
    item->setData(number, kItemImageRole);
    item->setIcon(picture);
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

// The cast gives null while the view shows one of the remote models. An index left over from
// another model is refused as well, since its row would not belong to this one.
QStandardItem* ViewItem(const QAbstractItemView* view, const QModelIndex& index)
{
    const auto* model = view ? qobject_cast<const QStandardItemModel*>(view->model()) : nullptr;
    if (!model || !index.isValid() || index.model() != model)
        return nullptr;
    return model->itemFromIndex(index.siblingAtColumn(0));
}

QStandardItem* CurrentItem(const QAbstractItemView* view)
{
    return view ? ViewItem(view, view->currentIndex()) : nullptr;
}

// Looks at top-level items in order, so the first of several equal tags wins. An empty tag finds
// the first item that has none.
QStandardItem* FindItemByTag(const QStandardItemModel* model, const QString& tag)
{
    if (!model)
        return nullptr;
    for (int i = 0; i < model->rowCount(); ++i) {
        QStandardItem* item = model->item(i);
        if (ItemTag(item) == tag)
            return item;
    }
    return nullptr;
}

// A row number out of range gives an invalid index, which does not count as selected.
bool IsRowSelected(const QAbstractItemView* view, int row)
{
    const QItemSelectionModel* selection = view ? view->selectionModel() : nullptr;
    return selection && selection->isSelected(view->model()->index(row, 0));
}

// selectedIndexes lists cells, not rows: a row selected across four columns comes four times.
// Keeping column 0 leaves it once, and the sort is needed because the cells come in no fixed
// order.
QList<int> SelectedRows(const QAbstractItemView* view)
{
    QList<int> rows;
    const QItemSelectionModel* selection = view ? view->selectionModel() : nullptr;
    if (!selection)
        return rows;
    for (const QModelIndex& index : selection->selectedIndexes()) {
        if (index.column() == 0 && !index.parent().isValid())
            rows << index.row();
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Setting the same model again would needlessly cost the view its selection, hence the early
// return. Qt does not delete the old selection model on a change, so it is done here, and later,
// in case one of its signals is still being handled.
void SetViewModel(QAbstractItemView* view, QAbstractItemModel* model)
{
    if (!view || view->model() == model)
        return;
    QItemSelectionModel* old = view->selectionModel();
    view->setModel(model);
    // The view made a selection model of its own for the new one.
    if (old && old != view->selectionModel())
        old->deleteLater();
}

void ClearList(QAbstractItemView* view)
{
    if (!view)
        return;
    // For RemoteListModel, removing the full range can end in its clear(), which also frees the
    // texts of the rows.
    if (QAbstractItemModel* model = view->model(); model && model->rowCount() > 0)
        model->removeRows(0, model->rowCount());
    view->setCurrentIndex(QModelIndex());
}
