#pragma once
// A file being written into a folder that shows there under its name only
// once it is whole, and that a kill in the middle never leaves behind. It is
// made nameless (O_TMPFILE) in the target folder and linked in at the end.
// Where the file system refuses nameless files it is a hidden named part
// file (".corvane-part-" and a random tail), locked for as long as it is
// written; RemoveStalePartFiles takes away such files that no live copy holds.

#include <QByteArray>

#include <sys/types.h>

class PartFile {
public:
    PartFile() = default;
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // A new part file in the open folder dirFd (which stays the caller's and
    // must outlive this), readable and writable by its owner alone until the
    // caller gives it its mode. Without nameless it is a named part file
    // (the way where the file system refuses nameless ones). 0 or errno.
    int open(int dirFd, bool nameless = true);
    int fd() const { return m_fd; }
    // Whether it has a name of its own while written (the file system took
    // no nameless file).
    bool named() const { return !m_name.isEmpty(); }
    // Gives it the name in its folder: never over another item (EEXIST when
    // the name is taken), or with replace over what is there. 0 or errno; on
    // failure the part file stays open, to be given another chance or dropped.
    int commit(const QByteArray& name, bool replace);
    // Closes it and takes away whatever of it has a name.
    void drop();

    // The prefix every named part file of ours has.
    static constexpr const char* kPrefix = ".corvane-part-";
    // The name a link is made under before it is renamed over an item of
    // the same name: one per process, as a process makes one at a time.
    static QByteArray linkName();

private:
    int openNamed();
    int linkNameless(const QByteArray& name);

    int m_dirFd = -1;
    int m_fd = -1;
    QByteArray m_name; // named part files only
};

// Removes from the open folder every named part file of ours (our prefix,
// a regular file the caller owns) that no live copy holds locked and that
// is older than minAgeSeconds (its maker locks it just after making it),
// and every link of ours under linkName()'s form older than that (a link
// lives there for a moment only, and only the link goes, never what it
// leads to). How many went.
int RemoveStalePartFiles(int dirFd, int minAgeSeconds = 10);
