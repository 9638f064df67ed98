#pragma once
// Which holder has which file of a folder: one byte per file, at the file's
// inode number, of one lock file in that folder. The locks belong to the open
// lock file (open-file-description locks), not to the process: two holders
// in one process are told apart, and the kernel drops every lock of a holder
// with its descriptor, so a killed process holds nothing.

#include <QByteArray>
#include <QtGlobal>

class InodeLocks {
public:
    InodeLocks() = default;
    ~InodeLocks();
    InodeLocks(const InodeLocks&) = delete;
    InodeLocks& operator=(const InodeLocks&) = delete;

    // Opens the lock file `name` in the folder open as dirFd, made 0600 where
    // it is missing. It must be a regular file of the user's with no other
    // name, never a link. 0, or the errno.
    int open(int dirFd, const QByteArray& name);
    bool isOpen() const { return m_fd >= 0; }
    // False once the lock file has lost its name (its folder was deleted):
    // a holder that opens the new one cannot see these locks.
    bool isNamed() const;
    // Takes the byte of the file with that inode: 0, EAGAIN when another
    // holder has it, or the errno (ENOLCK, EINVAL where the file system keeps
    // no such locks). A byte this holder has already is taken again.
    int hold(quint64 inode);
    void release(quint64 inode);
    // Gives every byte up.
    void close();

private:
    int m_fd = -1;
};
