#pragma once
// Shell and system helpers of the main program: the tab under the mouse, disk
// space, opening documents and programs, the editor launcher, deleting trees
// and font sizes. The QtCore-only text helpers (FileTimeToText and friends)
// live in mFunctionsEx, included here for convenience.

#include <QString>
#include <QStringList>

#include "platform/helpers/mFunctionsEx.h"

class QTabBar;

// ----------------------------------------------------------------- tab strip

// Zero-based index of the tab under the mouse cursor's current position, -1
// when none (or no tab strip).
int TabHitTest(const QTabBar* tabStrip);

// ---------------------------------------------------------------- disk space

// KB fields, each rounded half-to-even from bytes / 1024. A field that would
// pass 2,147,483,647 KB holds 2,147,483,647.
struct DiskSpaceKB {
    qint32 FreeToCallerKB = 0;
    qint32 TotalFreeKB = 0;
    qint32 UsedKB = 0;
    qint32 TotalKB = 0;
};

qint32 BytesToKB(qint64 bytes);
DiskSpaceKB DiskSpaceFromBytes(qint64 freeToCaller, qint64 total, qint64 totalFree);
// Four zeros when the path does not exist or its volume is not ready.
DiskSpaceKB GetDiskSpaceKB(const QString& path);

// ------------------------------------------------------------ opening things

// Answers of the shell's open call that the helpers turn into texts.
enum ShellAnswer : int {
    kShellOk = 33,
    kShellFileNotFound = 2,
    kShellPathNotFound = 3,
    kShellAccessDenied = 5,
    kShellOutOfMemory = 8,
    kShellBadFormat = 11,
    kShellNoAssociation = 31,
};
QString ShellOpenErrorText(int answer, const QString& file);
QString EditorErrorText(int answer);

// Whether the text is an address to open (http:, mailto:, file: and the like,
// a scheme of two letters or more) rather than a path or a command line.
bool IsAddress(const QString& text);
// Opens a document, folder or web address with its default application, or
// starts a program with the parameter text split into arguments (no shell).
// "" on success, else the error text.
QString ShellOpenFile(const QString& file, const QString& parameters);
// Opens a folder in the desktop's file manager: the text when it is a folder,
// the folder of a file, fallback (else the home folder) for an empty text.
// Nothing typed is ever run. "" on success, else the error text.
QString ExploreFolder(const QString& text, const QString& fallback);
// Starts a program with an argument list, never through a shell; a name
// without a folder is looked up on PATH; a document opens as ShellOpenFile
// opens it. "" on success, else the error text.
QString ShellStartProgram(const QString& program, const QStringList& arguments);
// Starts the editor with the file as its one argument, in the file's folder.
// "" on success, else "Editor not found" and the like.
QString ShellOpenWithEditor(const QString& editor, const QString& file);

// --------------------------------------------------------------- deleting

// Deletes each path of a NUL-separated list for good, folders with their
// contents, without confirmation. Refuses empty and relative paths, "/", and
// the working-folder root or anything holding it; symlinks are removed, never
// followed. A failure is reported through Prompts; nothing is returned.
void ShellDeleteFile(const QString& paths);
// Why ShellDeleteFile leaves a path alone, given the working-folder root;
// "" when it may go.
QString DeleteRefusal(const QString& path, const QString& workingRoot);

// ------------------------------------------------------------------- fonts

// round(points * dpi) \ 72; 0 without a screen.
qint32 PointsToPixelsAtDpi(float points, int dpi);
qint32 PointsToPixels(float points);
