// The file list's events: the selection raised to its handlers, the keys it
// handles itself, the mouse on its views, and drag and drop.
#include "platform/shell/PTxShList.h"

#include "platform/files/NativeName.h"
#include "platform/shell/PTxShListModel.h"
#include "platform/shell/ShellFormat.h"
#include "platform/shell/ShellVerbs.h"
#include "platform/shell/Twips.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMetaMethod>
#include <QMimeData>
#include <QTreeView>

#include <algorithm>
#include <sys/stat.h>

namespace {

// More changed items than this in one selection change raise one event for the
// current item only: handlers walk the whole list per event.
constexpr int kSelectionEventLimit = 64;

// Lets eventFilter tell typing in a rename from keys meant for the list. Hidden children do not
// count, so a widget kept in the viewport but not shown leaves the keys working.
bool editorOpen(const QAbstractItemView* view)
{
    // The view's item editors are the visible direct children of its viewport.
    const auto children = view->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return std::any_of(
        children.begin(), children.end(), [](const QWidget* w) { return w->isVisible(); });
}

} // namespace

// Gathers the rows whose state changed either way, then raises one event per row up to the limit.
// With 64 changed rows there are 64 events; with 65 or more, as after Ctrl+A in a large folder,
// there is a single one.
void PTxShList::onSelectionModelChanged(
    const QItemSelection& selected, const QItemSelection& deselected)
{
    QList<int> rows;
    for (const QItemSelection* s : { &selected, &deselected }) {
        for (const QItemSelectionRange& r : *s) {
            for (int row = r.top(); row <= r.bottom(); ++row) {
                // Ranges can name a row more than once, for instance by column, and each row
                // should raise one event.
                if (!rows.contains(row))
                    rows << row;
                // Leaves the innermost loop only. A later range adds one more row at most before
                // it stops too, and the size stays above the limit, so the test below still holds.
                if (rows.size() > kSelectionEventLimit)
                    break;
            }
        }
    }
    QPointer<PTxShList> self(this);
    if (rows.size() > kSelectionEventLimit) {
        // The single event carries the current item, or a selected one when nothing is current.
        // When the selection was cleared it may carry a null item.
        PTxShListItem item = CurrentItem();
        if (item.isNull())
            item = Selected();
        emit OnSelectionChanged(item);
        return;
    }
    for (int row : std::as_const(rows)) {
        // Looked up just before its event, since the handler of an earlier one may have changed
        // the rows. A position that has gone is skipped.
        const PTxShListItem item = itemAt(row);
        if (item.isNull())
            continue;
        emit OnSelectionChanged(item);
        if (!self)
            return;
    }
}

// Returns true when the key was one of the list's own, even if there was nothing to act on, so the
// view does not see it. Modifiers must match exactly: Ctrl+Shift+C has shift 3, equal to neither
// CtrlMask (2) nor ShiftMask (1), and goes on to the view.
bool PTxShList::handleDefaultKey(int vk, int shift)
{
    const bool none = shift == 0, ctrl = shift == CtrlMask, shiftOnly = shift == ShiftMask;
    if (vk == Vk::Delete && none) {
        deleteSelection(false);
    } else if (vk == Vk::Delete && shiftOnly) {
        deleteSelection(true);
    } else if (vk == Vk::F5 && none) {
        Refresh();
    } else if (vk == Vk::Back && none) {
        UpOneLevel(1);
    } else if (vk == Vk::Enter && (none || shift == AltMask)) {
        // Alt+Enter shows properties of the whole selection, while plain Enter below opens one
        // item.
        if (shift == AltMask) {
            DoCommandForAllSelected(QStringLiteral("properties"));
            return true;
        }
        if (const PTxShListItem target = Selected())
            executeItem(target.id());
    } else if (vk == Vk::F2 && none) {
        if (const PTxShListItem s = Selected())
            editItem(s.id());
    } else if ((vk == Vk::C && ctrl) || (vk == Vk::Insert && ctrl)) {
        DoCommandForAllSelected(QStringLiteral("copy"));
    } else if (vk == Vk::X && ctrl) {
        DoCommandForAllSelected(QStringLiteral("cut"));
    } else if ((vk == Vk::V && ctrl) || (vk == Vk::Insert && shiftOnly)) {
        // The keys paste into the listed folder even when a folder item is selected; the item
        // menu's Paste goes through the selection instead.
        DoCommandForFolder(QStringLiteral("paste"));
    } else if (vk == Vk::A && ctrl) {
        static_cast<QAbstractItemView*>(ViewWidget())->selectAll();
    } else {
        return false;
    }
    return true;
}

void PTxShList::startDrag()
{
    QStringList paths;
    for (quint64 id : idsInOrder(true)) {
        if (const ShellEntry* e = m_model->entryById(id); e && !e->path.isEmpty())
            paths << e->path;
    }
    if (paths.isEmpty())
        return;
    QPointer<PTxShList> self(this);
    QMimeData* data = ShellVerbs::MimeForFiles(paths, false);
    emit OnBeginDrag(data);
    if (!self) {
        // Until setMimeData hands the data to the QDrag it belongs to this method, so it has to be
        // deleted here when a handler closed the list.
        delete data;
        return;
    }
    auto* drag = new QDrag(this); // owned by the list; dropped once the drag is over
    drag->setMimeData(data);
    // Blocks until the drop or its cancelling, with events running meanwhile, so the list may be
    // gone afterwards. In that case the drag went with it as its child, and must not be touched.
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
    if (self) {
        drag->deleteLater();
        // The target may have moved the files away, so the listing is compared with the disk
        // again.
        scheduleWatchRefresh();
    }
}

// Reduces a set of allowed effects to one, or to 0 for a refusal. With copy, move and link allowed
// (7) and no keys, files on the folder's own device give EffectMove (2), and files from another
// device give EffectCopy (1).
int PTxShList::ChooseEffect(int allowed, int shift, const QStringList& files, const QString& folder)
{
    // A key asks for one effect and gets that or nothing: Shift with copy and link allowed (5)
    // gives 5 & 2 = 0, so the drop is refused, not turned into a copy.
    auto pick = [allowed](int want) { return (allowed & want) ? want : 0; };
    if (allowed == 0)
        return 0;
    // With one effect allowed there is nothing to choose, so the keys are not looked at. This also
    // keeps the choice of a handler that has set a single effect.
    if (allowed == PTxShList::EffectCopy || allowed == PTxShList::EffectMove
        || allowed == PTxShList::EffectLink)
        return allowed;
    // Both bits, ShiftMask and CtrlMask, must be set. This is tested before the single keys, which
    // would otherwise match first.
    if ((shift & 3) == 3)
        return pick(PTxShList::EffectLink);
    if (shift & PTxShList::CtrlMask)
        return pick(PTxShList::EffectCopy);
    if (shift & PTxShList::ShiftMask)
        return pick(PTxShList::EffectMove);
    bool same = !files.isEmpty();
    struct stat target;
    // stat follows a link to the folder, as the files will land in its target. The files below use
    // lstat, because a dropped link is itself what moves, wherever it points.
    if (::stat(EncodeFileName(folder).constData(), &target) != 0)
        same = false;
    for (const QString& f : files) {
        struct stat st;
        // same is tested first, so target is not read when its stat failed. One file on another
        // device, or one that cannot be read, settles it for the whole drop.
        if (!same || ::lstat(EncodeFileName(f).constData(), &st) != 0
            || st.st_dev != target.st_dev) {
            same = false;
            break;
        }
    }
    if (same && (allowed & PTxShList::EffectMove))
        return PTxShList::EffectMove;
    if (allowed & PTxShList::EffectCopy)
        return PTxShList::EffectCopy;
    return (allowed & PTxShList::EffectMove) ? PTxShList::EffectMove : PTxShList::EffectLink;
}

// Returns false without a message when there is nothing to drop, no folder or no effect. If
// several bits are set, copy goes before move, so the sources stay.
bool PTxShList::performDrop(
    QWidget* parent, const QMimeData* data, int effect, const QString& folder)
{
    const QStringList files = ShellVerbs::FilesFromMime(data, nullptr);
    if (files.isEmpty() || folder.isEmpty() || effect == EffectNone)
        return false;
    VerbResult result = VerbResult::Failed();
    if (effect & EffectCopy)
        result = ShellVerbs::CopyOrMove(parent, files, folder, false);
    else if (effect & EffectMove)
        result = ShellVerbs::CopyOrMove(parent, files, folder, true);
    else
        result = ShellVerbs::LinkInto(parent, files, folder);
    ShellVerbs::Report(parent, QStringLiteral("Drop"), result);
    return result.ok();
}

// The answer says whether the event was a drag event, not whether it was accepted. A refused one
// also gives true, which keeps the view's own drag handling from taking it up.
bool PTxShList::routeDragEvent(
    QEvent* event, bool takesDrops, const std::function<void(QEvent*)>& handle)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    if (takesDrops)
        handle(event);
    else
        event->ignore();
    return true;
}

void PTxShList::handleDragEvent(QEvent* event)
{
    auto* view = static_cast<QAbstractItemView*>(ViewWidget());
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96.0;
    QPointer<PTxShList> self(this);
    // Handled before the cast below, because QDragLeaveEvent is not a QDropEvent and has no
    // position or data.
    if (event->type() == QEvent::DragLeave) {
        int effect = EffectNone;
        m_dropItem = PTxShListItem();
        emit OnOleDragOver(nullptr, effect, 0, 0, 0, 0, DragLeave);
        return;
    }
    auto* de = static_cast<QDropEvent*>(event);
    const QPoint pos = de->position().toPoint();
    const QModelIndex at = view->indexAt(pos);
    const ShellEntry* target = at.isValid() ? m_model->entryAt(at.row()) : nullptr;
    // Set before the signals go out, so a handler can ask DropItem() for the folder under the
    // pointer. Over a file, the background or an entry without a path it is null, and the listed
    // folder becomes the target.
    m_dropItem = target && target->isDir && !target->path.isEmpty()
        ? PTxShListItem(this, target->id)
        : PTxShListItem();
    const QString folder = m_dropItem.isNull() ? m_folder->PathName() : m_dropItem.PathName();
    const int button = ShellFormat::MouseButton(de->buttons());
    const int shift = ShellFormat::ShiftState(de->modifiers());
    // Views report positions in their viewport, while the signals give them from the corner of the
    // list, in twips.
    const QPoint inList = view->viewport()->mapTo(this, pos);
    const float x = float(PixelsToTwipsExact(inList.x(), dpi));
    const float y = float(PixelsToTwipsExact(inList.y(), dpi));
    const QMimeData* data = de->mimeData();
    const QStringList files = ShellVerbs::FilesFromMime(data, nullptr);
    int effect = ShellFormat::DropEffects(de->possibleActions());
    // A handler sees no allowed effect when there are no files or no folder to put them in, and if
    // it leaves that as it is the drop is ignored.
    if (files.isEmpty() || folder.isEmpty())
        effect = EffectNone;
    if (event->type() == QEvent::Drop) {
        emit OnOleDragDrop(data, effect, button, shift, x, y);
        if (!self)
            return;
        // Run on what the handler left in effect: 0 refuses the drop, a single effect stands, and
        // a wider set is narrowed by the keys and devices.
        effect = ChooseEffect(effect, shift, files, folder);
        m_dropItem = PTxShListItem();
        if (effect == EffectNone) {
            de->ignore();
            return;
        }
        // Set before accept so that the source learns the effect chosen here, not the one it
        // proposed. The event is finished with before performDrop, which can let other events run.
        de->setDropAction(ShellFormat::DropAction(effect));
        de->accept();
        if (performDrop(this, data, effect, folder) && self)
            refreshDiff();
        return;
    }
    emit OnOleDragOver(data, effect, button, shift, x, y,
        event->type() == QEvent::DragEnter ? DragEnter : DragOverState);
    if (!self)
        return;
    effect = ChooseEffect(effect, shift, files, folder);
    if (effect == EffectNone) {
        de->ignore();
        return;
    }
    de->setDropAction(ShellFormat::DropAction(effect));
    de->accept();
}

// Sees events of the header and both views before they do; true keeps an event from its widget.
// After each signal the list may have been deleted, and true is then returned so that Qt does not
// pass the event on to a view that went with it.
bool PTxShList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_details->header()->viewport()) {
        // Notes whether a button is held on the header and passes the event on, so the header
        // still sorts and resizes.
        if (event->type() == QEvent::MouseButtonPress)
            m_headerPressed = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            m_headerPressed = false;
        return QWidget::eventFilter(watched, event);
    }
    // Does not return: the view needs the event for its own layout as well.
    if (watched == m_details->viewport()
        && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        makeRoomForColumns();
    auto* view = static_cast<QAbstractItemView*>(ViewWidget());
    const bool onViewport = watched == m_details->viewport() || watched == m_icons->viewport();
    const bool onView = watched == m_details || watched == m_icons;
    if (!onViewport && !onView)
        return QWidget::eventFilter(watched, event);
    if (onViewport && routeDragEvent(event, m_options.testFlag(OleDrop), [this](QEvent* drag) {
            handleDragEvent(drag);
        }))
        return true;
    QPointer<PTxShList> self(this);
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96.0;

    switch (event->type()) {
    case QEvent::KeyPress: {
        // Keys typed into an open rename editor are the editor's; the Enter
        // that ends the edit comes up here too and must do nothing else.
        if (!onView || editorOpen(view))
            break;
        auto* ke = static_cast<QKeyEvent*>(event);
        const int vk = ShellFormat::VirtualKey(ke->key());
        const int shift = ShellFormat::ShiftState(ke->modifiers());
        // A copy the handler may change. 0 swallows the key, and another code is what the default
        // handling below acts on, so a handler can put one key in place of another.
        int code = vk;
        emit OnKeyDown(code, shift);
        if (!self)
            return true;
        if (code == 0)
            return true; // swallowed by the handler
        if (DefaultKeyHandling() && handleDefaultKey(code, shift))
            return true;
        break;
    }
    case QEvent::KeyRelease: {
        if (!onView)
            break;
        auto* ke = static_cast<QKeyEvent*>(event);
        emit OnKeyUp(ShellFormat::VirtualKey(ke->key()), ShellFormat::ShiftState(ke->modifiers()));
        break;
    }
    case QEvent::MouseButtonPress: {
        if (!onViewport)
            break;
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint pos = me->position().toPoint();
        const QModelIndex at = view->indexAt(pos);
        // Kept from before the signal for MouseMove, which measures the drag distance from here
        // and starts a drag only if the press hit an item.
        m_pressPos = pos;
        m_pressOnItem = at.isValid();
        const QPoint inList = view->viewport()->mapTo(this, pos);
        emit OnMouseDown(ShellFormat::MouseButton(me->button()),
            ShellFormat::ShiftState(me->modifiers()), float(PixelsToTwipsExact(inList.x(), dpi)),
            float(PixelsToTwipsExact(inList.y(), dpi)));
        if (!self)
            return true;
        if (!at.isValid()) {
            // A click on the background leaves no selected and no current item.
            if (!(me->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
                m_details->selectionModel()->clear();
            view->setFocus();
            return me->button() != Qt::LeftButton; // the left button may start a rubber band
        }
        if (me->button() == Qt::RightButton) {
            // A right click on an item already selected keeps the whole selection, so the menu
            // acts on all of it; on another item that one alone becomes selected. Returning true
            // below keeps the view from changing this again.
            if (!m_details->selectionModel()->isSelected(at.siblingAtColumn(0)))
                m_details->selectionModel()->setCurrentIndex(
                    at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            view->setFocus();
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        if (!onViewport)
            break;
        auto* me = static_cast<QMouseEvent*>(event);
        // The distance adds both directions: with a start distance of 10, a move of 6 across and 4
        // down starts the drag.
        if ((me->buttons() & Qt::LeftButton) && m_pressOnItem && m_options.testFlag(OleDrag)
            && (me->position().toPoint() - m_pressPos).manhattanLength()
                >= QApplication::startDragDistance()) {
            // Cleared before the drag, which runs events of its own, so one press starts no second
            // drag.
            m_pressOnItem = false;
            startDrag();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (!onViewport)
            break;
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint pos = me->position().toPoint();
        const bool onItem = view->indexAt(pos).isValid();
        const QPoint inList = view->viewport()->mapTo(this, pos);
        const int button = ShellFormat::MouseButton(me->button());
        emit OnMouseUp(button, ShellFormat::ShiftState(me->modifiers()),
            float(PixelsToTwipsExact(inList.x(), dpi)), float(PixelsToTwipsExact(inList.y(), dpi)));
        if (!self)
            return true;
        m_pressOnItem = false;
        if (button == RightButton) {
            // The background menu belongs to whoever handles the mouse-up event.
            const bool ownBackgroundMenu = m_options.testFlag(FolderContextMenu)
                && !isSignalConnected(QMetaMethod::fromSignal(&PTxShList::OnMouseUp));
            // An item's menu depends on its option alone. The background menu also needs OnMouseUp
            // to have no connection, so connecting that signal for any purpose turns it off.
            if ((onItem && m_options.testFlag(ContextMenus)) || (!onItem && ownBackgroundMenu))
                showItemMenu(view->viewport()->mapToGlobal(pos), onItem);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonDblClick: {
        if (!onViewport)
            break;
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton)
            return true;
        const QModelIndex at = view->indexAt(me->position().toPoint());
        // at is a plain index from before the signal. If the handler navigates, the generation
        // differs, and the row would name an item of another folder, so nothing is opened.
        const quint64 gen = m_generation;
        emit OnDblClick();
        if (!self || gen != m_generation)
            return true;
        if (at.isValid()) {
            const ShellEntry* e = m_model->entryAt(at.row());
            if (!e)
                return true;
            executeItem(e->id);
        }
        return true;
    }
    case QEvent::ToolTip:
        // Taking the event here keeps the view from showing a tip.
        if (!m_infoTips)
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
