#pragma once
// Colours as the settings and the design store them: 0x00BBGGRR, or
// 0x800000nn for system colour nn, which maps onto the widget palette.

#include <QColor>
#include <QPalette>

class QWidget;

QColor OleColorToQColor(qint64 colour, const QPalette& palette);
void SetLabelColours(QWidget* label, qint64 back, qint64 fore);
void SetLabelBackground(QWidget* label, qint64 back);
void SetLabelForeground(QWidget* label, qint64 fore);
void SetWidgetBackground(QWidget* w, qint64 back);
