#pragma once
// Popup menus placed as the design asks: centred horizontally on the
// pointer, the menu's top at the pointer (the tray menu, a panel's menu).

class QMenu;
class QPoint;

// Shows the menu at once; its choice runs later from the event loop.
void PopupCentredOn(QMenu* menu, const QPoint& pointer);
