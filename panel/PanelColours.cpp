#include "panel/PanelColours.h"

#include <QApplication>
#include <QWidget>

QColor OleColorToQColor(qint64 colour, const QPalette& pal)
{
    if ((colour & 0x80000000LL) && colour <= 0x800000FFLL) {
        switch (int(colour & 0xFF)) {
        case 2: // active caption
        case 13: // highlight
            return pal.color(QPalette::Active, QPalette::Highlight);
        case 9: // caption text
        case 14: // highlight text
            return pal.color(QPalette::Active, QPalette::HighlightedText);
        case 3: // inactive caption
            return pal.color(QPalette::Mid);
        case 19: // inactive caption text
            return pal.color(QPalette::Inactive, QPalette::WindowText);
        case 18: // button text
            return pal.color(QPalette::ButtonText);
        case 20: // 3D highlight
            return pal.color(QPalette::Light);
        case 21: // 3D dark shadow
            return pal.color(QPalette::Shadow);
        case 5: // window
            return pal.color(QPalette::Base);
        case 8: // window text
            return pal.color(QPalette::Text);
        case 15: // button face
            return pal.color(QPalette::Button);
        default:
            return pal.color(QPalette::Window);
        }
    }
    const quint32 bgr = quint32(colour & 0xFFFFFF);
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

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
