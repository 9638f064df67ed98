#pragma once
// Twips (1/1440 inch) at the widget edge: the panel computes in twips and
// places its controls in pixels at the screen's logical dpi.

class QWidget;
struct TwipRect;

double TwipsPerPixel(const QWidget* w);
int PixelsToTwips(const QWidget* w, int pixels);
int TwipsToPixels(const QWidget* w, int twips);
void MoveTwips(QWidget* w, const TwipRect& r);
void MoveLeftTwips(QWidget* w, int left); // keeps top and size
int LeftTwips(const QWidget* w);
int TopTwips(const QWidget* w);
int WidthTwips(const QWidget* w);
int HeightTwips(const QWidget* w);
