#pragma once
// The shell verbs on paths: the file clipboard (text/uri-list plus
// x-special/gnome-copied-files), paste with copy or move, delete to the trash
// or for good, Properties and Find. Every question goes through Prompts; long
// copies show a cancellable progress dialog. No walk follows a symlinked folder.

#include "platform/shell/VerbResult.h"

#include <QString>
#include <QStringList>

class QMimeData;
class QWidget;

enum class ShellVerb {
    Unknown,
    Open, // the list's own
    Cut,
    Copy,
    Paste,
    Delete, // to the trash
    DeleteForGood,
    Properties,
    Find,
    Rename, // the list's own
};

class ShellVerbs {
public:
    // The verb a caller names: "open", "cut", "copy", "paste", "delete",
    // "deleteforgood" (or "delete permanently"), "properties", "find",
    // "rename", without regard to case and blanks at either end.
    static ShellVerb VerbNamed(const QString& text);

    // Runs a verb named as VerbNamed reads it on paths: the items; folder: the
    // listed folder (paste target when no item is a folder, the Find root).
    // Done paths (deleted, created) go to *done. Open and rename are the
    // list's own and are not known here.
    static VerbResult RunOnPaths(QWidget* parent, const QString& verb, const QStringList& paths,
        const QString& folder, QStringList* done = nullptr);
    // Tells the user why a verb failed, in a warning with the title; a cancel,
    // or a failure with nothing to tell, says nothing.
    static void Report(QWidget* parent, const QString& title, const VerbResult& result);

    // --- clipboard ---
    static QMimeData* MimeForFiles(const QStringList& paths, bool cut);
    static void SetClipboardFiles(const QStringList& paths, bool cut);
    // Local paths on the clipboard (our format, another file manager's, or a plain uri-list).
    static QStringList FilesFromMime(const QMimeData* data, bool* cut);
    static QStringList ClipboardFiles(bool* cut);
    static bool ClipboardHasFiles();

    // --- operations ---
    // Copies or moves into destFolder; asks before replacing anything. What
    // was done before a failure or a cancel is kept. *created: new top-level paths.
    static VerbResult CopyOrMove(QWidget* parent, const QStringList& sources,
        const QString& destFolder, bool move, QStringList* created = nullptr);
    // Creates symbolic links to the sources in destFolder.
    static VerbResult LinkInto(QWidget* parent, const QStringList& sources,
        const QString& destFolder, QStringList* created = nullptr);
    // After a confirmation: to the trash (forGood false) or removed for good.
    // An item whose folder the user may not change is named with why, and
    // neither is offered for it.
    static VerbResult DeletePaths(
        QWidget* parent, const QStringList& paths, bool forGood, QStringList* deleted = nullptr);
    // Size of a file, or of a folder's tree without following symlinks and on
    // one file system; *files and *folders count what was walked.
    static qint64 TreeSize(const QString& path, qint64* files = nullptr, qint64* folders = nullptr);
    // A name in folder for a copy of name that does not exist yet: "a (copy).txt", "a (copy
    // 2).txt".
    static QString CopyName(const QString& folder, const QString& name);
    // First free "New Folder", "New Folder (2)" ... in folder.
    static QString NewFolderName(const QString& folder);

    // Size (bytes) above which copies show the progress dialog at once.
    static constexpr qint64 kProgressBytes = 8 * 1024 * 1024;
};
