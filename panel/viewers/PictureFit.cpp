/*
 * Centres a picture in the inner area, shrinking it first when autoSize is on and it exceeds the
 * outer area.
 */
#include "panel/viewers/PictureFit.h"

PicturePlacement FitPicture(QSizeF picture, QSizeF outer, QSizeF inner, bool autoSize)
{
    PicturePlacement p;
    p.width = picture.width();
    p.height = picture.height();
    if (autoSize && (p.height > outer.height() || p.width > outer.width()) && p.width > 0
        && p.height > 0) {
        p.stretch = true;
        // An area with no size gives an infinite ratio, which fits by the
        // other side.
        if (p.width / outer.width() < p.height / outer.height()) {
            // Width goes first, while p.height is still the natural height: 200 x 400 into an
            // inner 100 x 100 gives 50 x 100.
            p.width = inner.height() * p.width / p.height;
            p.height = inner.height();
        } else {
            p.height = inner.width() * p.height / p.width;
            p.width = inner.width();
        }
    }
    p.top = (inner.height() - p.height) / 2;
    p.left = (inner.width() - p.width) / 2;
    return p;
}
