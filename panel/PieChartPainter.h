#pragma once
// Draws a PieChart: background, the folder's path, the disc, each slice's
// gradient rings, its boundary, leader line and label.

#include <QImage>
#include <QRectF>
#include <QSize>

class PieChart;
struct PieLook;
class QPainter;

// On a device whose pixels are the chart's pixelTwips each.
void PaintPieChart(QPainter& painter, const PieChart& chart, const PieLook& look);
// Where a label of that place and size is drawn: moved inside the canvas
// (pixels) as far as needed; a label wider or taller than it starts at its edge.
QPointF LabelInsideCanvas(const QRectF& label, const QSizeF& canvas);
// The chart as an image of the given size in pixels.
QImage RenderPieChart(const PieChart& chart, const PieLook& look, const QSize& pixels);
