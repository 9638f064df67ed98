#include "ftppanel/RemoteListView.h"

#include <QEvent>
#include <QHeaderView>
#include <QTreeWidget>

RemoteListView::RemoteListView(QTreeWidget* list)
    : QObject(list)
{
    list->installEventFilter(this);
    // The header's sections come and go with the columns a listing sets.
    const auto reapply = [list] { Apply(list, list->property("View").toInt()); };
    connect(list->model(), &QAbstractItemModel::headerDataChanged, this, reapply);
    connect(list->model(), &QAbstractItemModel::columnsInserted, this, reapply);
}

void RemoteListView::Apply(QTreeWidget* list, int view)
{
    if (view != List && view != Details)
        return;
    const bool details = view == Details;
    list->setHeaderHidden(!details);
    for (int c = 1; c < list->columnCount(); ++c)
        list->setColumnHidden(c, !details);
}

bool RemoteListView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "View") {
        auto* list = static_cast<QTreeWidget*>(watched);
        Apply(list, list->property("View").toInt());
    }
    return QObject::eventFilter(watched, event);
}
