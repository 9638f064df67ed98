#include "ftppanel/UploadWalk.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// False, with its log line, for an entry the upload leaves out.
bool takeEntry(const QFileInfo& info, UploadWalk& walk)
{
    const QString path = info.filePath();
    if (nameOf(path).contains(QLatin1Char('\\'))) {
        walk.skipped << QStringLiteral("Not uploaded, the name holds a \"\\\": ") + path;
        return false;
    }
    if (info.isSymLink() && info.isDir()) {
        walk.skipped << QStringLiteral("Not uploaded, a linked folder is not followed: ") + path;
        return false;
    }
    if (!info.isDir() && !info.isFile()) {
        walk.skipped << QStringLiteral("Not uploaded, not a regular file: ") + path;
        return false;
    }
    return true;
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
        const QString path = QDir::cleanPath(raw);
        const QFileInfo info(path);
        // A name that cannot be read counts as a folder, whose listing then adds nothing.
        if (info.exists() && !takeEntry(info, walk))
            continue;
        if (info.exists() && info.isFile()) {
            walk.files.append({ folderOf(path), nameOf(path), QString() });
        } else {
            const QString parent = folderOf(path);
            queue.append({ path, parent == QLatin1String("/") ? 0 : parent.size() });
        }
    }
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const Folder q = queue.at(i);
        QString relative = q.path.mid(q.rootLength);
        relative.replace(QLatin1Char('/'), QLatin1Char('\\'));
        const QFileInfoList entries = QDir(q.path).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (!takeEntry(entry, walk))
                continue;
            if (entry.isDir())
                queue.append({ entry.filePath(), q.rootLength });
            else
                walk.files.append({ q.path, entry.fileName(), relative });
        }
    }
    return walk;
}
