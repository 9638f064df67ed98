#pragma once
// The names in a folder as their own bytes carry them (see NativeName.h);
// Qt's listings turn bytes that are not UTF-8 into U+FFFD and lose the item.

#include <QByteArray>
#include <QList>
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

// The names in the folder open as dirFd, as bytes, without "." and "..", in
// the order the folder gives them, appended to *names. Read through a
// descriptor of its own: dirFd stays the caller's, and each call lists the
// whole folder. 0, or the errno of a folder that could not be read (or read
// to its end); *names then holds what was read before.
int FolderNamesAt(int dirFd, QList<QByteArray>* names);
