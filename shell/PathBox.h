#pragma once
// The rules of the path box and of GoToPath that need no window: the list of
// typed paths, completion from it, and a typed command line split into a
// program and its arguments. Paths compare case-sensitively, as the file
// system does.

#include <QString>
#include <QStringList>

// The most typed paths the box keeps.
constexpr int kPathListMost = 20;

// The box's list after Enter on `typed`: when GoToPath succeeded the text goes
// to the top and the list is cut to 20; in both cases the last entry below the
// top that equals it is dropped (at most one, never entry 0), so a failed
// path leaves the list.
QStringList PathListAfterEnter(QStringList list, const QString& typed, bool succeeded);

// Completion of `typed` from the first entry that begins with it: the whole
// text, and where the added rest starts and how long it is. found is false
// (and the text unchanged) when no entry begins with it.
struct PathCompletion {
    bool found = false;
    QString text;
    int selectionStart = 0;
    int selectionLength = 0;
};
PathCompletion CompletePath(const QStringList& list, const QString& typed);

// Keys after which the box completes: digits, letters and the path
// characters "/", ";", ":" and "\" (Qt key codes).
bool IsCompletionKey(int key);

// A typed command line: the program and its arguments, quoted as in a
// desktop entry's Exec ("a b" is one argument, \" inside quotes a quote).
// ok is false for an empty line or an unclosed quote.
struct CommandLine {
    bool ok = false;
    QString program;
    QStringList arguments;
};
CommandLine SplitCommandLine(const QString& line);

// The tip of a drive button: for a fixed, CD-ROM or RAM drive that is ready
// its volume and share names, trimmed (its path for a drive without a label);
// for one that is not ready, and for every other kind, its path.
QString DriveButtonTip(int driveType, bool ready, const QString& volumeName,
    const QString& shareName, const QString& path);

// The letter drawn over a drive's picture: the first character of the mount
// point's own name ("/" for the root file system).
QString DriveLetterOf(const QString& path);
