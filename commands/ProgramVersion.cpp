/*
 * Gives the build's version numbers as a struct and formats them as text with or without points,
 * with twoDigits shared by both formats.
 */
#include "commands/ProgramVersion.h"

namespace {

QString twoDigits(int n)
{
    // The width of 2 pads but does not cut: 3 gives "03" and 123 stays "123".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

ProgramVersion CurrentProgramVersion()
{
    return { CORVANE_VERSION_MAJOR, CORVANE_VERSION_MINOR, CORVANE_VERSION_REVISION };
}

QString VersionText(const ProgramVersion& v)
{
    return QString::number(v.major) + QLatin1Char('.') + twoDigits(v.minor) + QLatin1Char('.')
        + twoDigits(v.revision);
}

QString VersionDigits(const ProgramVersion& v)
{
    return QString::number(v.major) + twoDigits(v.minor) + twoDigits(v.revision);
}
