#pragma once
// The file-name rule of queue-file prefixes, cache files and downloads: each of
// " * / : < > ? \ | becomes "_", nothing else changes. Header-only so that the
// queue-file writer shared with the program uses the very same rule.

#include <QString>

inline QString CleanFileName(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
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
            c = QLatin1Char('_');
            break;
        default:
            break;
        }
    }
    return out;
}
