#pragma once
// Moving items to the trash in the freedesktop trash format, by their own
// bytes: any name goes, since an entry's Path= holds the original path
// percent-encoded. Each volume has its own trash: the home trash
// ($XDG_DATA_HOME/Trash) for the volume that holds it, else the volume's
// $topdir/.Trash/$uid (only when .Trash is a real folder with the sticky
// bit) or $topdir/.Trash-$uid. An entry's info file is made first, with a
// name no other entry has, and taken back when the item cannot be moved.

#include <QByteArray>
#include <QString>

#include <map>
#include <sys/types.h>

class Trash {
public:
    Trash();
    ~Trash();
    Trash(const Trash&) = delete;
    Trash& operator=(const Trash&) = delete;

    // Moves the item (a file, a link or a whole folder) into the trash of its
    // volume. False with the reason in *why (a sentence without its item:
    // "the volume at /mnt has no trash, and none can be made there: Read-only
    // file system"). *entry: where it went, the trash's files/ path.
    bool Put(const QString& path, QString* why, QString* entry = nullptr);

    // The name an entry takes in files/ (and, with ".trashinfo", in info/) on
    // its attempt-th try: the item's own name first, then "name.2.ext" and
    // so on, cut to fit the longest name a folder takes.
    static QByteArray EntryName(const QByteArray& name, int attempt);

private:
    struct Bin {
        int files = -1; // the trash's files/ and info/, open
        int info = -1;
        QByteArray root; // where the trash's paths start; empty: absolute (home)
        QByteArray where; // the trash folder, for messages
        QString why; // why this volume has no trash (then files and info are -1)
    };
    const Bin& binFor(const QByteArray& nativePath, dev_t device);
    void openHomeBin();
    Bin openVolumeBin(const QByteArray& nativePath, dev_t device) const;
    static bool openTrashFolders(int trashFd, Bin* bin, dev_t device);

    bool m_homeOpened = false;
    Bin m_home;
    dev_t m_homeDevice = 0;
    std::map<dev_t, Bin> m_volumes;
};
