/*
 * Holds the panel's small decisions as functions without kept state: shortened captions, the next
 * selection and the start folder. ChooseStartFolder asks its questions about paths through the
 * callbacks in StartFolderRules, and DefaultStartFolderRules fills these with checks on the real
 * file system.
 */
#include "panel/PanelTexts.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

QString FolderCaption(const QString& path)
{
    return path.size() <= 20 ? path : QStringLiteral("..") + path.right(20);
}

QString LastFolderCaption(const QString& path)
{
    return path.isEmpty() ? QStringLiteral("My Computer") : FolderCaption(path);
}

int SelectionAfterDelete(int count, int removed)
{
    // The result counts positions as before the delete: of 5 items, removing 2 gives 3, and
    // removing the last, 4, gives 3.
    if (removed + 1 < count)
        return removed + 1;
    if (count == 1)
        return -1;
    if (count == removed + 1)
        return removed - 1;
    return -1;
}

QString ChooseStartFolder(int panelCount, const QString& clipboardText, const QString& remembered,
    const StartFolderRules& rules)
{
    QString start = remembered;
    // Native paths here: an absolute path stands where a drive letter did.
    if (panelCount == 1 && clipboardText.startsWith(u'/') && rules.isFolder
        && rules.isFolder(clipboardText))
        start = clipboardText;
    // This runs after the clipboard choice, so a copied folder is held to the same volume rule as
    // the remembered one. An unset callback skips the check.
    if (start != QLatin1String("Desktop") && !start.isEmpty() && rules.isRemovableOrNetwork
        && rules.isRemovableOrNetwork(start))
        start.clear();
    return start;
}

namespace {

bool isNetworkFileSystem(const QByteArray& type)
{
    static const QList<QByteArray> network = { "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs",
        "sshfs", "afs", "9p", "ncpfs", "fuse.gvfsd-fuse", "davfs", "fuse.davfs2" };
    // The prefix takes in further FUSE types; "fuseblk" has no dot and does not match.
    return network.contains(type) || type.startsWith("fuse.");
}

bool isRemovableDevice(const QByteArray& device)
{
    // /dev/sdb1 -> /sys/class/block/sdb1/../removable (the whole disk's flag).
    const QString name = QFileInfo(QString::fromLocal8Bit(device)).fileName();
    if (name.isEmpty())
        return false;
    const QString link = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    // A whole disk has the flag in its own directory, a partition only in its parent, so the first
    // file that opens decides.
    for (const QString& dir : { link, QFileInfo(link).path() }) {
        QFile f(dir + QStringLiteral("/removable"));
        if (f.open(QIODevice::ReadOnly))
            return f.readAll().trimmed() == "1";
    }
    return false;
}

} // namespace

StartFolderRules DefaultStartFolderRules()
{
    StartFolderRules r;
    r.isFolder = [](const QString& p) { return QFileInfo(p).isDir(); };
    r.isRemovableOrNetwork = [](const QString& p) {
        // Addresses and double-slash paths are settled by their text, before the volume is looked
        // up.
        if (p.contains(QLatin1String("://")) || p.startsWith(QLatin1String("//")))
            return true;
        const QStorageInfo volume(p);
        if (!volume.isValid())
            return false;
        return isNetworkFileSystem(volume.fileSystemType()) || isRemovableDevice(volume.device());
    };
    return r;
}
