#pragma once
// What a file dropped on the filter box adds to its mask list.

#include <QString>

// The pattern of a dropped file: "*" and the file name from its first "."
// on ("a.tar.gz" gives "*.tar.gz"); empty when the name holds no ".".
QString DroppedFilterPattern(const QString& path);

// The box's text with the pattern added: unchanged when some ";" part, with
// its "*"s removed, equals the pattern without its "*" (case counts); else
// the pattern fills an empty box, replaces an empty first part, or is
// appended as the last part.
QString AddFilterPattern(const QString& boxText, const QString& pattern);
