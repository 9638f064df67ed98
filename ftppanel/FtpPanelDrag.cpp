// Dragging rows out of the remote list, and drops on the list and the tree.
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTreeView>

#include "ftppanel/FtpDragState.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpViewItems.h"
#include "ftppanel/RemoteDragData.h"
#include "ftppanel/RemoteListModel.h"
#include "ftppanel/RemoteTreeModel.h"
#include "ftppanel/UploadWalk.h"
#include "panel/PanelHost.h"
#include "panel/fPanel.h"
#include "platform/helpers/mAppPaths.h"
#include "platform/prompts/Prompts.h"
#include "platform/propertybag/QueueFile.h"
#include "platform/propertybag/TransferClipboardData.h"
#include "platform/propertybag/TransferRecord.h"
#include "platform/shell/ShellFormat.h"
#include "platform/shell/ShellVerbs.h"

namespace {

// Takes mouse and drag events from the viewports of the remote list and tree and turns them into
// upload queue files, rename commands or a drag of the selected rows. DragEvents receives the
// events first and calls the panel's lvArray and tvFTP handlers. An over call marks a target row
// or node and gives an effect; the drop acts on that mark and effect, not on the pointer's place,
// so an over must come before it. gDragSourcePanel and gDragTargetPanel carry panel numbers
// between the panels, 0 meaning none.
enum Effect { EffectNone = 0, EffectCopy = 1, EffectMove = 2 };
enum State { StateEnter = 0, StateLeave = 1, StateOver = 2 };
constexpr qint32 kRed = 255;
const QString kQueueSuffix = QStringLiteral(".Skelvo");

// Rows left out of a drag's clipboard block are logged once per drag.
bool g_leftOutLogged = false;

// Drags on the remote list and tree go to the panel's handlers, never to the
// views' own drag handling; presses and moves on the list arm and start a drag.
class DragEvents : public QObject {
public:
    DragEvents(FtpPanel& form, QWidget* listViewport, QWidget* treeViewport)
        : QObject(&form)
        , m_form(form)
        , m_list(listViewport)
        , m_tree(treeViewport)
    {
        listViewport->setAcceptDrops(true);
        treeViewport->setAcceptDrops(true);
        listViewport->installEventFilter(this);
        treeViewport->installEventFilter(this);
    }

protected:
    // True keeps an event from the view. That is so for the drag events, for a press that holds a
    // selection and for moves while a drag is armed; a release goes on to the view as well.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool onList = watched == m_list;
        if (!onList && watched != m_tree)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            return onList && press(static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove:
            return onList && move(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease:
            if (onList)
                release(static_cast<QMouseEvent*>(event));
            return false;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            drag(event, onList);
            return true;
        default:
            return false;
        }
    }

private:
    bool press(QMouseEvent* mouse)
    {
        m_heldRow = QPersistentModelIndex();
        const QPoint at = mouse->position().toPoint();
        m_form.lvArray_MouseDown(0, mouse->button(), at);
        // A plain press on one of several selected rows keeps the selection,
        // so that they can all be dragged; a release with no drag begun
        // selects that row alone, as a click does.
        QTreeView* list = m_form.panel().lvArray[0];
        const QModelIndex row = list->indexAt(at);
        // With rows 2, 3 and 5 selected, a plain press on 3 passes this test and is held; with row
        // 3 alone selected, or with Ctrl down, the view gets the press and selects as usual.
        if (m_form.lDragMoves == 0 || !row.isValid() || !IsRowSelected(list, row.row())
            || (mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))
            || SelectedRows(list).size() < 2)
            return false;
        list->setFocus(Qt::MouseFocusReason);
        m_heldRow = row;
        return true;
    }

    bool move(QMouseEvent* mouse)
    {
        // Read on both sides of the call, because lvArray_MouseMove may run a whole drag before it
        // returns: a count that drops to 0 means the drag began or no button was down.
        const bool armed = m_form.lDragMoves != 0;
        m_form.lvArray_MouseMove(0, mouse->buttons());
        // The drag has begun (and may have ended): the selection was dragged.
        if (armed && m_form.lDragMoves == 0)
            m_heldRow = QPersistentModelIndex();
        // An armed press is the start of a drag, not of a drag selection.
        return armed && mouse->buttons() != Qt::NoButton;
    }

    void release(QMouseEvent* mouse)
    {
        // A persistent index follows its row when rows are inserted or removed around it and turns
        // invalid when the row itself goes, so a release after that selects nothing.
        const QPersistentModelIndex held = m_heldRow;
        m_heldRow = QPersistentModelIndex();
        QTreeView* list = m_form.panel().lvArray[0];
        if (mouse->button() != Qt::LeftButton || !held.isValid() || held.model() != list->model())
            return;
        // What the view's own press would have selected.
        QItemSelectionModel::SelectionFlags how = QItemSelectionModel::ClearAndSelect;
        if (list->selectionBehavior() == QAbstractItemView::SelectRows)
            how |= QItemSelectionModel::Rows;
        else if (list->selectionBehavior() == QAbstractItemView::SelectColumns)
            how |= QItemSelectionModel::Columns;
        list->selectionModel()->setCurrentIndex(held, how);
    }

    void drag(QEvent* event, bool onList)
    {
        QPointer<FtpPanel> alive(&m_form);
        const auto handleOver = [&](const QMimeData* data, int& effect, int button, int shift,
                                    const QPoint& at, int state) {
            if (onList)
                m_form.lvArray_OLEDragOver(0, data, effect, button, shift, at, state);
            else
                m_form.tvFTP_OLEDragOver(data, effect, button, shift, at, state);
        };
        // A leave event is not a QDropEvent and has neither data nor position, so it is handled
        // before the cast.
        if (event->type() == QEvent::DragLeave) {
            int effect = EffectNone;
            handleOver(nullptr, effect, 0, 0, QPoint(), StateLeave);
            (onList ? m_listEffect : m_treeEffect) = EffectNone;
            return;
        }
        auto* de = static_cast<QDropEvent*>(event);
        const QMimeData* data = de->mimeData();
        const QPoint at = de->position().toPoint();
        const int button = ShellFormat::MouseButton(de->buttons());
        const int shift = ShellFormat::ShiftState(de->modifiers());
        int effect = ShellFormat::DropEffects(de->possibleActions());
        int& last = onList ? m_listEffect : m_treeEffect;
        // A source that offers copy and move gives 3. After an over that answered 0, 0 & 3 is 0
        // and the drop becomes a leave; after one that answered 2, the drop goes on with 2.
        if (event->type() == QEvent::Drop && (last & effect) == EffectNone) {
            // Refused where the pointer was: the drop does nothing.
            handleOver(nullptr, effect, 0, 0, QPoint(), StateLeave);
            de->ignore();
            return;
        }
        if (event->type() == QEvent::Drop) {
            // The drop starts from the effect the last drag-over gave.
            effect = last & effect;
            if (onList)
                m_form.lvArray_OLEDragDrop(0, data, effect, button, shift, at);
            else
                m_form.tvFTP_OLEDragDrop(data, effect, button, shift, at);
            // A drop handler can show a message box, whose event loop may let the panel close. The
            // filter dies with the panel, and last refers to one of the filter's fields.
            if (!alive)
                return;
            last = EffectNone;
        } else {
            // The enter call decides no effect, so the same event goes on to an over call, which
            // does.
            if (event->type() == QEvent::DragEnter)
                handleOver(data, effect, button, shift, at, StateEnter);
            if (!alive)
                return;
            effect = ShellFormat::DropEffects(de->possibleActions());
            handleOver(data, effect, button, shift, at, StateOver);
            last = effect;
        }
        if (!alive)
            return;
        const Qt::DropActions actions = ShellFormat::DropActions(effect) & de->possibleActions();
        if (actions == Qt::IgnoreAction) {
            // Entered with a file list, the moves that follow still decide.
            if (event->type() == QEvent::DragEnter && data && data->hasUrls()) {
                // Qt sends move events only to a widget that accepted the enter. This panel's rows
                // entering over a file row get no effect there, yet a folder row further on would
                // take them.
                de->setDropAction(Qt::IgnoreAction);
                de->accept();
            } else {
                de->ignore();
            }
            return;
        }
        de->setDropAction(actions & Qt::CopyAction ? Qt::CopyAction : Qt::MoveAction);
        de->accept();
    }

    FtpPanel& m_form;
    QWidget* m_list;
    QWidget* m_tree;
    int m_listEffect = EffectNone;
    int m_treeEffect = EffectNone;
    QPersistentModelIndex m_heldRow; // a selected row pressed without a drag yet
};

} // namespace

void FtpPanel::installDragHandling()
{
    new DragEvents(*this, m_panel.lvArray[0]->viewport(), m_panel.tvFTP->viewport());
}

void FtpPanel::setListDropRow(int row)
{
    // The mark is more than paint: the model keeps the row and lvArray_OLEDragDrop reads it back
    // as its target. -1 removes it.
    m_remoteList->setDropRow(row, m_panel.lvArray[0]->palette().brush(QPalette::Highlight));
}

void FtpPanel::setTreeDropNode(const QModelIndex& node)
{
    m_remoteTree->setDropNode(node, m_panel.tvFTP->palette().brush(QPalette::Highlight));
}

// ------------------------------------------------------------ dragging out

void FtpPanel::lvArray_MouseDown(int Index, Qt::MouseButton Button, const QPoint& at)
{
    if (Index == 0 && Button == Qt::LeftButton && m_panel.bConnected
        && m_panel.lvArray[0]->indexAt(at).isValid())
        lDragMoves = 1;
}

void FtpPanel::lvArray_MouseMove(int Index, Qt::MouseButtons Buttons)
{
    if (Index != 0)
        return;
    if (Buttons == Qt::NoButton) {
        lDragMoves = 0;
        return;
    }
    // The press set 1. The first move makes it 2 and returns, the second makes it 3 and starts the
    // drag, so a single stray move during a click starts nothing.
    if (lDragMoves == 0 || ++lDragMoves <= 2)
        return;
    // Cleared before the drag's own event loop, so that a move arriving there cannot start a
    // second drag.
    lDragMoves = 0;
    if (!m_panel.bConnected)
        return;
    // Set before the drag runs, since the over and drop handlers compare it with their own panel's
    // number to tell own rows, another panel's rows and local files (0) apart.
    gDragSourcePanel = PanelNumber(m_panel);
    int allowed = 0;
    QMimeData* data = lvArray_OLEStartDrag(0, allowed);
    auto* drag = new QDrag(m_panel.lvArray[0]); // goes with the list if the panel closes
    drag->setMimeData(data);
    QPointer<FtpPanel> self(this);
    QPointer<QDrag> running(drag);
    const Qt::DropAction done = RunRemoteDrag(*drag, ShellFormat::DropActions(allowed));
    if (running)
        drag->deleteLater();
    if (self) {
        lvArray_OLECompleteDrag(0, ShellFormat::DropEffects(done));
    } else {
        // These outlive the panel. Left set, they would make the next drag of local files look
        // like rows of a panel.
        gDragSourcePanel = 0;
        gDragTargetPanel = 0;
    }
}

// Starts a new round of logging left-out rows, since a target can ask for the data more than once.
// The caller owns the result until it gives it to a QDrag.
QMimeData* FtpPanel::lvArray_OLEStartDrag(int, int& AllowedEffects)
{
    g_leftOutLogged = false;
    AllowedEffects = EffectCopy | EffectMove;
    return new RemoteDragData(*this);
}

QStringList FtpPanel::lvArray_OLESetData(int Index)
{
    if (Index != 0)
        return {};
    const RemoteListModel& list = *m_remoteList;
    const QList<int> rows = m_panel.lvArray[0]->model() == m_remoteList
        ? SelectedRows(m_panel.lvArray[0])
        : QList<int>();
    // The enter handlers set this and the leave handlers put it back to 0. Over another FTP panel
    // the answer is an empty list and the clipboard stays as it is.
    if (gDragTargetPanel != 0) {
        QStringList names;
        if (gDragTargetPanel == PanelNumber(m_panel)) {
            for (const int r : rows)
                names << list.serverName(r);
        }
        return names;
    }
    PanelHost* host = m_panel.host();
    if (!host)
        return {};
    const RemotePath& folder = list.folder();
    const QString siteKey = SiteKey();
    QList<QByteArray> records;
    QStringList names; // of the records, for the log
    QStringList skipped;
    for (const int r : rows) {
        const RemoteListModel::Row& row = list.row(r);
        // The engine reads "\" in a remote path as a level.
        if (row.text.contains(QLatin1Char('\\'))) {
            skipped << QStringLiteral("Not dragged, the name holds a \"\\\": ") + row.text;
            continue;
        }
        // Grows in step with records, after the skipped rows have left the loop, so that a
        // position in leftOut finds the right name here.
        names << row.text;
        QObject t;
        t.setProperty("TransferType", QStringLiteral("download"));
        t.setProperty("SiteKey", siteKey);
        // A folder row "docs" gives the file name "*", its own key as the remote path and "\docs"
        // as the file path. A file row gives its text and the folder the list shows.
        if (list.isFolderRow(r)) {
            t.setProperty("FileName", QStringLiteral("*"));
            t.setProperty("RemotePath", folder.child(list.serverName(r)).key());
            // A link row goes under the link's own name, never its " -> target" text.
            t.setProperty("FilePath", QLatin1Char('\\') + list.serverName(r));
        } else {
            t.setProperty("FileName", row.text);
            t.setProperty("RemotePath", folder.tag());
            t.setProperty("FileDate", row.date);
        }
        records << platform::TransferContainerBytes(t);
    }
    QList<int> leftOut;
    const QByteArray block = platform::TransferClipboardData(records, &leftOut);
    if (!g_leftOutLogged) {
        for (int i : leftOut)
            skipped << QStringLiteral("Not dragged, its record is too long: ") + names.at(i);
        for (const QString& line : skipped)
            mWorkers_AddToLog(0, line, kRed);
        g_leftOutLogged = true;
    }
    auto* mime = new QMimeData;
    mime->setData(platform::TransferClipFormat(), block);
    QGuiApplication::clipboard()->setMimeData(mime);
    return {};
}

void FtpPanel::lvArray_OLECompleteDrag(int, int)
{
    gDragSourcePanel = 0;
    gDragTargetPanel = 0;
    setListDropRow(-1);
    setTreeDropNode(QModelIndex());
}

// ------------------------------------------------------------ drops

void FtpPanel::lvArray_OLEDragOver(
    int Index, const QMimeData* Data, int& Effect, int, int, const QPoint& at, int State)
{
    if (Index != 0)
        return;
    const int self = PanelNumber(m_panel);
    if (State == StateEnter || State == StateLeave) {
        setListDropRow(-1);
        gDragTargetPanel = State == StateEnter ? self : 0;
        return;
    }
    // Rows from an FTP panel must pass this test too, so their data has to report URLs.
    if (!Data || !Data->hasUrls() || !m_panel.bConnected) {
        Effect = EffectNone;
        return;
    }
    const QModelIndex h = m_panel.lvArray[0]->indexAt(at);
    // Empty space stands for the folder shown. This panel's own rows lie there already and get no
    // effect.
    if (!h.isValid() || h.model() != m_remoteList) {
        setListDropRow(-1);
        Effect = gDragSourcePanel != self ? EffectCopy : EffectNone;
        return;
    }
    const bool folder = m_remoteList->isFolderRow(h.row());
    // Over a file row the mark is cleared, so local files dropped there go into the folder shown.
    setListDropRow(folder ? h.row() : -1);
    if (gDragSourcePanel == self)
        Effect = folder ? EffectMove : EffectNone;
    else
        Effect = EffectCopy;
}

void FtpPanel::lvArray_OLEDragDrop(
    int Index, const QMimeData* Data, int& Effect, int, int, const QPoint&)
{
    QPointer<FtpPanel> alive(this);
    if (Index == 0) {
        const RemoteListModel& list = *m_remoteList;
        const int h = list.dropRow();
        const int self = PanelNumber(m_panel);
        gDragTargetPanel = self;
        const RemotePath& folder = list.folder();
        if (!Data || !Data->hasUrls()) {
            // Nothing to do.
        } else if (gDragSourcePanel == 0) {
            Effect = EffectCopy;
            queueUploads(Data, h >= 0 ? folder.child(list.serverName(h)).key() : folder.tag());
        } else if (gDragSourcePanel != self) {
            // The over handler answers copy to another panel's rows, so their drop gets this far;
            // nothing is queued or renamed.
            Prompts::instance().messageBox(&m_panel, QMessageBox::Information, QString(),
                QStringLiteral("FXP is not available in this version"));
        } else if (h >= 0) {
            const RemotePath into = folder.child(list.serverName(h));
            const QString hText = list.row(h).text;
            const QString hName = list.serverName(h);
            for (const QString& f : RemoteDragData::RowNames(Data)) {
                // Dropping "docs" and "a.txt" on the row "docs" skips "docs", as a folder cannot
                // go into itself, and moves "a.txt". A link's text and name differ, so both are
                // compared.
                if (f == hText || f == hName || f.endsWith(kQueueSuffix))
                    continue;
                // FTP wants RNTO straight after RNFR on the same connection, so the pair stays
                // together and goes to the same worker.
                m_client->AddCommand(CmdRnfr, folder.child(f).key(), 0);
                m_client->AddCommand(CmdRnto, into.child(f).key(), 0);
            }
        }
    }
    if (alive)
        setListDropRow(-1);
}

// Writes a queue file for each entry and sends the engine no command. The remote path is
// remoteFolder with the entry's relative part added as it is, with no separator put between.
void FtpPanel::queueUploads(const QMimeData* Data, const QString& remoteFolder)
{
    const UploadWalk walk = WalkUploads(ShellVerbs::FilesFromMime(Data, nullptr));
    for (const QString& line : walk.skipped)
        mWorkers_AddToLog(0, line, kRed);
    const QString siteKey = SiteKey();
    // Empty folders go as folder records ("*"), after the files.
    const QList<UploadEntry> entries = walk.files + walk.folders;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const UploadEntry& e = entries.at(i);
        QObject t;
        t.setProperty("TransferType", QStringLiteral("upload"));
        t.setProperty("FileName", e.name.isEmpty() ? QStringLiteral("*") : e.name);
        t.setProperty("FilePath", e.folder);
        t.setProperty("RemotePath", remoteFolder + e.relative);
        t.setProperty("SiteKey", siteKey);
        QString error;
        if (platform::WriteQueueFile(AppDataPath(), t, int(i + 1), &error).isEmpty()) {
            mWorkers_AddToLog(0,
                QStringLiteral("Not queued: ") + e.folder + QLatin1Char('/') + e.name
                    + QStringLiteral(" : ") + error,
                kRed);
            // The rest is not tried: if the third of five entries fails, two stay queued and one
            // line is logged.
            break;
        }
    }
}

void FtpPanel::tvFTP_OLEDragOver(
    const QMimeData* Data, int& Effect, int, int, const QPoint& at, int State)
{
    if (State == StateEnter || State == StateLeave) {
        setTreeDropNode(QModelIndex());
        gDragTargetPanel = State == StateEnter ? PanelNumber(m_panel) : 0;
        return;
    }
    const int self = PanelNumber(m_panel);
    // Local files go into the node's folder as uploads; rows of this panel
    // move there; another FTP panel's rows are refused.
    const bool local = gDragSourcePanel == 0;
    if ((!local && gDragSourcePanel != self) || !Data || !Data->hasUrls() || !m_panel.bConnected) {
        Effect = EffectNone;
        return;
    }
    const QModelIndex n = m_panel.tvFTP->indexAt(at);
    const bool remoteNode = n.isValid() && n.model() == m_remoteTree;
    if (remoteNode && local) {
        setTreeDropNode(n);
        Effect = EffectCopy;
    } else if (remoteNode && m_remoteTree->path(n) != m_remoteList->folder()) {
        setTreeDropNode(n);
        Effect = EffectMove;
    } else {
        // The pointer is off the remote nodes, or this panel's rows are over the folder they
        // already lie in. Unlike on the list, empty space takes no local files.
        setTreeDropNode(QModelIndex());
        Effect = EffectNone;
    }
}

// Does not touch the effect, so DragEvents reports the one the last over gave.
void FtpPanel::tvFTP_OLEDragDrop(const QMimeData* Data, int&, int, int, const QPoint&)
{
    const int self = PanelNumber(m_panel);
    gDragTargetPanel = self;
    const QModelIndex n = m_remoteTree->dropNode();
    if (n.isValid() && Data && Data->hasUrls() && gDragSourcePanel == 0 && m_panel.bConnected) {
        queueUploads(Data, m_remoteTree->path(n).tag());
    } else if (n.isValid() && Data && Data->hasUrls() && gDragSourcePanel == self) {
        const RemotePath& folder = m_remoteList->folder();
        const RemotePath into = m_remoteTree->path(n);
        for (const QString& f : RemoteDragData::RowNames(Data)) {
            if (f.endsWith(kQueueSuffix))
                continue;
            // The name stays and only the folder changes: "a.txt" goes from the list's folder to
            // the node's. The two commands must stay adjacent, as in lvArray_OLEDragDrop.
            m_client->AddCommand(CmdRnfr, folder.child(f).key(), 0);
            m_client->AddCommand(CmdRnto, into.child(f).key(), 0);
        }
    }
    setTreeDropNode(QModelIndex());
}
