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

// A name holding NUL or another control character (line ends, tab, escape,
// DEL) is refused wherever it comes from outside: no local file name holds
// NUL, and the engine's cache and event lines are cut at tabs and line ends.
inline bool HasControlCharacter(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

// The name as a log line may show it: each control character as "\xNN".
inline QString ShownControlCharacters(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(2, u'0');
        else
            out += c;
    }
    return out;
}
