#pragma once
// The program's own version (major, minor, revision), from the build.

#include <QString>

struct ProgramVersion {
    int major = 0;
    int minor = 0;
    int revision = 0;
};

ProgramVersion CurrentProgramVersion();
// "7.03.05": minor and revision filled to two digits, longer ones in full.
QString VersionText(const ProgramVersion& v);
// "70305": the same digits without the points, as the update pages are named.
QString VersionDigits(const ProgramVersion& v);
