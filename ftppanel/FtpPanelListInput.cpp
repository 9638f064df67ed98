// Keys and mouse on the remote list (lvArray 0) and the queue view
// (lvArray 1): server commands from keys, opening a row, the queue files of
// selected transfers.
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QStandardItemModel>
#include <QTreeView>

#include <cstring>

#include "ftppanel/FtpBookmarks.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpViewItems.h"
#include "ftppanel/RemoteListModel.h"
#include "ftppanel/RemoteTreeModel.h"
#include "panel/PanelHost.h"
#include "panel/fPanel.h"
#include "platform/files/RenameNoReplace.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/helpers/mAppPaths.h"
#include "platform/prompts/Prompts.h"
#include "platform/propertybag/QueueFile.h"
#include "platform/shell/ShellFormat.h"

namespace {

constexpr qint32 kLogRed = 255;

// The panel whose tab is selected on the other side, when it is not this one.
fPanel* OtherSidePanel(const fPanel& panel)
{
    PanelHost* host = panel.host();
    fPanel* other = host ? host->VisiblePanel(1 - panel.FMts()) : nullptr;
    return other == &panel ? nullptr : other;
}

// The list's current row when it is selected; -1 when none.
int SelectedRow(const QAbstractItemView* list)
{
    const QModelIndex current = list->currentIndex();
    return current.isValid() && IsRowSelected(list, current.row()) ? current.row() : -1;
}

void StartLabelEdit(QAbstractItemView* list, int row)
{
    // Remote rows come without the flag; the program starts their edits itself.
    if (auto* remote = qobject_cast<RemoteListModel*>(list->model()))
        remote->setEditable(row);
    const QModelIndex name = list->model()->index(row, 0);
    list->scrollTo(name);
    list->edit(name);
}

void ShowError(QWidget* parent, const QString& description)
{
    Prompts::instance().messageBox(parent, QMessageBox::Warning, QString(), description);
}

// Walks the rows by position from the first. `step` handles a selected row
// and says whether it goes; a row that stays is passed.
template <typename Step> void WalkSelectedRows(QAbstractItemView* view, Step step)
{
    auto* model = qobject_cast<QStandardItemModel*>(view->model());
    int i = 0;
    while (model && i < model->rowCount()) {
        if (IsRowSelected(view, i) && step(model->item(i)))
            model->removeRow(i);
        else
            ++i;
    }
}

bool IsEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Transfers travel by drag and drop, never by the clipboard: the keys say
// so, and the user's clipboard is left as it was.
bool TellWhatTheClipboardCannot(QWidget* parent, const QKeyEvent* key)
{
    const bool paste = key->matches(QKeySequence::Paste);
    if (!paste && !key->matches(QKeySequence::Copy) && !key->matches(QKeySequence::Cut))
        return false;
    Prompts::instance().messageBox(parent, QMessageBox::Information,
        paste ? QStringLiteral("Paste") : QStringLiteral("Copy"),
        paste ? QStringLiteral("Files on the clipboard cannot be pasted into a remote folder. To "
                               "upload files, drag them from a local panel onto this list.")
              : QStringLiteral("Remote files cannot be copied to the clipboard. To download "
                               "them, drag them onto a local panel or the folder tree."));
    return true;
}

// The FTP panel's handlers for the events of its two lists and their viewports.
class ListInputFilter : public QObject {
public:
    explicit ListInputFilter(FtpPanel& ftp)
        : QObject(&ftp)
        , m_ftp(ftp)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const fPanel& panel = m_ftp.panel();
        for (int index = 0; index < 2; ++index) {
            if (watched == panel.lvArray[size_t(index)])
                return listEvent(index, event);
            if (watched == panel.lvArray[size_t(index)]->viewport())
                viewportEvent(index, event);
        }
        return false;
    }

private:
    bool listEvent(int index, QEvent* event)
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (index == 0 && m_ftp.panel().bConnected
                && TellWhatTheClipboardCannot(&m_ftp.panel(), key))
                return true;
            const int keyCode = ShellFormat::VirtualKey(key->key());
            const int shift = ShellFormat::ShiftState(key->modifiers());
            m_pressed[size_t(index)] = key->key();
            m_ftp.lvArray_KeyDown(index, keyCode, shift);
            // The other side's panel took the Tab: the focus chain must not.
            return index == 0 && keyCode == Vk::Tab && shift == 0 && OtherSidePanel(m_ftp.panel());
        }
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->isAutoRepeat())
                return false;
            const bool pressedHere = m_pressed[size_t(index)] == key->key();
            m_pressed[size_t(index)] = 0;
            if (IsEnterKey(key->key()) && !pressedHere && !m_ftp.EditingLabel())
                return false;
            m_ftp.lvArray_KeyUp(index, ShellFormat::VirtualKey(key->key()));
            return false;
        }
        case QEvent::FocusIn:
            m_ftp.lvArray_GotFocus(index);
            return false;
        case QEvent::FocusOut:
            m_ftp.lvArray_LostFocus(index);
            return false;
        default:
            return false;
        }
    }

    void viewportEvent(int index, QEvent* event)
    {
        // After the view's own handling, so that the press has chosen the row.
        QPointer<FtpPanel> ftp(&m_ftp);
        if (event->type() == QEvent::MouseButtonRelease) {
            const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
            QMetaObject::invokeMethod(
                &m_ftp,
                [ftp, index, button] {
                    if (ftp)
                        ftp->lvArray_MouseUp(index, button);
                },
                Qt::QueuedConnection);
        } else if (event->type() == QEvent::MouseButtonDblClick
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            QMetaObject::invokeMethod(
                &m_ftp,
                [ftp, index] {
                    if (ftp)
                        ftp->lvArray_DblClick(index);
                },
                Qt::QueuedConnection);
        }
    }

    FtpPanel& m_ftp;
    // The key last pressed in each list: an Enter whose press closed a
    // message box elsewhere must not act again here.
    std::array<int, 2> m_pressed {};
};

} // namespace

void FtpPanel::installListInput()
{
    auto* filter = new ListInputFilter(*this);
    for (QTreeView* list : m_panel.lvArray) {
        list->installEventFilter(filter);
        list->viewport()->installEventFilter(filter);
    }
    QTreeView* remote = m_panel.lvArray[0];
    // The list keeps the order SortRemoteList gives it.
    remote->setSortingEnabled(false);
    remote->header()->setSectionsClickable(true);
    connect(remote->header(), &QHeaderView::sectionClicked, this,
        [this](int logicalIndex) { lvArray_ColumnClick(0, logicalIndex + 1); });
}

bool FtpPanel::EditingLabel() const
{
    return m_bookmarks && m_bookmarks->bEditingLabel;
}

void FtpPanel::SetEditingLabel(bool on)
{
    if (m_bookmarks)
        m_bookmarks->bEditingLabel = on;
}

void FtpPanel::lvArray_KeyDown(int Index, int KeyCode, int Shift)
{
    if (Index != 0 || KeyCode != Vk::Tab || Shift != 0)
        return;
    fPanel* other = OtherSidePanel(m_panel);
    if (!other)
        return;
    other->raise();
    if (PanelHost* host = m_panel.host(); host && host->ActivePanel() != other)
        host->activatePanel(other);
}

void FtpPanel::lvArray_KeyUp(int Index, int KeyCode)
{
    QTreeView* list = m_panel.lvArray[0];
    if (Index == 0) {
        switch (KeyCode) {
        case Vk::F5:
            RefreshRemoteList();
            break;
        case Vk::F2:
            if (const int row = SelectedRow(list); row >= 0)
                StartLabelEdit(list, row);
            break;
        case Vk::Delete:
            // The settings rows carry tags too: never sent to a server
            // that is still being reached.
            if (m_panel.bConnected && list->model() == m_remoteList) {
                const RemoteListModel& rows = *m_remoteList;
                const RemotePath& folder = rows.folder();
                for (const int r : SelectedRows(list)) {
                    const RemoteListModel::Row& row = rows.row(r);
                    // A link shows "name -> target" and is removed by its name.
                    if (!rows.isFolderRow(r))
                        m_client->AddCommand(CmdDele, folder.child(row.text).key(), 0);
                    else
                        m_client->AddCommand(
                            row.attributes.startsWith(QLatin1Char('l')) ? CmdDele : CmdRmd,
                            folder.child(rows.serverName(r)).key(), 0);
                }
            }
            SetEditingLabel(false);
            break;
        case Vk::Enter:
            if (EditingLabel())
                break;
            if (m_panel.bConnected)
                lvArray_DblClick(0);
            else if (SelectedRow(list) == 0)
                tvFTP_DblClick();
            break;
        case Vk::Back:
            m_client->AddCommand(CmdCdup, QString(), 0);
            break;
        default:
            SetEditingLabel(false);
            break;
        }
        return;
    }
    if (Index != 1 || !m_panel.bIsFtp)
        return;

    QTreeView* queue = m_panel.lvArray[1];
    if (KeyCode == Vk::Delete) {
        WalkSelectedRows(queue, [this](const QStandardItem* row) {
            // A waiting record leaves the pool's list too, or a worker would
            // still run it; a running one goes on to its end.
            m_client->RemoveWaitingTransfer(ItemKey(row));
            QFile file(ItemKey(row));
            if (file.remove())
                return true;
            ShowError(&m_panel, file.errorString());
            return false;
        });
    } else if (KeyCode == Vk::Enter) {
        const QString taken = WorkingFolderPath(WorkingFolder::FtpTmpC);
        const QString waiting = WorkingFolderPath(WorkingFolder::FtpTmpB);
        if (taken.isEmpty() || waiting.isEmpty())
            return;
        // Handed back while a worker writes it, a second worker would take
        // the same file: a running transfer stays where it is.
        QSet<QString> running;
        for (int i = 0; i < kWorkerFrames; ++i) {
            TransferInfo t;
            if (m_client->WorkerTransfer(i, &t))
                running.insert(t.Batch);
        }
        WalkSelectedRows(queue, [&](const QStandardItem* row) {
            const QString key = ItemKey(row);
            const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
            if (key.left(slash) != taken || ItemImage(row) == FtpImage::QueueRunning
                || running.contains(key))
                return false;
            const int error = RenameNoReplace(key, waiting + key.mid(slash));
            if (error == 0)
                return true;
            ShowError(&m_panel, QString::fromLocal8Bit(std::strerror(error)));
            return false;
        });
    }
}

void FtpPanel::RefreshRemoteList()
{
    if (!m_panel.bConnected)
        return;
    if (const QModelIndex node = currentRemoteNode(); node.isValid())
        PurgeFtpCache(m_remoteTree->path(node).key(), false);
    m_remoteList->clear();
    m_client->AddCommand(CmdList, QString(), 0);
}

void FtpPanel::lvArray_MouseUp(int Index, Qt::MouseButton Button)
{
    if (Index != 0)
        return;
    lDragMoves = 0;
    QTreeView* list = m_panel.lvArray[0];
    if (!m_panel.bConnected && Button == Qt::RightButton) {
        if (const int row = SelectedRow(list); row >= 0) {
            // The edit's start sets the flag: the Enter that ends it must
            // find it set, or it would connect.
            StartLabelEdit(list, row);
            if (list->indexWidget(list->model()->index(row, 0)))
                return;
        }
    }
    SetEditingLabel(false);
}

void FtpPanel::lvArray_DblClick(int Index)
{
    if (Index != 0)
        return;
    lDragMoves = 0;
    if (!m_panel.bConnected)
        return;
    const RemoteListModel& rows = *m_remoteList;
    const int r
        = m_panel.lvArray[0]->model() == m_remoteList ? SelectedRow(m_panel.lvArray[0]) : -1;
    if (r < 0) {
        m_client->AddCommand(CmdCdup, QString(), 0);
        return;
    }
    const RemotePath& folder = rows.folder();
    if (rows.isFolderRow(r)) {
        const RemotePath path = folder.child(rows.serverName(r));
        if (const QModelIndex node = m_remoteTree->find(path); node.isValid()) {
            // The node click empties the list: the row is gone after it.
            if (m_bookmarks)
                m_bookmarks->tvFTP_NodeClick(node);
        } else {
            SelectRemotePathNode(path.key());
            Prompts::instance().messageBox(
                &m_panel, QMessageBox::Information, QString(), path.key());
        }
        return;
    }

    const RemoteListModel::Row& row = rows.row(r);
    QObject transfer;
    transfer.setProperty("TransferType", QStringLiteral("download"));
    transfer.setProperty("FileName", row.text);
    transfer.setProperty("RemotePath", folder.tag());
    transfer.setProperty("SiteKey", SiteKey());
    transfer.setProperty("FilePath", m_panel.sTmpDownloadPath);
    transfer.setProperty("FileDate", row.date);
    // The engine's intake takes the file in from FtpTmpB.
    QString error;
    if (platform::WriteQueueFile(AppDataPath(), transfer, 1, &error).isEmpty())
        mWorkers_AddToLog(
            0, QStringLiteral("Download : ") + error + QStringLiteral(": ") + row.text, kLogRed);
}

void FtpPanel::lvArray_ColumnClick(int Index, int Column)
{
    if (Index != 0)
        return;
    int column = Column;
    SortRemoteList(column);
}

void FtpPanel::lvArray_GotFocus(int Index)
{
    if (Index == 1)
        RefreshQueueView();
}

void FtpPanel::lvArray_LostFocus(int Index)
{
    if (Index == 0)
        lDragMoves = 0;
}
