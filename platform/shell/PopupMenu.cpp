/*
 * Opens a menu half its hinted width left of the pointer.
 */
#include "platform/shell/PopupMenu.h"

#include <QMenu>
#include <QPoint>

void PopupCentredOn(QMenu* menu, const QPoint& pointer)
{
    if (!menu)
        return;
    menu->popup(QPoint(pointer.x() - menu->sizeHint().width() / 2, pointer.y()));
}
