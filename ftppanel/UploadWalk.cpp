/*
 * Turns dropped local paths into upload records by a breadth-first walk. takeEntry sorts a path
 * into file, folder or left out and writes the log line; WalkUploads records dropped files at once
 * and queues dropped folders. It then works through that queue, which grows while it is read. File
 * system calls take a path's native bytes, while the records take its record form.
 */
#include "ftppanel/UploadWalk.h"

#include <QDir>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/FolderNames.h"
#include "platform/files/NativeName.h"
#include "platform/files/ServerText.h"

namespace {

QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Index 0 is an entry right below the root, -1 a path without a slash; both give "/".
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

enum class Kind { Gone, File, Folder };

// What the walk makes of a path (its own bytes); Gone, with its log line,
// for an entry the upload leaves out.
Kind takeEntry(const QString& path, UploadWalk& walk)
{
    const QString shown = DisplayFileName(path);
    if (nameOf(path).contains(QLatin1Char('\\'))) {
        walk.skipped << QStringLiteral("Not uploaded, the name holds a \"\\\": ") + shown;
        return Kind::Gone;
    }
    const QByteArray native = EncodeFileName(path);
    struct stat st { };
    // lstat looks at the entry itself, so a link shows as one. The stat below then replaces st
    // with the target's data, so a link to a regular file is uploaded as a file.
    if (native.isEmpty() || ::lstat(native.constData(), &st) != 0) {
        walk.skipped << QStringLiteral("Not uploaded, it cannot be read: ") + shown;
        return Kind::Gone;
    }
    const bool link = S_ISLNK(st.st_mode);
    if (link && ::stat(native.constData(), &st) != 0) {
        walk.skipped << QStringLiteral("Not uploaded, a link that leads nowhere: ") + shown;
        return Kind::Gone;
    }
    if (S_ISDIR(st.st_mode)) {
        if (link) {
            walk.skipped << QStringLiteral("Not uploaded, a linked folder is not followed: ")
                    + shown;
            return Kind::Gone;
        }
        // Listing the names takes read permission, reaching the entries behind them takes search
        // permission.
        if (::access(native.constData(), R_OK | X_OK) != 0) {
            walk.skipped << QStringLiteral("Not uploaded, the folder cannot be read: ") + shown;
            return Kind::Gone;
        }
        return Kind::Folder;
    }
    if (!S_ISREG(st.st_mode)) {
        walk.skipped << QStringLiteral("Not uploaded, not a regular file: ") + shown;
        return Kind::Gone;
    }
    return Kind::File;
}

struct Folder {
    QString path;
    qsizetype rootLength; // the length of its dropped folder's parent, without the "/"
};

} // namespace

UploadWalk WalkUploads(const QStringList& dropped)
{
    UploadWalk walk;
    QList<Folder> queue;
    for (const QString& raw : dropped) {
        // Drops a trailing slash, for which nameOf would give an empty name.
        const QString path = QDir::cleanPath(raw);
        const Kind kind = takeEntry(path, walk);
        if (kind == Kind::File) {
            walk.files.append({ RecordFormOfLocalName(folderOf(path)),
                RecordFormOfLocalName(nameOf(path)), QString() });
        } else if (kind == Kind::Folder) {
            const QString parent = folderOf(path);
            // For /home/a/photos the parent is /home/a, length 7, and mid(7) later gives /photos.
            // A parent of "/" counts as 0, so that /photos keeps its slash too.
            queue.append({ path, parent == QLatin1String("/") ? 0 : parent.size() });
        }
    }
    for (qsizetype i = 0; i < queue.size(); ++i) {
        // A copy, because the append below can move the list's storage.
        const Folder q = queue.at(i);
        // The levels in the record form: the server gets the local bytes.
        QString relative = RecordFormOfLocalName(q.path.mid(q.rootLength));
        relative.replace(QLatin1Char('/'), QLatin1Char('\\'));
        const QString folder = RecordFormOfLocalName(q.path);
        QStringList names = FolderNames(q.path);
        std::sort(names.begin(), names.end());
        bool holdsAny = false;
        for (const QString& name : names) {
            const QString path = q.path + QLatin1Char('/') + name;
            const Kind kind = takeEntry(path, walk);
            if (kind == Kind::Folder) {
                queue.append({ path, q.rootLength });
                // A sub-folder counts even when it is empty: its own record names this level too.
                holdsAny = true;
            } else if (kind == Kind::File) {
                walk.files.append({ folder, RecordFormOfLocalName(name), relative });
                holdsAny = true;
            }
        }
        // Nothing below it makes this folder on the server: a record of its own does.
        if (!holdsAny)
            walk.folders.append({ folder, QString(), relative });
    }
    return walk;
}
