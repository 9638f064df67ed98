#pragma once
// The file-name rule of queue-file prefixes, cache files, downloads and the
// program's own file names: each of " * / : < > ? \ | becomes "_", nothing
// else changes. Header-only so that every library uses the very same rule.

#include <QString>

inline bool IsReservedFileNameChar(QChar c)
{
    switch (c.unicode()) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
        return true;
    default:
        return false;
    }
}

inline QString CleanFileName(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (IsReservedFileNameChar(c))
            c = QLatin1Char('_');
    }
    return out;
}
