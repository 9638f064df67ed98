#pragma once
// Tools menu: the user's own tools (shortcut files in the working folder's
// `tools` folder) and the disk tools.
//
// A tool's program starts with an argument list, never through a shell (in
// the desktop's terminal when its entry says Terminal=true). When its
// arguments hold placeholders, the filled-in shortcut is saved as ~tmp.lnk in
// the Tmp folder and started from there.

#include <QString>
#include <functional>

#include "commands/ToolPlaceholders.h"

class QWidget;

// Opens a path the way the path box does; "" on success, else the error text.
using GoToPathFunction = std::function<QString(const QString& path)>;

// A usable file of a shortcut folder (tools, Toolbar): its name holds a "."
// and it reads as a shortcut or ends in "scf". caption = the name without
// its extension, tag = the shortcut's target when that is an existing
// folder, else the file's own path; description = the shortcut's comment.
struct ShortcutFile {
    QString path;
    QString caption;
    QString tag;
    QString description;
};
// The usable files of a folder in name order, at most `most` of them (all
// when most is negative).
QList<ShortcutFile> ReadShortcutFolder(const QString& folder, int most);

// One item of the Tools menu: caption = the file name without its extension,
// tag = the shortcut's path, or the folder it points to.
struct UserTool {
    QString caption;
    QString tag;
};
// The tools of the folder: at most nine files with a "." in their name that
// read as shortcuts (or end in "scf"), in name order.
QList<UserTool> LoadUserTools(const QString& toolsFolder);

// Runs the tool whose menu item carries tag (the shortcut's path, or the
// folder it points to). "" on success, else the error text to show.
QString RunUserTool(const QString& tag, const ToolPlaceholders& values, const QString& tmpFolder,
    const GoToPathFunction& goToPath);

// Starts what a shortcut file names: a program with its arguments in its
// working folder, or a link's target through goToPath. A file that is no
// shortcut goes to goToPath as it is. A program named by a relative path, or
// one that needs a terminal where there is none, is not started.
QString StartShortcut(const QString& path, const GoToPathFunction& goToPath);

// The desktop's disk utility, empty when none is installed.
QString DiskUtilityProgram();

// Copy Disk and Format start the disk utility, or say they are not available.
void mnuToolsCopyDisk_Click(QWidget* owner);
void mnuToolsFormatFloppy_Click(QWidget* owner);
