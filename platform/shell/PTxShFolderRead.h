#pragma once
// Reads the entries of one folder for the file list, a slice at a time: a
// folder of a million files is read between other events, never in one call.
// Each entry comes with its name decoded, folded for sorting and joined to
// the folder; folder or file from its directory entry, a stat only where
// that does not tell (links, unknown kinds). The folder is opened at once, so
// a folder that cannot be read is refused before anything is shown.

#include "platform/shell/PTxShListModel.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QString>
#include <deque>
#include <dirent.h>
#include <memory>
#include <sys/types.h>
#include <time.h>

class PTxShFolderRead {
public:
    // Null with an error text when the folder cannot be read.
    static std::unique_ptr<PTxShFolderRead> open(const QString& path, bool desktop, QString* error);
    ~PTxShFolderRead();
    PTxShFolderRead(const PTxShFolderRead&) = delete;
    PTxShFolderRead& operator=(const PTxShFolderRead&) = delete;

    QString folder() const { return m_folder; }
    bool desktop() const { return m_desktop; }
    bool atEnd() const { return m_dir == nullptr; }
    // The folder as it was opened, to tell later whether names may have
    // come or gone since: a watch that starts after the read began asks
    // this for what the read may have passed already.
    struct Stamp {
        struct timespec changed = {};
        off_t size = -1;
        bool lately = true; // within a tick of the file clock: cannot tell
    };
    Stamp stamp() const { return m_stamp; }
    static bool changedSince(const QString& folder, const Stamp& stamp);
    // Entries whose paths are here come in checked (a re-read keeps check marks).
    void keepChecked(QSet<QString> paths) { m_checked = std::move(paths); }

    // Appends up to `most` entries (any number when negative) to `out`,
    // stopping early once the deadline has passed; true once the folder has
    // no more. The desktop's own items come first.
    bool read(std::deque<ShellEntry>* out, qsizetype most, const QDeadlineTimer& deadline);

    // An entry by its path alone, statted; its path is empty when it is gone.
    static ShellEntry statEntry(const QString& path);
    // What a stat of the entry named in the folder of `dirFd` reads (its
    // target's for a link, which stays a link); false when it is gone.
    static bool statAt(int dirFd, const char* nativeName, ShellEntryStat* out);
    // Folder or file from a directory entry where its kind tells; links and
    // unknown kinds are statted now. False when the entry is gone.
    static bool fillFromDirent(int dirFd, const dirent* de, ShellEntry* e);
    // The name, its folded form, its path below `prefix` (which ends in "/")
    // and whether it is hidden, from the name's own bytes.
    static void nameEntry(ShellEntry* e, const char* nativeName, const QString& prefix);

private:
    PTxShFolderRead() = default;

    DIR* m_dir = nullptr;
    QString m_folder;
    QString m_prefix;
    bool m_desktop = false;
    bool m_desktopItemsDone = false;
    QSet<QString> m_checked;
    Stamp m_stamp;
};
