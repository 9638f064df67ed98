#pragma once
// Writing an edited text back into the very file it was read from: the same
// inode, so its owner, mode and other hard links stay, checked against what
// the file was when it was read, never through a link that was not there.

#include <QByteArray>
#include <QString>
#include <functional>

// Which file a read reached (device and inode) and which version of it
// (size and modification time).
struct FileIdentity {
    bool known = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    bool viaLink = false; // the path itself was a symbolic link
    // The folder the file was found in, and each link on the way to it with
    // its target: a folder swapped for a link is told from the one read.
    bool folderKnown = false;
    quint64 folderDevice = 0;
    quint64 folderInode = 0;
    QByteArray linksOnTheWay;
    // Where the path led (the file's own path, its link's target resolved).
    QByteArray reached;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file open as fd, read through path.
FileIdentity IdentityOfOpenFile(int fd, const QString& path);

struct RewriteOutcome {
    enum Status { Written, Declined, Failed };
    Status status = Failed;
    QString error; // why it failed
    // Where the new bytes are kept when they did not reach the file; empty
    // when they are nowhere.
    QString backup;
    FileIdentity identity; // the file as written
};

// Rewrites path with bytes in place. The path is opened without following a
// link unless it was read through one, and only a plain file is written. A
// path that now leads through a link that was not on its way when it was
// read, or a link that now leads to another file, is not written. When the
// file is no longer the one read (another inode, size or time), overwrite
// decides; false leaves it alone (Declined). The bytes go first to a backup
// beside the file, else in fallbackFolder; it is removed once the file is
// written and synced, and kept, and named, whenever they did not reach the
// file.
RewriteOutcome RewriteFileInPlace(const QString& path, const QByteArray& bytes,
    const FileIdentity& loaded, const QString& fallbackFolder,
    const std::function<bool()>& overwrite);
