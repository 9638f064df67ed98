#pragma once
// The name New File gives the file it creates, and the creation itself.

#include <QString>
#include <functional>

// The name from the clipboard text: its part after the last "/" or "\" when
// that is shorter than 21 characters and a valid file name; else "New File".
// ".txt" is added to a name without ".".
QString NewFileName(const QString& clipboardText);

// folder/name, or the first of folder/base (2)ext .. (100)ext that is free;
// (101) is taken without a test. `exists` sees every kind of entry.
QString NewFileCandidate(
    const QString& folder, const QString& name, const std::function<bool(const QString&)>& exists);

// Whether anything (file, folder, link, also a dangling one) has this path.
bool PathIsTaken(const QString& path);

// Creates an empty file; never opens, truncates or follows an existing one.
bool CreateFileExclusive(const QString& path);
