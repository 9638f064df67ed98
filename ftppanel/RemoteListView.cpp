#include "ftppanel/RemoteListView.h"

#include <QEvent>
#include <QHeaderView>
#include <QTreeView>

RemoteListView::RemoteListView(QTreeView* list)
    : QObject(list)
{
    list->installEventFilter(this);
    // The header's sections come and go with the model the list shows (the
    // bookmarks' settings or a remote folder) and with its columns.
    connect(list->header(), &QHeaderView::sectionCountChanged, this,
        [list] { Apply(list, list->property("View").toInt()); });
}

void RemoteListView::Apply(QTreeView* list, int view)
{
    if (view != List && view != Details)
        return;
    const bool details = view == Details;
    list->setHeaderHidden(!details);
    for (int c = 1; c < list->header()->count(); ++c)
        list->setColumnHidden(c, !details);
}

bool RemoteListView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "View") {
        auto* list = static_cast<QTreeView*>(watched);
        Apply(list, list->property("View").toInt());
    }
    return QObject::eventFilter(watched, event);
}
