#pragma once
// The program's numbered pictures: the 16-pixel bitmaps 101 to 166 and the
// 24-pixel bitmaps 201 to 221 that fill the main window's two image lists,
// and the drag cursor 101. Each number names freedesktop icons, taken from
// the installed icon theme; where the theme has none of them the picture is
// drawn, so no number is ever blank.

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QStringList>

// First and last number of each list's bitmaps.
constexpr int kSmallImageFirst = 101;
constexpr int kSmallImageLast = 166;
constexpr int kLargeImageFirst = 201;
constexpr int kLargeImageLast = 221;

// Whether a bitmap of that number exists.
bool IsNumberedImage(int resource);
// Its size in pixels (16 or 24), 0 for a number that names none.
int NumberedImageSize(int resource);
// The theme icon names tried for it, best first (empty for no such number).
QStringList NumberedImageIconNames(int resource);
// The picture: the theme's icon, else the drawn one; null for no such number.
QIcon NumberedImage(int resource);
// The drawn picture alone (what shows where the theme has no icon).
QIcon DrawnNumberedImage(int resource);

// The drag cursor: a 32 x 32 pointing hand whose hot spot is its top-left corner.
QPixmap DragCursorPixmap();
QCursor DragCursor();
