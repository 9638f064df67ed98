/*
 * Converts between twips and pixels by the logical dpi of the widget passed in, and moves or
 * measures widgets through that, rounding to the nearest whole unit.
 */
#include "panel/Twips.h"

#include <QWidget>
#include <cmath>

#include "panel/PanelLayout.h"

double TwipsPerPixel(const QWidget* w)
{
    // 96 dpi stands in when there is no widget, giving 1440 / 96 = 15 twips a pixel, the same
    // value used for a dpi of 0.
    const int dpi = w ? w->logicalDpiX() : 96;
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

int PixelsToTwips(const QWidget* w, int pixels)
{
    return int(std::lround(pixels * TwipsPerPixel(w)));
}

int TwipsToPixels(const QWidget* w, int twips)
{
    return int(std::lround(twips / TwipsPerPixel(w)));
}

void MoveTwips(QWidget* w, const TwipRect& r)
{
    if (!w)
        return;
    w->setGeometry(TwipsToPixels(w, r.left), TwipsToPixels(w, r.top),
                   std::max(0, TwipsToPixels(w, r.width)), std::max(0, TwipsToPixels(w, r.height)));
}

void MoveLeftTwips(QWidget* w, int left)
{
    if (w)
        w->move(TwipsToPixels(w, left), w->y());
}

int LeftTwips(const QWidget* w) { return w ? PixelsToTwips(w, w->x()) : 0; }
int TopTwips(const QWidget* w) { return w ? PixelsToTwips(w, w->y()) : 0; }
int WidthTwips(const QWidget* w) { return w ? PixelsToTwips(w, w->width()) : 0; }
int HeightTwips(const QWidget* w) { return w ? PixelsToTwips(w, w->height()) : 0; }
