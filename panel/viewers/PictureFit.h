#pragma once
// Where the picture viewer puts a picture, in twips inside the viewer area.

#include <QSizeF>

struct PicturePlacement {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool stretch = false; // drawn at width x height rather than its own size
    bool operator==(const PicturePlacement&) const = default;
};

// picture: its natural size; outer and inner: the area's outer size and its
// inner (scale) size. With autoSize, a picture higher or wider than the area
// is fitted into it, keeping its shape; every picture is centred, unrounded.
PicturePlacement FitPicture(QSizeF picture, QSizeF outer, QSizeF inner, bool autoSize);
