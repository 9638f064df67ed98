#pragma once
// Option items keep their value in the menu item itself: the check mark, or
// text in the item's Tag. Stored under the item's name (its objectName).

#include <QString>

class QAction;

QString MenuTag(const QAction* item);
void SetMenuTag(QAction* item, const QString& tag);
// A caption without its leading "|" or ">" mark and image number (or the
// single blank that stands for none). imageNumber gets the number, 0 for none.
QString StripCaptionMarks(const QString& caption, int* imageNumber = nullptr);
