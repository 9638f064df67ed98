/*
 * Compares the files of one panel with the items of the same name in the other panel and changes
 * the selection in the active one. ComparePanels checks that the two sides can be compared, runs
 * CompareLists and reports the result in the caption. CompareLists first maps the other list's
 * names to paths, then walks the active list and decides by existence alone or by the CRC of both
 * files. Events are handled while files are read, so either list may vanish during a run; the code
 * checks for that before it touches the active list again.
 */
#include "commands/ComparePanels.h"

#include "commands/CrcFileCompare.h"
#include "platform/files/NativeFile.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/PTxShItemSearch.h"
#include "platform/shell/PTxShList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>

namespace {

const QString kTitle = QStringLiteral("Corvane");

// The real name of an item: what the file system holds, not a shown text.
QString ItemName(const PTxShListItem& item)
{
    // Items without a path fall back to their shown name.
    const QString path = item.PathName();
    return path.isEmpty() ? item.Name() : QFileInfo(path).fileName();
}

// Name (case-folded) to path of the first item of that name; the other
// list's order decides which of two names that differ only in case counts.
QHash<QString, QString> Counterparts(PTxShList* other)
{
    QHash<QString, QString> byName;
    const auto search = other->StartSearch();
    search->setSelectedOnly(false);
    search->setKind(PTxShItemSearch::kKindAll);
    for (PTxShListItem item = search->Next(); !item.isNull(); item = search->Next()) {
        // "Readme.TXT" and "README.txt" share the key "readme.txt"; the one listed first keeps it.
        const QString key = ItemName(item).toCaseFolded();
        if (!byName.contains(key))
            byName.insert(key, item.PathName());
    }
    return byName;
}

void Message(CompareHost& host, const QString& text)
{
    Prompts::instance().messageBox(
        host.messageOwner(), QMessageBox::Information, kTitle, text, QMessageBox::Ok);
}

} // namespace

CompareOutcome CompareLists(PTxShList* activeList, PTxShList* otherList,
    const CompareSwitches& switches, QString* crcError, qint64 breathEveryMs)
{
    CompareOutcome outcome;
    // Guarded pointers turn null when a list is destroyed during event handling, which a plain
    // pointer would not show.
    const QPointer<PTxShList> active(activeList);
    const QPointer<PTxShList> other(otherList);
    const QHash<QString, QString> counterparts = Counterparts(other);

    std::unique_ptr<CrcFileReader> reader;
    QElapsedTimer sinceBreath;
    sinceBreath.start();
    // The window works between blocks; the lists may go away meanwhile.
    const auto keepGoing = [&] {
        // Events come first and the null test after, so a list closed by those very events is
        // noticed at once. The clock restarts after the events, so the time they took does not
        // count towards the next pause.
        if (sinceBreath.elapsed() >= breathEveryMs) {
            QCoreApplication::processEvents();
            sinceBreath.restart();
        }
        return !active.isNull() && !other.isNull();
    };

    // Selected states are read once and set at the end in one change: item
    // by item, a list of thousands pays for each one with the whole selection.
    QSet<quint64> selectedBefore;
    {
        const auto selected = active->StartSearch();
        selected->setSelectedOnly(true);
        for (PTxShListItem item = selected->Next(); !item.isNull(); item = selected->Next())
            selectedBefore.insert(item.id());
    }
    QList<PTxShListItem> toChange;
    const auto apply = [&] {
        if (active)
            active->SetItemsSelected(toChange, switches.select);
        outcome.changed = int(toChange.size());
        return outcome;
    };

    const auto search = active->StartSearch();
    search->setSelectedOnly(false);
    search->setKind(PTxShItemSearch::kKindAll);
    for (PTxShListItem item = search->Next(); !item.isNull(); item = search->Next()) {
        const QString path = item.PathName();
        const FileStatus info = StatFile(path);
        // Only existing files of the active list take part; folders and items without a path keep
        // their state.
        if (path.isEmpty() || !info.exists || info.isDir)
            continue;
        const auto found = counterparts.constFind(ItemName(item).toCaseFolded());
        // A file with no counterpart matters only when looking for missing ones; a CRC compare
        // leaves it alone.
        if (found == counterparts.constEnd()) {
            if (switches.byExistence && !switches.matchOrExist)
                toChange << item;
            continue;
        }
        // An item already in the wanted state is skipped before any file is read, which saves the
        // CRC work for it.
        if (selectedBefore.contains(item.id()) == switches.select)
            continue;
        if (switches.byExistence) {
            if (switches.matchOrExist)
                toChange << item;
            continue;
        }
        // The CRC library is loaded at the first pair that needs it, so a compare by existence
        // works without it. If loading fails, nothing has been collected yet, because only
        // existence checks add items before this point.
        if (!reader) {
            const Crc32Function crc = CrcLibraryFunction(crcError);
            if (!crc)
                return outcome;
            reader = std::make_unique<CrcFileReader>(crc);
        }
        const CrcPairResult result = reader->compare(path, found.value(), keepGoing);
        // The second test catches a list that went away although the pair was finished; the walk
        // must not continue then. What was collected so far is still applied if the active list
        // exists.
        if (result == CrcPairResult::Stopped || !keepGoing()) {
            outcome.stopped = true;
            return apply();
        }
        // With matchOrExist set, equal pairs are taken; without it, differing ones. Unreadable
        // pairs are only counted, as neither answer is known.
        if (result == CrcPairResult::Unreadable)
            ++outcome.unreadable;
        else if ((result == CrcPairResult::Equal) == switches.matchOrExist)
            toChange << item;
    }
    return apply();
}

QString CompareCaption(const CompareOutcome& outcome)
{
    if (outcome.unreadable == 0)
        return QStringLiteral("Finished");
    return outcome.unreadable == 1
        ? QStringLiteral("Finished (1 pair could not be read)")
        : QStringLiteral("Finished (%1 pairs could not be read)").arg(outcome.unreadable);
}

void ComparePanels(CompareHost& host, const CompareSwitches& switches)
{
    // A second compare while one reads files would walk the same lists.
    static bool running = false;
    if (running) {
        Prompts::instance().beep();
        return;
    }
    // The sides are 0 and 1, so 1 - side is the opposite one.
    const int side = host.activeSide();
    if (side != 0 && side != 1)
        return;
    if (host.panelsMaximized()) {
        Message(host, QStringLiteral("Please Tile Panels."));
        host.setCaption(QStringLiteral("Finished"));
        return;
    }
    PTxShList* active = host.sideList(side);
    PTxShList* other = host.sideList(1 - side);
    if (host.sideIsFtp(side) || host.sideIsFtp(1 - side)) {
        Message(host,
            QStringLiteral("Compare works on two file panels; an FTP panel cannot be compared."));
        return;
    }
    if (!active || !other) {
        Message(host, QStringLiteral("There is no panel on the other side to compare with."));
        return;
    }
    // CompareLists handles events, so the same command can arrive again before it returns; the
    // flag makes that call beep and leave.
    running = true;
    QString crcError;
    const CompareOutcome outcome = CompareLists(active, other, switches, &crcError);
    running = false;
    if (!crcError.isEmpty())
        Message(host, QStringLiteral("The CRC library could not be loaded: %1").arg(crcError));
    host.setCaption(CompareCaption(outcome));
}
