/*
 * Renames the entries of a shown folder by a text rule, after a question. A click passes the
 * folder checks and the confirmation, then either runs one pass or, for the last item, calls
 * itself once per rule with the answer already given. A pass opens the folder, takes its listing
 * whole, renames entry by entry and refreshes the list at the end. The confirmation flag is the
 * only state kept between calls, and each path out of the confirmation step clears it. Message
 * boxes run events, so the list is watched through a guarded pointer.
 */
#include "commands/FilenameFunctions.h"

#include "commands/FilenameRules.h"
#include "platform/files/MountRoot.h"
#include "platform/files/NativeName.h"
#include "platform/files/RenameNoReplace.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/PTxShList.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kTitle = QStringLiteral("Corvane");
// Indexes 0 to 5 are the values of FilenameRule and are cast to it directly; 6 is no rule but the
// run of several.
constexpr int kMostOfTheAboveIndex = 6;

struct Entry {
    QByteArray name;
    bool isFolder = false;
};

// The folder's entries as the file system returns them, taken whole before
// anything is renamed so that a renamed entry is not met twice.
bool ReadEntries(int dirFd, QList<Entry>* entries)
{
    // closedir closes the descriptor it was given. A duplicate is handed over so that dirFd stays
    // open for fstatat and for the caller's renames.
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    while (const dirent* d = ::readdir(dir)) {
        const QByteArray name(d->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st;
        // A link to a folder counts as a file, because the link itself is looked at; so does an
        // entry whose fstatat fails. Their names are then split at the last dot.
        const bool isFolder
            = ::fstatat(dirFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        entries->append({ name, isFolder });
    }
    ::closedir(dir);
    return true;
}

} // namespace

bool IsVolumeRoot(const QString& folder)
{
    return folder.isEmpty() || IsMountRoot(folder);
}

void FilenameFunctions::mnuToolsFilenameFunctionsi_Click(
    int index, PTxShList* list, QWidget* owner, const Renamed& renamed)
{
    if (!list || index < 0 || index > kMostOfTheAboveIndex)
        return;
    const QString folder = list->Folder() ? list->Folder()->PathName() : QString();
    if (IsVolumeRoot(folder) || !QFileInfo(folder).isDir()) {
        Prompts::instance().messageBox(owner, QMessageBox::Warning, kTitle,
            QStringLiteral("Action is not allowed in ROOT"), QMessageBox::Ok);
        // Cleared here too, so that a pass refused in the middle of item 6 does not leave its
        // consent to the next click.
        m_confirmed = false;
        return;
    }
    const QPointer<PTxShList> alive(list);
    const QString shown = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (!m_confirmed) {
        m_confirmed = Prompts::instance().messageBox(owner, QMessageBox::Question, kTitle,
                          QStringLiteral("Are you sure you want to modify the file names in %1?")
                              .arg(shown),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    }
    // A message box runs events: the list may be gone when it returns.
    if (!m_confirmed || !alive) {
        m_confirmed = false;
        return;
    }
    // Used up before the work starts: a later click must ask again.
    m_confirmed = false;

    if (index == kMostOfTheAboveIndex) {
        // Each pass reads the folder anew and so sees the names the last one made.
        // "my_song-live.mp3" becomes "my song-live.mp3", is left alone by the collapse, then
        // becomes "my song - live.mp3" and "My Song - Live.mp3".
        for (const FilenameRule rule : kMostOfTheAbove) {
            if (!alive)
                break;
            // The nested call clears the flag again, so it has to be set for each pass.
            m_confirmed = true;
            mnuToolsFilenameFunctionsi_Click(int(rule), alive, owner, renamed);
        }
        m_confirmed = false;
        return;
    }
    runPass(index, folder, list, owner, renamed);
}

void FilenameFunctions::runPass(
    int index, const QString& folder, PTxShList* list, QWidget* owner, const Renamed& renamed)
{
    // Renames go through this descriptor and stay in this folder even if its path comes to mean
    // another one while a message box is open.
    const int dirFd
        = ::open(EncodeFileName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    QList<Entry> entries;
    // A failed listing leaves entries empty: nothing is renamed and the list is not refreshed.
    const bool listed = ReadEntries(dirFd, &entries);
    const QString inFolder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const auto rule = FilenameRule(index);
    const QPointer<PTxShList> alive(list); // the message boxes run events
    for (const Entry& entry : entries) {
        // A name that is no valid text cannot go through the text rules and
        // come back as the same bytes: leave it.
        const QString oldName = DecodeFileName(entry.name);
        if (!IsPlainFileName(oldName))
            continue;
        const QString newName = RenamedFileName(rule, oldName, entry.isFolder);
        if (newName == oldName)
            continue;
        const int err = RenameNoReplaceAt(dirFd, entry.name, EncodeFileName(newName));
        if (err == 0) {
            if (renamed)
                renamed(inFolder + oldName, inFolder + newName);
            continue;
        }
        const QString why = err == EEXIST ? QStringLiteral("%1 already exists.").arg(newName)
                                          : QString::fromLocal8Bit(std::strerror(err));
        const auto answer = Prompts::instance().messageBox(owner, QMessageBox::Warning, kTitle,
            QStringLiteral("Cannot rename %1 to %2: %3").arg(oldName, newName, why),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
        // Leaves the loop instead of returning, so that the descriptor is closed and the renames
        // already made are shown.
        if (answer == QMessageBox::Cancel)
            break;
    }
    ::close(dirFd);
    if (listed && alive)
        alive->Refresh();
}
