// What the user does to files through the file list: opening an item, the
// verbs on the selection or the listed folder (delete, paste, rename, find
// ...), a new folder, and the context menu that offers them.
#include "platform/shell/PTxShList.h"

#include "platform/files/NativeName.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/OperationProgress.h"
#include "platform/shell/PTxShFindDialog.h"
#include "platform/shell/PTxShListModel.h"
#include "platform/shell/ShellVerbs.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QTreeView>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace {

// The URL carries the name's own bytes, so the program opens this very file.
bool openWithDesktop(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromEncoded(FileUrlOf(path)));
}

// The opener is shared by the whole process, so a replacement set through setFileOpener holds for
// each list, not for one. As a local static it is built on the first call, whenever that comes.
PTxShList::FileOpener& fileOpener()
{
    static PTxShList::FileOpener opener = openWithDesktop;
    return opener;
}

} // namespace

// An empty opener puts the desktop one back, so defaultAction has something to call: calling an
// empty std::function throws.
void PTxShList::setFileOpener(FileOpener opener)
{
    fileOpener() = opener ? std::move(opener) : FileOpener(openWithDesktop);
}

// Opens an entry without asking OnItemExecute: a virtual place by its number, a directory by
// navigating this list, anything else through the file opener. An id that is no longer in the
// model is ignored. The virtual test comes first, so such an entry goes by its number even if
// isDir is set as well.
void PTxShList::defaultAction(quint64 id)
{
    const ShellEntry* e = m_model->entryById(id);
    if (!e)
        return;
    if (e->virtualCsidl >= 0) {
        m_folder->setCSIDL(e->virtualCsidl);
        return;
    }
    if (e->isDir) {
        // Copied because e points at an entry of the model, and setPathName can replace the
        // listing while the path is still in use.
        const QString path = e->path;
        if (!m_folder->setPathName(path))
            Prompts::instance().messageBox(
                this, QMessageBox::Warning, QStringLiteral("Open"), m_folder->LastError());
        return;
    }
    const QString path = e->path;
    if (!fileOpener()(path))
        Prompts::instance().messageBox(this, QMessageBox::Warning, QStringLiteral("Open"),
            QStringLiteral("\"%1\" cannot be opened.")
                .arg(DisplayFileName(QFileInfo(path).fileName())));
}

// Enter and a double click come through here. The menu's Open and the "open" verb call
// defaultAction directly, so they do not raise OnItemExecute.
void PTxShList::executeItem(quint64 id)
{
    const ShellEntry* e = m_model->entryById(id);
    if (!e)
        return;
    // Folders open in the list itself; only files are offered to the handler,
    // which opens them its own way.
    if (e->isDir || e->virtualCsidl >= 0 || e->isVolume) {
        defaultAction(id);
        return;
    }
    QPointer<PTxShList> self(this);
    const quint64 gen = m_generation;
    bool handled = false;
    emit OnItemExecute(handled);
    // The handler may close the list, answer true, or navigate. If it navigated, m_generation has
    // moved on, say from 5 to 6, and the id belongs to the earlier listing, so nothing is opened.
    if (self && !handled && gen == m_generation)
        defaultAction(id);
}

// ---------------------------------------------------------------- commands

bool PTxShList::doCommandForPaths(const QString& verb, const QStringList& paths)
{
    const ShellVerb v = ShellVerbs::VerbNamed(verb);
    // Paste takes its target from the listed folder and Find can fall back to it, so these two go
    // on without paths. Other verbs stop here, before OnItemsCommand is raised.
    if (paths.isEmpty() && v != ShellVerb::Paste && v != ShellVerb::Find)
        return false;
    QPointer<PTxShList> self(this);
    emit OnItemsCommand(paths, verb);
    if (!self)
        return false;
    // The in-place editor holds one name, so with several paths the first is renamed and the
    // others are left alone. A path that is not in the list gives false.
    if (v == ShellVerb::Rename) {
        const PTxShListItem item = ItemByPath(paths.first());
        if (item.isNull())
            return false;
        editItem(item.id());
        return true;
    }
    if (v == ShellVerb::Open) {
        for (const QString& p : paths) {
            const PTxShListItem item = ItemByPath(p);
            if (!item.isNull()) {
                defaultAction(item.id());
                break; // opening a folder re-lists; one item is enough
            }
        }
        return true;
    }
    if (v == ShellVerb::Delete || v == ShellVerb::DeleteForGood) {
        LongWork work(this);
        if (!work.started())
            return false;
        QStringList deleted;
        const VerbResult result
            = ShellVerbs::DeletePaths(this, paths, v == ShellVerb::DeleteForGood, &deleted);
        if (!self)
            return false;
        // The rows go only from the listing the delete began in; another
        // listing that came meanwhile shows what is left by itself.
        const quint64 gen = m_generation;
        OperationProgress pace;
        // Paths become ids before any row leaves, because positions shift as rows go while an id
        // still names its item. The pace can let events run, so the list and its generation are
        // checked again on each pass.
        QList<quint64> gone;
        for (const QString& p : std::as_const(deleted)) {
            if (const PTxShListItem item = ItemByPath(p); !item.isNull())
                gone << item.id();
            pace.yield();
            if (!self)
                return false;
            if (gen != m_generation) {
                // The ids came from a listing that has been replaced. With none left, removed is
                // false and OnListingDone is not raised from here.
                gone.clear();
                break;
            }
        }
        const bool removed = !gone.isEmpty() && removeGoneItems(gone);
        if (!self)
            return false;
        // Given up before the signal and the report, so that a command or re-read started by a
        // handler is not refused as busy.
        work.release();
        if (removed) {
            // What the listing shows has changed: its count and sizes are read again.
            emit OnListingDone();
            if (!self)
                return result.ok();
        }
        ShellVerbs::Report(this, QStringLiteral("Delete"), result);
        return result.ok();
    }
    if (v == ShellVerb::Find) {
        // A single real folder is searched itself. With several paths, a file, or a link to a
        // folder, the search starts at the listed folder, or at "/" when that has no path. Two
        // folders selected in /home/a therefore search /home/a.
        const QString root = paths.size() == 1 && QFileInfo(paths.first()).isDir()
                && !QFileInfo(paths.first()).isSymLink()
            ? paths.first()
            : (m_folder->PathName().isEmpty() ? QStringLiteral("/") : m_folder->PathName());
        // The callback holds a QPointer because a hit may be chosen after the list is gone. The
        // navigation comes first, since the item can be revealed only in the listing of its own
        // folder.
        PTxShFindDialog::showFor(this, root, [self](const QString& found) {
            if (!self)
                return;
            const QString folder = QFileInfo(found).path();
            if (self->m_folder->setPathName(folder))
                self->revealWhenListed(found);
        });
        return true;
    }
    const bool paste = v == ShellVerb::Paste;
    // Optional because paste alone claims the long work here; the other verbs that get this far
    // run without it.
    std::optional<LongWork> work;
    if (paste && !work.emplace(this).started())
        return false;
    QStringList done;
    const VerbResult result
        = ShellVerbs::RunOnPaths(this, verb, paths, m_folder->PathName(), &done);
    if (!self)
        return false;
    // A re-read of the folder is long work as well, so the paste gives up its claim before
    // refreshDiff runs.
    work.reset();
    // Tests what was done, not the result: a paste that failed partway may still have put files
    // into the folder.
    if (paste && !done.isEmpty())
        refreshDiff(); // the new items show at once
    ShellVerbs::Report(this, verb, result);
    if (result.ok() && v == ShellVerb::Cut)
        m_details->viewport()->update();
    return result.ok();
}

// Entries without a path are left out, so a selection of such entries alone counts as empty. Paste
// then goes to the listed folder, and other verbs return false.
bool PTxShList::DoCommandForAllSelected(const QString& verb)
{
    QStringList paths;
    const QList<quint64> ids = idsInOrder(true);
    for (quint64 id : ids) {
        if (const ShellEntry* e = m_model->entryById(id); e && !e->path.isEmpty())
            paths << e->path;
    }
    if (paths.isEmpty() && ShellVerbs::VerbNamed(verb) == ShellVerb::Paste)
        return DoCommandForFolder(verb);
    if (paths.isEmpty())
        return false;
    return doCommandForPaths(verb, paths);
}

// Acts on the listed folder itself, not on its items. Of the branches here just Find goes through
// doCommandForPaths and its OnItemsCommand. It also works without a folder path, as its root falls
// back to "/"; the other verbs return false then.
bool PTxShList::DoCommandForFolder(const QString& verb)
{
    const ShellVerb v = ShellVerbs::VerbNamed(verb);
    const QString folder = m_folder->PathName();
    if (v == ShellVerb::Paste) {
        if (folder.isEmpty())
            return false;
        return pasteInto(folder);
    }
    if (v == ShellVerb::Find)
        return doCommandForPaths(verb, {});
    if (folder.isEmpty())
        return false;
    if (v == ShellVerb::Delete || v == ShellVerb::DeleteForGood) {
        LongWork work(this);
        if (!work.started())
            return false;
        QPointer<PTxShList> self(this);
        const VerbResult result
            = ShellVerbs::DeletePaths(this, { folder }, v == ShellVerb::DeleteForGood);
        if (!self)
            return false;
        // Refresh reads the folder again, which is long work too, so the claim goes first.
        work.release();
        if (result.ok())
            Refresh(); // shows the nearest folder left
        else
            ShellVerbs::Report(this, QStringLiteral("Delete"), result);
        return result.ok();
    }
    // The folder is the item here, so its parent is passed as the folder the verb works in: for
    // /a/b that is /a.
    const VerbResult result
        = ShellVerbs::RunOnPaths(this, verb, { folder }, QFileInfo(folder).path());
    ShellVerbs::Report(this, verb, result);
    return result.ok();
}

// Serves paste on the listed folder, from Ctrl+V and the background menu. The target is a
// parameter fixed before events run, so a navigation during the paste does not redirect it.
bool PTxShList::pasteInto(const QString& folder)
{
    LongWork work(this);
    if (!work.started())
        return false;
    QPointer<PTxShList> self(this);
    QStringList done;
    const VerbResult result
        = ShellVerbs::RunOnPaths(this, QStringLiteral("paste"), {}, folder, &done);
    if (!self)
        return false;
    work.release();
    if (!done.isEmpty())
        refreshDiff();
    ShellVerbs::Report(this, QStringLiteral("Paste"), result);
    return result.ok();
}

// Goes through the verb by name, so a delete from the keyboard raises OnItemsCommand just as one
// from the menu does.
void PTxShList::deleteSelection(bool forGood)
{
    DoCommandForAllSelected(forGood ? QStringLiteral("deleteforgood") : QStringLiteral("delete"));
}

PTxShListItem PTxShList::CreateNewFolder(bool rename)
{
    const QString folder = m_folder->PathName();
    if (folder.isEmpty() || m_model->mode() != PTxShListModel::FolderMode)
        return PTxShListItem();
    const QString path = ShellVerbs::NewFolderName(folder);
    // By the folder's own bytes: Qt's mkdir would make it in the U+FFFD twin.
    if (::mkdir(EncodeFileName(path).constData(), 0777) != 0) {
        Prompts::instance().messageBox(this, QMessageBox::Warning, QStringLiteral("New Folder"),
            QStringLiteral("The folder cannot be created in \"%1\": %2")
                .arg(DisplayFileName(folder), QString::fromLocal8Bit(std::strerror(errno))));
        return PTxShListItem();
    }
    // The row is added at once, not left to the folder watcher, so its id is there for the signal,
    // the rename and the caller.
    const quint64 id = m_model->addEntry(PTxShListModel::statEntry(path));
    const PTxShListItem item(this, id);
    QPointer<PTxShList> self(this);
    emit OnItemAdded(item);
    if (!self)
        return PTxShListItem();
    if (rename && !item.isNull()) {
        // The position is asked for after the signal, because a handler may have sorted or changed
        // the rows. The new row becomes the sole selection before its editor opens.
        m_details->selectionModel()->setCurrentIndex(m_model->index(item.Position(), 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        editItem(id);
    }
    return item;
}

// The actions work on the selection, not on the item under the pointer. The two agree because
// eventFilter, on the press of the right button, selects an item that was not selected yet. exec
// returns once the menu has closed.
void PTxShList::showItemMenu(const QPoint& globalPos, bool onItem)
{
    QPointer<PTxShList> self(this);
    QMenu menu(this);
    if (onItem) {
        menu.addAction(QStringLiteral("&Open"), this, [this] {
            if (const PTxShListItem s = Selected())
                defaultAction(s.id());
        });
        menu.addSeparator();
        menu.addAction(QStringLiteral("Cu&t"), this,
            [this] { DoCommandForAllSelected(QStringLiteral("cut")); });
        menu.addAction(QStringLiteral("&Copy"), this,
            [this] { DoCommandForAllSelected(QStringLiteral("copy")); });
        const PTxShListItem s = Selected();
        if (s.IsFolder() && ShellVerbs::ClipboardHasFiles())
            menu.addAction(QStringLiteral("&Paste"), this,
                [this] { DoCommandForAllSelected(QStringLiteral("paste")); });
        menu.addSeparator();
        menu.addAction(QStringLiteral("&Delete"), this,
            [this] { DoCommandForAllSelected(QStringLiteral("delete")); });
        menu.addAction(QStringLiteral("Rena&me"), this,
            [this] { DoCommandForAllSelected(QStringLiteral("rename")); });
        menu.addSeparator();
        menu.addAction(QStringLiteral("P&roperties"), this,
            [this] { DoCommandForAllSelected(QStringLiteral("properties")); });
    } else {
        menu.addAction(QStringLiteral("&Refresh"), this, &PTxShList::Refresh);
        QAction* paste = menu.addAction(QStringLiteral("&Paste"), this,
            [this] { DoCommandForFolder(QStringLiteral("paste")); });
        // Without a path there is nowhere to put files, so Paste and New Folder are greyed out
        // while Refresh stays usable.
        paste->setEnabled(!m_folder->PathName().isEmpty() && ShellVerbs::ClipboardHasFiles());
        QAction* mk = menu.addAction(
            QStringLiteral("New &Folder"), this, [this] { CreateNewFolder(true); });
        mk->setEnabled(!m_folder->PathName().isEmpty());
        menu.addSeparator();
        menu.addAction(QStringLiteral("P&roperties"), this,
            [this] { DoCommandForFolder(QStringLiteral("properties")); });
    }
    menu.exec(globalPos);
}
