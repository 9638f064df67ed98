/*
 * Runs file commands on lists of paths and returns most outcomes as a VerbResult. RunOnPaths turns
 * the command text into an enum value and hands over to the clipboard, transfer, delete or dialog
 * code. File lists travel as QMimeData: writing puts several formats side by side, and reading
 * prefers the one that names cut or copy itself. Deleting asks first, then uses the trash or
 * removes entries through open folder descriptors. Long steps yield to the event loop, so a widget
 * may go away or another walk may start in between.
 */
#include "platform/shell/ShellVerbs.h"

#include "platform/files/FolderNames.h"
#include "platform/files/NativeName.h"
#include "platform/files/Trash.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/OperationProgress.h"
#include "platform/shell/PTxShFindDialog.h"
#include "platform/shell/PTxShPropertiesDialog.h"
#include "platform/shell/Transfer.h"
#include "platform/shell/VerbPaths.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <ftw.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace VerbPaths;

const char kGnomeFormat[] = "x-special/gnome-copied-files";
const char kKdeCutFormat[] = "application/x-kde-cutselection";

fs::path toFs(const QString& p)
{
    return fs::path(EncodeFileName(p).toStdString());
}

// nftw has no context argument; one walk runs at a time on our one thread
// (a walk started while another yields keeps the outer one's totals aside).
struct WalkTotals {
    qint64 bytes = 0;
    qint64 files = 0;
    qint64 folders = 0;
    // Null for a plain count, which then neither runs events nor can be cancelled.
    OperationProgress* progress = nullptr;
};
// Set by treeSize just before nftw, since walkEntry uses it without a null test, and put back
// right after.
WalkTotals* gWalk = nullptr;

int walkEntry(const char*, const struct stat* st, int type, struct FTW*)
{
    // A symbolic link counts as a file but adds no bytes. Entries that could not be examined
    // (FTW_NS) are not counted.
    if (type == FTW_F || type == FTW_SL || type == FTW_SLN) {
        ++gWalk->files;
        if (type == FTW_F)
            gWalk->bytes += qint64(st->st_size);
    } else if (type == FTW_D || type == FTW_DNR) {
        ++gWalk->folders;
    }
    if (gWalk->progress) {
        // Events handled inside yield() may start another walk that moves gWalk, so this walk's
        // own pointer is kept and put back.
        WalkTotals* mine = gWalk;
        const bool on = mine->progress->yield();
        gWalk = mine;
        if (!on)
            return 1; // cancelled: the walk stops
    }
    return 0;
}

qint64 treeSize(const QString& path, qint64* files, qint64* folders, OperationProgress* progress)
{
    // An item that cannot be examined returns 0 and leaves *files and *folders as they were, so
    // callers should initialise them. After a cancel the totals cover what was walked until then.
    struct stat st;
    const QByteArray native = EncodeFileName(path);
    if (::lstat(native.constData(), &st) != 0)
        return 0;
    WalkTotals totals;
    totals.progress = progress;
    if (!S_ISDIR(st.st_mode)) {
        totals.files = 1;
        // Only a regular file has a size that counts; a link, device or socket is one file of 0
        // bytes.
        totals.bytes = S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
    } else {
        // This call may itself come from an event handled during an outer walk, whose totals must
        // be current again when it goes on.
        WalkTotals* outer = gWalk;
        gWalk = &totals;
        ::nftw(native.constData(), walkEntry, 32, FTW_PHYS | FTW_MOUNT);
        gWalk = outer;
        // nftw reports the starting folder too, so a folder holding two subfolders counts 3 and
        // gives 2.
        --totals.folders; // the folder itself
    }
    if (files)
        *files = totals.files;
    if (folders)
        *folders = totals.folders;
    return totals.bytes;
}

// Removes an item for good, a folder with everything in it, by names
// relative to open folders so that no link is ever followed. Pending events
// run between items. 0, or the errno of the first step that failed
// (ECANCELED when the user stopped it).
int removeItemAt(int dirFd, const QByteArray& name, OperationProgress& progress)
{
    // Asked before each item, at every depth. What was removed before a cancel stays removed.
    if (!progress.yield())
        return ECANCELED;
    // Tried as a file first, which also removes a symbolic link itself rather than its target.
    if (::unlinkat(dirFd, name.constData(), 0) == 0)
        return 0;
    // Linux answers EISDIR for a folder and POSIX allows EPERM, so both may mean a folder; any
    // other error is final.
    if (errno != EISDIR && errno != EPERM)
        return errno;
    // O_NOFOLLOW and O_DIRECTORY make the open fail if the name is a link or no folder, so the
    // descent cannot leave the tree through a link.
    const int fd
        = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // ENOTDIR shows that the item is no folder, so the refused unlink is the real reason, as for
    // an immutable file, and EPERM is reported.
    if (fd < 0)
        return errno == ENOTDIR ? EPERM : errno;
    // The names first: removing while reading could skip some.
    QList<QByteArray> names;
    int err = FolderNamesAt(fd, &names);
    for (const QByteArray& n : std::as_const(names)) {
        if (err != 0)
            break;
        // Each level keeps its folder open while it descends, so the depth of the tree decides how
        // many descriptors are in use at once.
        err = removeItemAt(fd, n, progress);
    }
    ::close(fd);
    if (err != 0)
        return err;
    // AT_REMOVEDIR removes only an empty folder, so an entry added in the meantime makes this fail
    // instead of being lost.
    return ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int removeForGood(const QString& path, OperationProgress& progress)
{
    const QByteArray native = EncodeFileName(QDir::cleanPath(path));
    const qsizetype slash = native.lastIndexOf('/');
    // Refuses "/" itself, which has no name after its slash, and a relative path without any
    // slash. "/home/a/b" opens "/home/a" and removes "b" in it.
    if (slash < 0 || slash + 1 >= native.size())
        return EINVAL;
    const QByteArray folder = slash == 0 ? QByteArray("/") : native.left(slash);
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return errno;
    const int err = removeItemAt(dirFd, native.mid(slash + 1), progress);
    ::close(dirFd);
    return err;
}

// Why an item cannot leave its folder at all, to the trash or for good: the
// folder cannot be written (by this user, or on a read-only volume), or it
// is sticky and neither it nor the item is the user's. Empty when it can.
QString whyNotRemovable(const QString& path)
{
    const QByteArray native = EncodeFileName(QDir::cleanPath(path));
    const qsizetype slash = native.lastIndexOf('/');
    if (slash < 0)
        return {};
    const QByteArray folder = slash == 0 ? QByteArray("/") : native.left(slash);
    // Removing an entry changes the folder, not the item, so the folder's rights count. AT_EACCESS
    // tests the effective user, as the removal itself will.
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return errnoText();
    struct stat f { };
    struct stat item { };
    const uid_t me = ::geteuid();
    // In a sticky folder such as /tmp, write access is not enough: the user must own the folder or
    // the item. Root is exempt, and if either stat fails no reason is given and the removal itself
    // will tell.
    if (me != 0 && ::stat(folder.constData(), &f) == 0 && (f.st_mode & S_ISVTX)
        && ::lstat(native.constData(), &item) == 0 && f.st_uid != me && item.st_uid != me)
        return errnoText(EPERM);
    return {};
}

QString notDeletedText(const QStringList& failures)
{
    if (failures.size() == 1)
        return failures.first();
    return (QStringList { QStringLiteral("These %L1 items were not deleted:").arg(failures.size()) }
        + boundedLines(failures))
        .join(QLatin1Char('\n'));
}

} // namespace

qint64 ShellVerbs::TreeSize(const QString& path, qint64* files, qint64* folders)
{
    return treeSize(path, files, folders, nullptr);
}

QString ShellVerbs::CopyName(const QString& folder, const QString& name)
{
    // Returns the full path in folder, not the bare name, and creates nothing. "a.txt" splits into
    // "a" and ".txt"; only the last suffix counts, so "x.tar.gz" becomes "x.tar (copy).gz".
    const QFileInfo fi(name);
    // Keep the extension of files; folders and dot files take the suffix at the end.
    const bool hasExt = !fi.suffix().isEmpty() && !name.startsWith(QLatin1Char('.'))
        && !isRealDir(joinPath(folder, name));
    const QString base = hasExt ? name.left(name.size() - fi.suffix().size() - 1) : name;
    const QString ext = hasExt ? QLatin1Char('.') + fi.suffix() : QString();
    for (int n = 1;; ++n) {
        const QString candidate = base
            + (n == 1 ? QStringLiteral(" (copy)") : QStringLiteral(" (copy %1)").arg(n)) + ext;
        const QString p = joinPath(folder, candidate);
        if (!lexists(p))
            return p;
    }
}

QString ShellVerbs::NewFolderName(const QString& folder)
{
    // The first try has no number and the second is 2, so "New Folder (1)" does not occur. The
    // result is a full path that is not yet created.
    for (int n = 1;; ++n) {
        const QString p = joinPath(folder,
            n == 1 ? QStringLiteral("New Folder") : QStringLiteral("New Folder (%1)").arg(n));
        if (!lexists(p))
            return p;
    }
}

QMimeData* ShellVerbs::MimeForFiles(const QStringList& paths, bool cut)
{
    auto* data = new QMimeData; // handed to the clipboard or a drag, which own it
    QList<QUrl> urls;
    QStringList lines { cut ? QStringLiteral("cut") : QStringLiteral("copy") };
    QStringList shown;
    // URLs carry each name's own bytes, percent-encoded.
    for (const QString& p : paths) {
        const QByteArray url = FileUrlOf(p);
        urls << QUrl::fromEncoded(url);
        lines << QString::fromLatin1(url);
        shown << DisplayFileName(p);
    }
    data->setUrls(urls);
    data->setData(QLatin1String(kGnomeFormat), lines.join(QLatin1Char('\n')).toUtf8());
    // Set only for a cut; FilesFromMime takes a missing mark as a copy.
    if (cut)
        data->setData(QLatin1String(kKdeCutFormat), "1");
    data->setText(shown.join(QLatin1Char('\n')));
    return data;
}

void ShellVerbs::SetClipboardFiles(const QStringList& paths, bool cut)
{
    QGuiApplication::clipboard()->setMimeData(MimeForFiles(paths, cut));
}

QStringList ShellVerbs::FilesFromMime(const QMimeData* data, bool* cut)
{
    // Cleared before anything else, so the caller gets a defined value even for null data or data
    // without files.
    if (cut)
        *cut = false;
    QStringList out;
    if (!data)
        return out;
    // Read before the plain URLs because it carries the operation with the list. With a non-empty
    // first line its answer is final, even when no line yields a path; otherwise the URL list is
    // tried.
    if (data->hasFormat(QLatin1String(kGnomeFormat))) {
        const QList<QByteArray> lines = data->data(QLatin1String(kGnomeFormat)).split('\n');
        if (!lines.isEmpty() && !lines.first().trimmed().isEmpty()) {
            if (cut)
                *cut = lines.first().trimmed() == "cut";
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QString p = PathOfFileUrl(lines.at(i).trimmed());
                // cleanPath drops a trailing slash: from "/a/b/" QFileInfo::fileName() would be
                // empty, and LinkInto builds its target name from it.
                if (!p.isEmpty())
                    out << QDir::cleanPath(p);
            }
            return out;
        }
    }
    if (data->hasUrls()) {
        for (const QUrl& u : data->urls()) {
            const QString p = PathOfFileUrl(u.toEncoded());
            if (!p.isEmpty())
                out << QDir::cleanPath(p);
        }
        if (cut && data->hasFormat(QLatin1String(kKdeCutFormat)))
            *cut = data->data(QLatin1String(kKdeCutFormat)).startsWith('1');
    }
    return out;
}

QStringList ShellVerbs::ClipboardFiles(bool* cut)
{
    return FilesFromMime(QGuiApplication::clipboard()->mimeData(), cut);
}

bool ShellVerbs::ClipboardHasFiles()
{
    return !ClipboardFiles(nullptr).isEmpty();
}

VerbResult ShellVerbs::CopyOrMove(QWidget* parent, const QStringList& sources,
    const QString& destFolder, bool move, QStringList* created)
{
    Transfer t(parent, move);
    return t.run(sources, destFolder, created);
}

VerbResult ShellVerbs::LinkInto(
    QWidget*, const QStringList& sources, const QString& destFolder, QStringList* created)
{
    QString firstError;
    bool ok = true;
    for (const QString& s : sources) {
        QString dest = joinPath(destFolder, QFileInfo(s).fileName());
        if (lexists(dest))
            dest = ShellVerbs::CopyName(destFolder, QFileInfo(s).fileName());
        std::error_code ec;
        // The link stores the source path as given, so a relative source would be resolved from
        // destFolder and not from the current directory. The error_code overload reports a failure
        // without throwing.
        fs::create_symlink(toFs(s), toFs(dest), ec);
        if (ec) {
            // Only the first failure is told, but the loop goes on, so the other sources are still
            // linked and listed in *created.
            if (ok)
                firstError = QStringLiteral("%1 cannot be created.").arg(quoted(dest));
            ok = false;
        } else if (created) {
            *created << dest;
        }
    }
    return ok ? VerbResult::Done() : VerbResult::Failed(firstError);
}

VerbResult ShellVerbs::DeletePaths(
    QWidget* parent, const QStringList& asked, bool forGood, QStringList* deleted)
{
    if (asked.isEmpty())
        return VerbResult::Failed();
    // An item whose folder the user may not change can go neither to the
    // trash nor for good: it is named once, with why, and nothing is offered.
    QStringList failures;
    QStringList paths;
    for (const QString& p : asked) {
        // An item that no longer exists gets no reason here and is passed over in the loop below,
        // so it does not count as a failure.
        const QString why = lexists(p) ? whyNotRemovable(p) : QString();
        if (why.isEmpty())
            paths << p;
        else
            failures << QStringLiteral("%1 cannot be removed from the folder \"%2\": %3")
                            .arg(quoted(p), DisplayFileName(QFileInfo(p).path()), why);
    }
    if (paths.isEmpty())
        return VerbResult::Failed(notDeletedText(failures));
    const QString what = paths.size() == 1 ? quoted(paths.first())
                                           : QStringLiteral("these %L1 items").arg(paths.size());
    const QString title = forGood ? QStringLiteral("Delete") : QStringLiteral("Move to Trash");
    const QString question = forGood
        ? QStringLiteral("Are you sure you want to delete %1 for good?").arg(what)
        : QStringLiteral("Are you sure you want to move %1 to the trash?").arg(what);
    const auto b = Prompts::instance().messageBox(parent, QMessageBox::Question, title, question,
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (b != QMessageBox::Yes)
        return VerbResult::Cancelled();
    // The parent may be destroyed while the progress dialog runs events; the QPointer then turns
    // null, and later questions get no dangling parent.
    QPointer<QWidget> owner(parent);
    OperationProgress progress(parent, title,
        forGood ? QStringLiteral("Deleting...") : QStringLiteral("Moving to the trash..."), true);
    Trash trash;
    bool kept = false; // an item the user chose to keep
    bool purgeAll = false;
    bool cancelled = false;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& p = paths.at(i);
        // A stop between items leaves nothing half done, unlike a cancel inside removeForGood,
        // which is reported as a partial deletion.
        if (!progress.step(i, paths.size())) {
            cancelled = true;
            break;
        }
        if (!lexists(p))
            continue;
        bool gone = false;
        if (!forGood) {
            QString why;
            gone = trash.Put(p, &why);
            if (!gone) {
                // No trash for it (another volume without one, no rights):
                // deleting it for good is offered, with the reason.
                QMessageBox::StandardButton a = QMessageBox::YesToAll;
                // After one "Yes to All" the preset answer stands and no more questions come: if
                // the second and fourth items cannot go to the trash, only the second is asked
                // about.
                if (!purgeAll) {
                    a = Prompts::instance().messageBox(owner, QMessageBox::Warning, title,
                        QStringLiteral("%1 cannot be moved to the trash: %2.\n\nDelete it for "
                                       "good?")
                            .arg(quoted(p), why),
                        QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No
                            | QMessageBox::Cancel,
                        QMessageBox::No);
                }
                if (a == QMessageBox::YesToAll)
                    purgeAll = true;
                if (a == QMessageBox::Cancel) {
                    cancelled = true;
                    break;
                }
                // Tested against the two consenting answers, so anything else keeps the item and
                // moves on to the next one.
                if (a != QMessageBox::Yes && a != QMessageBox::YesToAll) {
                    kept = true;
                    continue;
                }
            }
        }
        // Reached when deleting for good was asked from the start, or when the trash refused the
        // item and the user agreed.
        if (!gone) {
            const int err = removeForGood(p, progress);
            if (err == ECANCELED) {
                failures << QStringLiteral("%1 was deleted only in part.").arg(quoted(p));
                cancelled = true;
                break;
            }
            // A failed item does not stop the loop; its reason is collected and the remaining
            // items are still tried.
            gone = err == 0;
            if (!gone)
                failures << QStringLiteral("%1 cannot be deleted: %2")
                                .arg(quoted(p), QString::fromLocal8Bit(strerror(err)));
        }
        if (gone && deleted)
            *deleted << p;
    }
    progress.finish();
    // Failures come before the cancel, so a partly deleted folder is told even when the user
    // stopped the run. *deleted is filled in either case.
    if (!failures.isEmpty())
        return VerbResult::Failed(notDeletedText(failures));
    if (cancelled)
        return VerbResult::Cancelled();
    // An item the user chose to keep: not all is done, and nothing is to be told.
    return kept ? VerbResult::Failed() : VerbResult::Done();
}

ShellVerb ShellVerbs::VerbNamed(const QString& text)
{
    static constexpr struct {
        const char* name;
        ShellVerb verb;
    } kNames[] = {
        { "open", ShellVerb::Open },
        { "cut", ShellVerb::Cut },
        { "copy", ShellVerb::Copy },
        { "paste", ShellVerb::Paste },
        { "delete", ShellVerb::Delete },
        { "deleteforgood", ShellVerb::DeleteForGood },
        { "delete permanently", ShellVerb::DeleteForGood },
        { "properties", ShellVerb::Properties },
        { "find", ShellVerb::Find },
        { "rename", ShellVerb::Rename },
    };
    // The text is lowered and then compared exactly, so names in the table must be lower case;
    // blanks inside a name count.
    const QString v = text.trimmed().toLower();
    for (const auto& n : kNames) {
        if (v == QLatin1String(n.name))
            return n.verb;
    }
    return ShellVerb::Unknown;
}

VerbResult ShellVerbs::RunOnPaths(QWidget* parent, const QString& verb, const QStringList& paths,
    const QString& folder, QStringList* done)
{
    // The meaning of *done depends on the verb: paste appends the created paths and the deletes
    // append the removed ones, while the others leave it alone.
    const ShellVerb v = VerbNamed(verb);
    switch (v) {
    case ShellVerb::Cut:
    case ShellVerb::Copy:
        if (paths.isEmpty())
            return VerbResult::Failed(QStringLiteral("Nothing is selected."));
        SetClipboardFiles(paths, v == ShellVerb::Cut);
        return VerbResult::Done();
    case ShellVerb::Paste: {
        // Pasting on one selected folder pastes into it.
        const QString target
            = paths.size() == 1 && isRealDir(paths.first()) ? paths.first() : folder;
        bool cut = false;
        const QStringList files = ClipboardFiles(&cut);
        if (target.isEmpty())
            return VerbResult::Failed(QStringLiteral("Nothing can be pasted here."));
        if (files.isEmpty())
            return VerbResult::Failed(QStringLiteral("The clipboard holds no files."));
        QStringList created;
        const VerbResult result = CopyOrMove(parent, files, target, cut, &created);
        // Handed over before the result is looked at, so a caller learns of files created ahead of
        // a failure or a cancel.
        if (done)
            *done << created;
        // After a failed or empty move the clipboard keeps its list, so the paste can be tried
        // again. A copy keeps it too and can be pasted repeatedly.
        if (result.ok() && cut && !created.isEmpty())
            QGuiApplication::clipboard()->clear(); // the cut files are gone from their place
        return result;
    }
    case ShellVerb::Delete:
        return DeletePaths(parent, paths, false, done);
    case ShellVerb::DeleteForGood:
        return DeletePaths(parent, paths, true, done);
    case ShellVerb::Properties: {
        // With nothing selected the listed folder itself is shown; the list has at least one
        // entry, so first() is valid.
        const QStringList what = paths.isEmpty() ? QStringList { folder } : paths;
        if (what.first().isEmpty())
            return VerbResult::Failed(QStringLiteral("There are no properties to show."));
        PTxShPropertiesDialog::showFor(parent, what);
        return VerbResult::Done();
    }
    case ShellVerb::Find: {
        const QString root = paths.size() == 1 && isRealDir(paths.first()) ? paths.first() : folder;
        PTxShFindDialog::showFor(parent, root.isEmpty() ? QStringLiteral("/") : root, {});
        return VerbResult::Done();
    }
    // VerbNamed knows these two names, but here they end in the same "not known" failure as an
    // unknown text, so a list has to handle them before calling.
    case ShellVerb::Open:
    case ShellVerb::Rename:
    case ShellVerb::Unknown:
        break;
    }
    return VerbResult::Failed(QStringLiteral("The command \"%1\" is not known.").arg(verb));
}

void ShellVerbs::Report(QWidget* parent, const QString& title, const VerbResult& result)
{
    // The text alone decides and ok() is not asked, so a result can be passed on without testing
    // it first.
    if (!result.error().isEmpty())
        Prompts::instance().messageBox(parent, QMessageBox::Warning, title, result.error());
}
