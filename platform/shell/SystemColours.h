#pragma once
// Colours as the settings and the design store them: 0x00BBGGRR, or
// 0x800000nn for system colour nn, which maps onto the desktop palette's role
// of the same meaning. The tree, the combo, the lists and the labels all
// take their colours from here.

#include <QColor>
#include <QPalette>

// The palette entry that stands for system colour `index`; an index without
// one gives the window background.
struct SystemColourRole {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};
SystemColourRole SystemColourRoleOf(int index);

QColor OleColorToQColor(qint64 colour, const QPalette& palette);
