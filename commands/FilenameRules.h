#pragma once
// The six text rules of the Filename Functions menu, applied to the part of a
// name before its extension. Replacements are exact (case-sensitive), left to
// right, without overlap.

#include <QString>

enum class FilenameRule : int {
    Capitalize = 0,
    Lowercase = 1,
    UnderscoreToSpace = 2,
    SpaceAroundDash = 3,
    CollapseSpaces = 4,
    RemoveSpaces = 5,
};
// Item 6 runs these passes, each over the whole folder, in this order.
inline constexpr FilenameRule kMostOfTheAbove[] = { FilenameRule::UnderscoreToSpace,
    FilenameRule::CollapseSpaces, FilenameRule::SpaceAroundDash, FilenameRule::Capitalize };

QString ApplyFilenameRule(FilenameRule rule, const QString& base);

// Base and extension (with its dot) of an entry. A folder's whole name is its
// base. A file's extension starts at its last "."; a name whose only "." is
// its first character is all extension.
struct SplitName {
    QString base;
    QString extension;
};
SplitName SplitFileName(const QString& name, bool isFolder);

// The base after the rule with its leading and trailing blanks removed, then
// the extension as it was. A base that would end up empty keeps the name.
QString RenamedFileName(FilenameRule rule, const QString& name, bool isFolder);
