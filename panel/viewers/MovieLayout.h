#pragma once
// The movie and sound player's arithmetic: its time display and where its
// three parts go inside the viewer area (twips).

#include <QRect>
#include <QSize>
#include <QString>

// Minutes (at least two digits, never capped), seconds and hundredths:
// 61000 gives "01:01.00". A negative time shows as zero.
QString FormatMediaTime(double ms);

struct MovieRects {
    QRect frame; // the video
    QRect lcd; // the time display, bottom left
    QRect control; // the player's buttons, right of the time display
};

// area: the viewer area's scale rectangle; lcd: the time display's size;
// controlWidth: the buttons' own width.
MovieRects LayMovieOut(const QRect& area, QSize lcd, int controlWidth);

// The video frame at the video's own size (twips, unrounded), centred above
// the time display.
QRect CentreMovieFrame(const QRect& area, int lcdHeight, double videoWidth, double videoHeight);

// The video inside frame: as large as fits, keeping the video's shape,
// centred. The frame itself when the video's size is not known.
QRect FitMovieFrame(const QRect& frame, QSize video);
