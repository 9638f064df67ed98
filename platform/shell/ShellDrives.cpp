/*
 * Turns Qt's list of mounted volumes into the drives to show. Volumes are filtered first, repeated
 * mount points are dropped, and what is left is classified by file system type and, failing that,
 * by where it is mounted.
 */
#include "platform/shell/ShellDrives.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

bool IsPseudoVolume(const QStorageInfo& v)
{
    static const QSet<QByteArray> pseudo = { "proc", "sysfs", "devtmpfs", "devpts", "tmpfs",
        "cgroup", "cgroup2", "mqueue", "securityfs", "debugfs", "tracefs", "pstore", "bpf",
        "autofs", "hugetlbfs", "configfs", "fusectl", "binfmt_misc", "squashfs", "ramfs",
        "efivarfs", "nsfs", "rpc_pipefs", "fuse.gvfsd-fuse", "fuse.portal", "overlay" };
    const QString root = v.rootPath();
    // The root stays a drive whatever its type, for example an overlay root inside a container;
    // this has to come before the type test.
    if (root == QLatin1String("/"))
        return false;
    if (pseudo.contains(v.fileSystemType()))
        return true;
    for (const char* p : { "/proc", "/sys", "/dev", "/run", "/snap", "/var/lib/docker" }) {
        const QString prefix = QLatin1String(p);
        // The added slash keeps "/devel" from matching "/dev". Removable media under /run/media
        // are exempt from the "/run" prefix.
        if ((root == prefix || root.startsWith(prefix + QLatin1Char('/')))
            && !root.startsWith(QLatin1String("/run/media/")))
            return true;
    }
    return !QFileInfo(root).isDir(); // bind-mounted single files
}

int DriveTypeOf(const QStorageInfo& v)
{
    static const QSet<QByteArray> network
        = { "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "9p", "afs", "davfs" };
    const QByteArray type = v.fileSystemType();
    if (network.contains(type))
        return kDriveNetwork;
    if (type == "iso9660" || type == "udf")
        return kDriveCdRom;
    // For volumes from UserVolumes this can only be the root, since IsPseudoVolume drops these
    // types elsewhere.
    if (type == "tmpfs" || type == "ramfs")
        return kDriveRamDisk;
    const QString root = v.rootPath();
    // The types are tested first, so a disc mounted under /media is a CD-ROM and not a removable
    // drive.
    if (root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/run/media/")))
        return kDriveRemovable;
    return kDriveFixed;
}

QList<QStorageInfo> UserVolumes()
{
    QList<QStorageInfo> volumes;
    QSet<QString> seen;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || IsPseudoVolume(v))
            continue;
        const QString root = QDir::cleanPath(v.rootPath());
        if (seen.contains(root))
            continue;
        seen.insert(root);
        volumes << v;
    }
    return volumes;
}

QList<ShellDrive> ShellDrives()
{
    QList<ShellDrive> drives;
    for (const QStorageInfo& v : UserVolumes()) {
        ShellDrive d;
        d.root = QDir::cleanPath(v.rootPath());
        d.driveType = DriveTypeOf(v);
        d.volumeName = v.name();
        if (d.driveType == kDriveNetwork)
            d.shareName = QString::fromLocal8Bit(v.device());
        d.ready = v.isReady();
        drives << d;
    }
    return drives;
}
