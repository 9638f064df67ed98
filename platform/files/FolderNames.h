#pragma once
// The names in a folder as their own bytes carry them (see NativeName.h);
// Qt's listings turn bytes that are not UTF-8 into U+FFFD and lose the item.

#include <QString>
#include <QStringList>

struct FolderNameFilter {
    bool foldersOnly = false; // folders and links to folders
    bool hidden = true; // names starting with "."
};

// Without "." and ".."; unsorted, in the order the folder gives them. A
// folder that cannot be read (or read to its end) sets *error to the errno;
// 0 otherwise.
QStringList FolderNames(const QString& folder, FolderNameFilter filter = {}, int* error = nullptr);
