#pragma once
// Writes PNG files of any layout libpng knows, one row at a time, so that a
// test can make a picture far larger than the memory it holds.

#include <QList>
#include <QSize>
#include <QString>
#include <functional>

struct PngLayout {
    int colourType = 2; // PNG_COLOR_TYPE_RGB
    int depth = 8;
    bool interlaced = false;
    QList<quint32> palette; // colour type 3: the colours as 0xAARRGGBB
};

// row(y, bytes) fills row y in the file's own layout (depth, channels); for an
// interlaced picture it is asked for each row once per pass.
bool WritePng(const QString& path, QSize size, const PngLayout& layout,
    const std::function<void(int y, unsigned char* bytes)>& row);
