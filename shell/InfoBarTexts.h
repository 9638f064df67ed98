#pragma once
// The texts of the information bar and of the memory line in the title, as
// pure functions of the figures: the window reads the file system and the
// memory figures and hands them in.

#include <QString>

// The size line of the selected item: empty for 0 bytes, "#,##0 Bytes" below
// 10,485,760, "#,##0.0 Kb" up to 104,856,576, "#,##0.00 MB" above. Sizes are
// 64-bit, so files of 2 GB and more read correctly.
QString InfoSizeText(qint64 bytes);

// "free/total unit" of a volume, both "#,##0.00": GB when the total passes
// 1,048,570,000 bytes, else MB.
QString InfoDiskSpaceText(qint64 freeBytes, qint64 totalBytes);

// The drive types of the information bar (the numbers the design gives them).
enum InfoDriveType : int {
    DriveUnknown = 0,
    DriveRemovable = 1,
    DriveFixed = 2,
    DriveNetwork = 3,
    DriveCdRom = 4,
    DriveRamDisk = 5,
};
// "Unknown", "Removable", "Fixed", "Network", "CD-ROM", "RAM Disk"; "" for others.
QString InfoDriveTypeName(int driveType);
// The memory-line timer's interval for a drive type; -1 keeps the interval.
int InfoDriveTimerInterval(int driveType);
// "(Fixed ext4)", or "(Removable No Disk)" when the volume is not ready.
QString InfoDriveLine(int driveType, bool ready, const QString& fileSystem);

// What the memory line shows; sizes in bytes.
struct MemoryFigures {
    int loadPercent = 0;
    qint64 availPhys = 0;
    qint64 totalPhys = 0;
    qint64 availVirtual = 0;
    qint64 totalVirtual = 0;
};
// From the text of /proc/meminfo: physical memory is MemTotal and
// MemAvailable, virtual memory the physical memory and the swap together.
MemoryFigures MemoryFiguresFromMeminfo(const QByteArray& meminfo);
// Reads /proc/meminfo (bounded); zeros when it cannot be read.
MemoryFigures ReadMemoryFigures();
// "37% MemoryLoad  AvailPhys:123,456/523,744KB AvailVirtual:1,800/2,047MB "
// followed by the drive line, " ", the space line, " : iml:" and the count.
QString MemoryCaption(
    const MemoryFigures& m, const QString& driveText, const QString& spaceText, int imageCount);
