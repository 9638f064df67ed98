#pragma once
// The drives of the system: the mounted volumes a user works with (no kernel
// or container file systems), each with the drive type, volume name and ready
// state that the drive buttons and My Computer show.

#include <QList>
#include <QString>

class QStorageInfo;

// Drive types as the shell numbers them.
enum ShellDriveType : int {
    kDriveUnknown = 0,
    kDriveRemovable = 1,
    kDriveFixed = 2,
    kDriveNetwork = 3,
    kDriveCdRom = 4,
    kDriveRamDisk = 5,
};

struct ShellDrive {
    QString root; // the mount point, "/" for the root file system
    int driveType = kDriveUnknown;
    QString volumeName; // the file system's label, may be empty
    QString shareName; // the remote share of a network drive, else empty
    bool ready = false;
};

// A kernel, container or bind-mounted file that is no drive of the user's.
bool IsPseudoVolume(const QStorageInfo& volume);
// The mounted volumes a user works with, each mount point once.
QList<QStorageInfo> UserVolumes();
int DriveTypeOf(const QStorageInfo& volume);
// The user's drives in mount order, each mount point once.
QList<ShellDrive> ShellDrives();
