/*
 * Converts lengths between twips and pixels by one factor, twips per pixel, which is 1440 / dpi:
 * 15 at 96 dpi, 12 at 120. The widget overloads take it from the widget's horizontal dpi, for
 * heights as well, and pass it to the plain functions, which round. A length set and read back can
 * therefore differ: at 15, 100 twips become 7 pixels and read back as 105.
 */
#include "platform/shell/Twips.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

double TwipsPerPixel(int logicalDpi)
{
    return logicalDpi > 0 ? 1440.0 / logicalDpi : 15.0;
}

int WholeTwipsPerPixel(int logicalDpi)
{
    // The division drops the fraction, and above 1440 dpi it gives 0; the floor of 1 keeps the
    // result usable as a divisor.
    return logicalDpi > 0 ? std::max(1, 1440 / logicalDpi) : 15;
}

int TwipsToPixels(int twips, double twipsPerPixel)
{
    // lround takes halves away from zero: at 10 twips per pixel, 25 gives 3 and -25 gives -3.
    return int(std::lround(double(twips) / twipsPerPixel));
}

int PixelsToTwips(int pixels, double twipsPerPixel)
{
    return int(std::lround(double(pixels) * twipsPerPixel));
}

double PixelsToTwipsExact(double pixels, double logicalDpi)
{
    return pixels * 1440.0 / logicalDpi;
}

double TwipsToPixelsExact(double twips, double logicalDpi)
{
    return twips * logicalDpi / 1440.0;
}

double TwipsPerPixel(const QWidget* w)
{
    return TwipsPerPixel(w ? w->logicalDpiX() : 96);
}

int PixelsToTwips(const QWidget* w, int pixels)
{
    return PixelsToTwips(pixels, TwipsPerPixel(w));
}

int TwipsToPixels(const QWidget* w, int twips)
{
    return TwipsToPixels(twips, TwipsPerPixel(w));
}

void MoveTwips(QWidget* w, const TwipsRect& r)
{
    MoveTwips(w, r.left, r.top, r.width, r.height);
}

void MoveTwips(QWidget* w, int left, int top, int width, int height)
{
    if (!w)
        return;
    w->setGeometry(TwipsToPixels(w, left), TwipsToPixels(w, top),
        TwipsToPixels(w, std::max(0, width)), TwipsToPixels(w, std::max(0, height)));
}

void MoveTwips(QWidget* w, int left, int top)
{
    if (w)
        w->move(TwipsToPixels(w, left), TwipsToPixels(w, top));
}

void MoveLeftTwips(QWidget* w, int left)
{
    if (w)
        w->move(TwipsToPixels(w, left), w->y());
}

int LeftTwips(const QWidget* w)
{
    return w ? PixelsToTwips(w, w->x()) : 0;
}

int TopTwips(const QWidget* w)
{
    return w ? PixelsToTwips(w, w->y()) : 0;
}

int WidthTwips(const QWidget* w)
{
    return w ? PixelsToTwips(w, w->width()) : 0;
}

int HeightTwips(const QWidget* w)
{
    return w ? PixelsToTwips(w, w->height()) : 0;
}
