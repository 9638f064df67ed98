#pragma once
// Label and widget colours from stored colour numbers (SystemColours.h).

#include "platform/shell/SystemColours.h"

class QWidget;

void SetLabelColours(QWidget* label, qint64 back, qint64 fore);
void SetLabelBackground(QWidget* label, qint64 back);
void SetLabelForeground(QWidget* label, qint64 fore);
void SetWidgetBackground(QWidget* w, qint64 back);
