/*
 * Turns a dropped file's path into a mask and merges it into the filter box's ";" list. The first
 * function's result feeds the second, which hands the text back unchanged for an empty pattern.
 */
#include "shell/FilterBoxRules.h"

#include <QStringList>

QString DroppedFilterPattern(const QString& path)
{
    // The file's own name: a "." in a folder of the path says nothing of it.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    return QLatin1Char('*') + name.mid(dot);
}

QString AddFilterPattern(const QString& boxText, const QString& pattern)
{
    if (pattern.isEmpty())
        return boxText;
    QString bare = pattern;
    bare.remove(QLatin1Char('*'));
    QStringList parts = boxText.split(QLatin1Char(';'));
    for (QString part : parts) {
        // The part is a copy, so removing its "*"s leaves the list intact; "*.txt" and ".txt" both
        // match a new "*.txt".
        if (part.remove(QLatin1Char('*')) == bare)
            return boxText;
    }
    if (boxText.isEmpty())
        return pattern;
    if (parts.first().isEmpty())
        parts.first() = pattern;
    else
        parts.append(pattern);
    return parts.join(QLatin1Char(';'));
}
