#pragma once
// Writing an edited text back into the very file it was read from: the same
// inode, so its owner, mode and other hard links stay, checked against what
// the file was when it was read, and written only in the folder it was read
// in, never through a link that was not there.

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
    // The folder the file lies in (the link's target's for a link): which
    // folder it is and where it lies, links resolved. A save writes only
    // into this very folder, reached by the same path.
    bool folderKnown = false;
    quint64 folderDevice = 0;
    quint64 folderInode = 0;
    QByteArray folderPath;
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

// Rewrites path with bytes in place. Only a plain file is written, and only
// in the folder it was loaded from: when the path now reaches it in another
// folder (a folder on the way swapped for a link, a link retargeted, a folder
// replaced), or a link that was loaded now leads to another file, nothing is
// written. When the file is no longer the one read (another inode, size or
// time), overwrite decides; false leaves it alone (Declined). The path is
// checked again once overwrite has answered, so a change made while it was
// asked is not written through either. The bytes go first to a copy beside
// the file, else in the folder fallbackFolder gives (asked only then); it is
// removed once the file is written and synced, and kept, and named, whenever
// they did not reach the file.
RewriteOutcome RewriteFileInPlace(const QString& path, const QByteArray& bytes,
    const FileIdentity& loaded, const std::function<QString()>& fallbackFolder,
    const std::function<bool()>& overwrite);
