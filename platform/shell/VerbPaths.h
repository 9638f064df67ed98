#pragma once
// Small path and message rules the shell verbs share: items are reached by
// their own bytes (lstat, never following a link) and named in messages by
// their display names.

#include "platform/files/NativeName.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace VerbPaths {

inline bool lexists(const QString& p)
{
    struct stat st;
    return ::lstat(EncodeFileName(p).constData(), &st) == 0;
}

inline bool isRealDir(const QString& p)
{
    struct stat st;
    return ::lstat(EncodeFileName(p).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

inline QString joinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// An item's name as a message shows it: "a.txt".
inline QString quoted(const QString& path)
{
    return QLatin1Char('"') + DisplayFileName(QFileInfo(path).fileName()) + QLatin1Char('"');
}

// A path below the item the user chose, as a message shows it: "t/a.txt".
inline QString quotedBelow(const QByteArray& relative)
{
    return QLatin1Char('"') + DisplayFileName(DecodeFileName(relative)) + QLatin1Char('"');
}

inline QString errnoText(int err = errno)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// How many of the items not done a message names; the rest are counted.
constexpr int kNamedInMessage = 20;

// The first lines of a long list, then how many more there are.
inline QStringList boundedLines(const QStringList& lines)
{
    if (lines.size() <= kNamedInMessage)
        return lines;
    QStringList out = lines.mid(0, kNamedInMessage - 1);
    out << QStringLiteral("... and %L1 more.").arg(lines.size() - kNamedInMessage + 1);
    return out;
}

} // namespace VerbPaths
