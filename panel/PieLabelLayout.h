#pragma once
// Where the pie chart's labels stand on its canvas, in pixels: each beside
// its leader's end on its own side of the circle, none over another or over
// the folder line, none past the canvas's edges. A label longer than its room
// is cut there (the painter ends it with "…"); when a side holds more labels
// than it has lines, the smallest slices' labels are left out.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

struct PieLabelWanted {
    // Where the label would stand: its top left, or its top right for a
    // label left of the circle (which ends at its leader).
    QPointF at;
    bool left = false;
    double width = 0; // of its whole text
    double share = 0; // of its slice: the larger keeps its label
};

struct PieLabelRoom {
    QSizeF canvas;
    double lineHeight = 0;
    double top = 0; // below the folder line
};

// One rectangle per label, in the same order; an empty one for a label left out.
QList<QRectF> LayOutPieLabels(const QList<PieLabelWanted>& labels, const PieLabelRoom& room);
