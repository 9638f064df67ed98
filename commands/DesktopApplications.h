#pragma once
// The desktop's applications (freedesktop .desktop entries under the XDG data
// folders) that declare they open a MIME type, for the Open With chooser.

#include <QString>
#include <QStringList>
#include <optional>

struct DesktopApplication {
    QString id; // file name, e.g. "org.example.Viewer.desktop"
    QString name;
    QString icon;
    QString exec;
    QString path; // the entry's file
    bool terminal = false; // Terminal=true: runs in a terminal window
};

// Entries of <dir>/applications for each dir (first dir wins for an id),
// Type=Application, not hidden, whose MimeType holds mimeType or one of its
// parents; sorted by name.
QList<DesktopApplication> ApplicationsForMimeType(
    const QString& mimeType, const QStringList& dataDirs);
// $XDG_DATA_HOME, then $XDG_DATA_DIRS (with their defaults).
QStringList XdgDataDirs();

// The program and its arguments for opening one file with app: %f %F %u %U
// become the file (one argument, a URL for %u %U), %i %c %k the entry's icon,
// name and file, %% a "%", the old codes go. An entry that runs in a terminal
// is started by `terminal` (TerminalProgram()) with "-e". False, with the
// reason in error, when the line cannot be read, names no program or names
// it by a relative path, or the entry needs a terminal and there is none.
bool ExecCommandForFile(const DesktopApplication& app, const QString& file, const QString& terminal,
    QString* program, QStringList* arguments, QString* error = nullptr);

// The application that the mimeapps.list files (each config dir, then each
// data dir's applications folder, first wins) name in [Default Applications]
// for mimeType, when its entry is found and usable.
std::optional<DesktopApplication> DefaultApplicationFor(
    const QString& mimeType, const QStringList& configDirs, const QStringList& dataDirs);
// $XDG_CONFIG_HOME, then $XDG_CONFIG_DIRS (with their defaults).
QStringList XdgConfigDirs();
