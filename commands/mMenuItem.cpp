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

QString StripCaptionMarks(const QString& caption, int* imageNumber)
{
    QString text = caption;
    if (text.startsWith(QLatin1Char('|')) || text.startsWith(QLatin1Char('>')))
        text.remove(0, 1);
    int image = 0;
    if (!text.isEmpty() && text.at(0) >= QLatin1Char('1') && text.at(0) <= QLatin1Char('9')) {
        int digits = 1;
        while (digits < 3 && digits < text.size() && text.at(digits).isDigit()
            && text.at(digits).unicode() < 128)
            ++digits;
        image = text.left(digits).toInt();
        text.remove(0, digits);
    } else if (text.startsWith(QLatin1Char(' '))) {
        text.remove(0, 1);
    }
    if (imageNumber)
        *imageNumber = image;
    return text;
}
