/*
 * Keeps a text with a menu item as a dynamic property and converts between plain names and the
 * captions shown in menus. SetPathItem joins the two, while DecodeMenuCaption reads the marks at
 * the front of a caption from left to right and StripCaptionMarks passes on its result.
 */
#include "commands/mMenuItem.h"

#include <QAction>
#include <QVariant>

QString MenuTag(const QAction* item)
{
    return item ? item->property("Tag").toString() : QString();
}

void SetMenuTag(QAction* item, const QString& tag)
{
    if (item)
        item->setProperty("Tag", tag);
}

QString CaptionFromName(const QString& name)
{
    // "R&D" is written as "R&&D", which the toolkit shows as one ampersand.
    QString caption = name;
    caption.replace(QLatin1Char('&'), QLatin1String("&&"));
    return caption;
}

QString NameFromCaption(const QString& caption)
{
    QString name = caption;
    name.replace(QLatin1String("&&"), QLatin1String("&"));
    return name;
}

void SetPathItem(QAction* item, const QString& path, const QString& caption)
{
    if (!item)
        return;
    SetMenuTag(item, path);
    item->setText(CaptionFromName(caption));
    // An empty entry would show as an empty row.
    item->setVisible(!caption.isEmpty());
}

MenuCaption DecodeMenuCaption(const QString& caption)
{
    MenuCaption c;
    QString text = caption;
    if (text.startsWith(QLatin1Char('|'))) {
        c.columnBreak = true;
        text.remove(0, 1);
    } else if (text.startsWith(QLatin1Char('>'))) {
        c.rightJustify = true;
        text.remove(0, 1);
    }
    const auto isDigit = [&text](int i) {
        return i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
    };
    // "|12 Open" gives a column break, image 12 and the text " Open"; "1234" gives image 123 and
    // the text "4". A leading 0 is no image number and stays in the text.
    if (isDigit(0) && text.at(0) != QLatin1Char('0')) {
        int digits = 1;
        while (digits < 3 && isDigit(digits))
            ++digits;
        c.image = text.left(digits).toInt();
        text.remove(0, digits);
    } else if (text.startsWith(QLatin1Char(' '))) {
        text.remove(0, 1);
    }
    // Characters are only ever removed above, so a different length is enough to tell that
    // something was taken off.
    c.changed = text.size() != caption.size();
    c.text = text;
    return c;
}

QString StripCaptionMarks(const QString& caption, int* imageNumber)
{
    const MenuCaption c = DecodeMenuCaption(caption);
    if (imageNumber)
        *imageNumber = c.image;
    return c.text;
}
