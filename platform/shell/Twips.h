#pragma once
// Twips (1/1440 inch): the program lays out and stores lengths in twips and
// places its widgets in pixels at the screen's logical dpi, converting at the
// widget edge. The one place for that rule and for the rectangle it uses.

class QWidget;

struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool operator==(const TwipsRect&) const = default;
};

// Twips per pixel at a logical dpi (15 at 96 dpi, and without a screen).
double TwipsPerPixel(int logicalDpi);
// The same as a whole number of at least 1, as a form reads it from its screen.
int WholeTwipsPerPixel(int logicalDpi);
// Rounded to the nearest whole pixel or twip.
int TwipsToPixels(int twips, double twipsPerPixel);
int PixelsToTwips(int pixels, double twipsPerPixel);
// Unrounded, for positions such as the mouse's.
double PixelsToTwipsExact(double pixels, double logicalDpi);
double TwipsToPixelsExact(double twips, double logicalDpi);

// At a widget's own dpi.
double TwipsPerPixel(const QWidget* w);
int PixelsToTwips(const QWidget* w, int pixels);
int TwipsToPixels(const QWidget* w, int twips);
// Geometry in twips relative to the parent; a negative size counts as 0.
void MoveTwips(QWidget* w, const TwipsRect& r);
void MoveTwips(QWidget* w, int left, int top, int width, int height);
void MoveTwips(QWidget* w, int left, int top); // keeps the size
void MoveLeftTwips(QWidget* w, int left); // keeps top and size
int LeftTwips(const QWidget* w);
int TopTwips(const QWidget* w);
int WidthTwips(const QWidget* w);
int HeightTwips(const QWidget* w);
