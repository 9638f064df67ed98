#pragma once
// Option items keep their value in the menu item itself: the check mark, or
// text in the item's Tag. Stored under the item's name (its objectName).

#include <QString>

class QAction;

QString MenuTag(const QAction* item);
void SetMenuTag(QAction* item, const QString& tag);
// A path or a name as a menu, tab or button caption: its "&" shown as such,
// not taken as the mark of a shortcut letter; and back.
QString CaptionFromName(const QString& name);
QString NameFromCaption(const QString& caption);
// A menu item that stands for a path: tag and caption, shown only with a caption.
void SetPathItem(QAction* item, const QString& path, const QString& caption);
// A caption as the menus are written: an optional "|" (the item starts a new
// column) or ">" (it is right-justified), then an image number of 1 to 3
// digits not starting with 0, or a single blank that stands for none, then
// the text. Only the first mark counts; a blank after the number stays text.
struct MenuCaption {
    QString text;
    int image = 0; // 0 for none
    bool columnBreak = false;
    bool rightJustify = false;
    bool changed = false; // some mark, number or blank was taken off
};
MenuCaption DecodeMenuCaption(const QString& caption);
// The caption's text alone; imageNumber gets the number, 0 for none.
QString StripCaptionMarks(const QString& caption, int* imageNumber = nullptr);
