/*
 * Works out the time text and the rectangles of a movie view from the arguments alone, keeping no
 * state between calls.
 */
#include "panel/viewers/MovieLayout.h"

#include <cmath>

QString FormatMediaTime(double ms)
{
    // Rounded half to even, as the player's clock reads; a time past the end
    // (a position beyond the length) is zero, not a negative text.
    constexpr double kMax = 9.0e15;
    // The cap keeps the value within qint64. Hundredths are cut, not rounded: 61239 ms gives
    // "01:01.23".
    const qint64 t = std::isnan(ms) || ms <= 0 ? 0 : qint64(std::nearbyint(std::min(ms, kMax)));
    const qint64 seconds = t / 1000;
    return QStringLiteral("%1:%2.%3")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg((t / 10) % 100, 2, 10, QLatin1Char('0'));
}

MovieRects LayMovieOut(const QRect& area, QSize lcd, int controlWidth)
{
    MovieRects r;
    // What the strip at the bottom leaves, less 100 on each side: 1000 by 700 with an lcd 60 high
    // gives 800 by 440.
    r.frame = QRect(100, 100, area.width() - 200, area.height() - lcd.height() - 200);
    r.lcd = QRect(QPoint(area.left(), area.top() + area.height() - lcd.height()), lcd);
    r.control = QRect(lcd.width(), r.lcd.top(), controlWidth, lcd.height());
    return r;
}

QRect CentreMovieFrame(const QRect& area, int lcdHeight, double videoWidth, double videoHeight)
{
    const int width = int(std::lround(videoWidth));
    const int height = int(std::lround(videoHeight));
    // Negative when the video is wider than the area, so it overhangs on both sides.
    const int left = int(std::lround(area.width() - videoWidth)) / 2;
    const int top = int(std::lround(area.height() - videoHeight - lcdHeight)) / 2;
    return QRect(left, top, width, height);
}

QRect FitMovieFrame(const QRect& frame, QSize video)
{
    if (video.width() <= 0 || video.height() <= 0 || frame.width() <= 0 || frame.height() <= 0)
        return frame;
    // A 640 by 480 video in a 1000 by 600 frame becomes 800 by 600, set 100 in from the left.
    const QSize fitted = video.scaled(frame.size(), Qt::KeepAspectRatio);
    return QRect(frame.x() + (frame.width() - fitted.width()) / 2,
        frame.y() + (frame.height() - fitted.height()) / 2, fitted.width(), fitted.height());
}
