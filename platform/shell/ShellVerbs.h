#pragma once
// The shell verbs on paths: the file clipboard (text/uri-list plus
// x-special/gnome-copied-files), paste with copy or move, delete to the trash
// or for good, Properties and Find. Every question goes through Prompts; long
// copies show a cancellable progress dialog. No walk follows a symlinked folder.

#include <QString>
#include <QStringList>

class QMimeData;
class QWidget;

class ShellVerbs {
public:
    // Verbs (without regard to case): "open", "cut", "copy", "paste", "delete",
    // "deleteforgood", "properties", "find", "rename" is the list's own.
    // paths: the items; folder: the listed folder (paste target when no item is
    // a folder, the Find root). Done paths (deleted, created) go to *done.
    static bool RunOnPaths(QWidget* parent, const QString& verb, const QStringList& paths,
        const QString& folder, QString* error, QStringList* done = nullptr);

    // --- clipboard ---
    static QMimeData* MimeForFiles(const QStringList& paths, bool cut);
    static void SetClipboardFiles(const QStringList& paths, bool cut);
    // Local paths on the clipboard (our format, another file manager's, or a plain uri-list).
    static QStringList FilesFromMime(const QMimeData* data, bool* cut);
    static QStringList ClipboardFiles(bool* cut);
    static bool ClipboardHasFiles();

    // --- operations ---
    // Copies or moves into destFolder; asks before replacing anything. Returns
    // false on error or cancel (with what was done kept). *created: new top-level paths.
    static bool CopyOrMove(QWidget* parent, const QStringList& sources, const QString& destFolder,
        bool move, QString* error, QStringList* created = nullptr);
    // Creates symbolic links to the sources in destFolder.
    static bool LinkInto(QWidget* parent, const QStringList& sources, const QString& destFolder,
        QString* error, QStringList* created = nullptr);
    // After a confirmation: to the trash (forGood false) or removed for good.
    static bool DeletePaths(QWidget* parent, const QStringList& paths, bool forGood, QString* error,
        QStringList* deleted = nullptr);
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
