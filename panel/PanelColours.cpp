/*
 * Colours a widget through its palette: each setter copies the palette, replaces one role and sets
 * it back, so the other roles stay. A null widget is ignored.
 */
#include "panel/PanelColours.h"

#include <QApplication>
#include <QWidget>

void SetLabelColours(QWidget* label, qint64 back, qint64 fore)
{
    SetLabelBackground(label, back);
    SetLabelForeground(label, fore);
}

void SetLabelBackground(QWidget* label, qint64 back)
{
    if (!label)
        return;
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, OleColorToQColor(back, QApplication::palette()));
    label->setPalette(pal);
    // Without this the widget's background may not be painted in the Window colour.
    label->setAutoFillBackground(true);
}

void SetLabelForeground(QWidget* label, qint64 fore)
{
    if (!label)
        return;
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, OleColorToQColor(fore, QApplication::palette()));
    label->setPalette(pal);
}

void SetWidgetBackground(QWidget* w, qint64 back)
{
    SetLabelBackground(w, back);
}
