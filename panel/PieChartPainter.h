#pragma once
// Draws a PieChart: background, the folder's path, the disc, each slice's
// gradient rings, its boundary, leader line and label.

#include <QImage>
#include <QSize>

class PieChart;
struct PieLook;
class QPainter;

// On a device whose pixels are the chart's pixelTwips each.
void PaintPieChart(QPainter& painter, const PieChart& chart, const PieLook& look);
// The chart as an image of the given size in pixels.
QImage RenderPieChart(const PieChart& chart, const PieLook& look, const QSize& pixels);
