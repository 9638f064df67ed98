// The engine's six events in the panel: the log, the remote view, the worker
// frames and the queue view follow what the engine reports.
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <utility>

#include "ftppanel/BookmarkStore.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpViewItems.h"
#include "ftppanel/RemoteListModel.h"
#include "ftppanel/RemoteTreeModel.h"
#include "panel/PanelHost.h"
#include "panel/fPanel.h"
#include "platform/files/ServerText.h"
#include "platform/helpers/LeadingNumber.h"
#include "platform/prompts/Prompts.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/SystemColours.h"
#include "platform/shell/Twips.h"

namespace {

// The pane holds one character per line break.
constexpr int kLogCutAbove = 64000;
constexpr int kLogKeep = 32000;

bool validWorker(qint16 index)
{
    return index >= 0 && index < FtpPanel::kWorkerFrames;
}

// The name of a path's last part; the whole text when it holds no "/".
QString nameOf(QStringView path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toString();
}

} // namespace

void FtpPanel::mWorkers_AddToLog(qint16 WorkerIndex, const QString& sMsg, qint32 Colour)
{
    QTextEdit* log = m_panel.txtLog;
    QTextDocument* doc = log->document();
    int n = doc->characterCount() - 1;
    if (n > kLogCutAbove) {
        // Out of sight while it is cut, so the cut is not drawn line by line.
        log->setUpdatesEnabled(false);
        QTextCursor cut(doc);
        cut.setPosition(0);
        cut.setPosition(n - kLogKeep, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        log->setUpdatesEnabled(true);
        n = doc->characterCount() - 1;
    }
    // A line break inside a message stays one line break.
    QString text = sMsg;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QTextCursor at(doc);
    at.setPosition(n);
    QTextCharFormat format;
    format.setForeground(OleColorToQColor(quint32(Colour) & 0xFFFFFFu, log->palette()));
    at.insertText(QStringLiteral("w") + QString::number(WorkerIndex) + QLatin1Char('.') + text
            + QLatin1Char('\n'),
        format);
    log->setTextCursor(at);
    log->ensureCursorVisible();
}

void FtpPanel::mWorkers_FtpEvent(qint16 WorkerIndex, qint32 lEvent, const QString& sParam)
{
    Q_UNUSED(WorkerIndex);
    switch (lEvent) {
    case FtpEventListEntry: {
        QString text = sParam;
        FillRemoteListing(text, false);
        showItemCount();
        m_panel.ResizeRemoteColumns(); // a longer size than any before
        break;
    }
    case FtpEventListDone:
        listingDone(sParam);
        break;
    case FtpEventRenameRefused:
        renameRefused(sParam);
        break;
    case FtpEventFileGone:
        fileGone(sParam);
        showItemCount();
        break;
    case FtpEventFolderGone:
        folderGone(sParam);
        showItemCount();
        break;
    case FtpEventFolderNotMade:
        folderNotMade(sParam);
        break;
    case FtpEventQueueChanged:
        if (!m_panel.lvArray[1]->isHidden())
            RefreshQueueView();
        break;
    case FtpEventConnected:
        connected();
        break;
    case FtpEventDirChanging:
        m_remoteList->clear();
        break;
    case FtpEventQuitting:
        m_panel.bConnected = false;
        m_remoteList->clear();
        m_remoteTree->clear();
        break;
    case FtpEventCurrentDir:
        if (m_panel.bConnected) {
            const QModelIndex node = selectRemotePathNode(RemotePath::Normalised(sParam));
            setCurrentRemoteNode(node);
            // Every folder change, up as well as down, names the tab.
            if (PanelHost* h = m_panel.host(); h && node.isValid())
                h->SetTabCaption(&m_panel, node.data().toString());
        }
        break;
    default:
        break; // -60 among them
    }
}

void FtpPanel::listingDone(const QString& sParam)
{
    QString text = sParam;
    FillRemoteListing(text, true);
    const QString host
        = RegReadValue(HKEY_CURRENT_USER, SiteKeyPath(), QString(), QString(), false).toString();
    m_panel.lblHdr[0]->setText(host + m_remoteList->folder().tag());
    showItemCount();
    if (PanelHost* h = m_panel.host())
        h->SetCaption(m_panel.lblHdr[0]->text());
    fraFTP_Resize(0);
    m_panel.ResizeRemoteColumns();
}

void FtpPanel::showItemCount()
{
    if (m_panel.lblHdr[1])
        m_panel.lblHdr[1]->setText(QString::number(m_remoteList->rowCount()));
}

void FtpPanel::renameRefused(const QString& sParam)
{
    const qsizetype bar = sParam.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return;
    // Both sides may be paths; the rows show names.
    const QString restored = nameOf(QStringView(sParam).left(bar));
    RemoteListModel& list = *m_remoteList;
    const int r = list.rowNamed(nameOf(QStringView(sParam).mid(bar + 1)));
    if (r < 0 || restored.isEmpty())
        return;
    const QString refused = list.serverName(r);
    const bool folder = list.isFolderRow(r);
    list.setData(list.index(r, RemoteListModel::Name), restored, Qt::EditRole);
    if (!folder)
        return;
    list.setLinkName(r, restored);
    m_remoteTree->renameFolder(list.folder().child(refused), list.folder().child(restored));
}

void FtpPanel::fileGone(const QString& sParam)
{
    const qsizetype slash = sParam.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    const QString name = sParam.mid(slash + 1);
    RemoteListModel& list = *m_remoteList;
    int r = list.rowNamed(name);
    PurgeFtpCache(sParam.left(slash), true);
    // A folder of the same name may stand before the file.
    if (r >= 0 && list.isFolderRow(r))
        r = list.rowNamed(name, r + 1);
    if (r >= 0 && !list.isFolderRow(r))
        list.removeRow(r);
}

void FtpPanel::folderGone(const QString& sParam)
{
    const qsizetype slash = sParam.lastIndexOf(QLatin1Char('/'));
    bool found = false;
    if (slash >= 0) {
        if (const int r = m_remoteList->rowTagged(sParam.mid(slash)); r >= 0) {
            m_remoteList->removeRow(r);
            found = true;
        }
    }
    RemoteTreeModel& tree = *m_remoteTree;
    if (!found && tree.isEmpty())
        return;
    const QModelIndex node = tree.find(RemotePath::Normalised(sParam));
    if (!node.isValid())
        return;
    if (const QModelIndex parent = node.parent(); parent.isValid())
        PurgeFtpCache(tree.path(parent).key(), false);
    tree.removeNode(node);
}

void FtpPanel::folderNotMade(const QString& sParam)
{
    const qsizetype lf = sParam.indexOf(QLatin1Char('\n'));
    const QString reply = lf < 0 ? sParam : sParam.left(lf);
    const QString path = lf < 0 ? QString() : sParam.mid(lf + 1);
    // The name was asked for in a box: the answer comes in one, once the
    // engine's event has returned.
    const QString text = QStringLiteral("The folder \"") + path
        + QStringLiteral("\" was not made. The server said: ") + reply;
    QPointer<FtpPanel> alive(this);
    QMetaObject::invokeMethod(
        this,
        [alive, text] {
            if (alive)
                Prompts::instance().messageBox(&alive->m_panel, QMessageBox::Warning,
                    QStringLiteral("Make Directory"), text, QMessageBox::Ok, QMessageBox::Ok);
        },
        Qt::QueuedConnection);
}

void FtpPanel::connected()
{
    ShowRemoteView();
    m_panel.bConnected = true;
    fraFTP_Resize(1);
    // The bookmarks' widths go: a listed date and time is shown whole.
    m_panel.ResizeRemoteColumns();
    QString root;
    FillRemoteListing(root, true);
    UpdateLogQueueButton();
}

void FtpPanel::ShowRemoteView()
{
    m_remoteTree->clear();
    m_remoteList->clear();
    SetViewModel(m_panel.tvFTP, m_remoteTree);
    QTreeView* list = m_panel.lvArray[0];
    SetViewModel(list, m_remoteList);
    list->setSelectionBehavior(QAbstractItemView::SelectItems);
    list->setAllColumnsShowFocus(false);
    // The settings view shows its label column first; the remote view starts with the name.
    if (QHeaderView* columns = list->header(); columns->visualIndex(0) != 0)
        columns->moveSection(columns->visualIndex(0), 0);
}

void FtpPanel::mWorkers_TransferProgress(qint16 WorkerIndex, const QString& sTransferType,
    const QString& sFileName, const QString& sStats, const QString& sProgress,
    const QString& sIncrement)
{
    if (!validWorker(WorkerIndex))
        return;
    const size_t i = size_t(WorkerIndex);
    SetSpawnText(
        WorkerIndex, sStats, sFileName + QStringLiteral(" (") + sTransferType + QLatin1Char(')'));
    qsizetype progressRead = 0;
    qsizetype incrementRead = 0;
    const double p = LeadingNumber(sProgress, &progressRead);
    const double increment = LeadingNumber(sIncrement, &incrementRead);
    QLabel* bar = lblProgress[i];
    QGroupBox* frame = fraSpawn[i];
    // A text that is no number leaves the bar as it was.
    if (progressRead > 0 && incrementRead > 0) {
        if (bar->property("Tag").toString() != sProgress) {
            bar->setProperty("Tag", sProgress);
            bar->setText(QString::number(p * 100, 'g', 12) + QLatin1Char('%'));
        }
        bar->show();
        const int frameWidth = WidthTwips(frame);
        const int length = qBound(0, int(p * (increment + frameWidth)), 1 << 24);
        const TransferKind kind = ParseTransferType(sTransferType);
        const bool growsLeft = kind == TransferKind::Upload || kind == TransferKind::FxpRetr;
        const int left = growsLeft ? (frameWidth - 30) - length : 30;
        MoveTwips(bar, left, TopTwips(bar), length, HeightTwips(bar));
    }
    frame->show();
}

void FtpPanel::mWorkers_Closed(qint16 WorkerIndex)
{
    if (!validWorker(WorkerIndex))
        return;
    fraSpawn[size_t(WorkerIndex)]->setTitle(QString());
    fraSpawn[size_t(WorkerIndex)]->hide();
    if (WorkerIndex == 0) {
        m_panel.bConnected = false;
        UpdateLogQueueButton();
        ShowBookmarkTree();
        // Also when the tree never left the bookmarks (a connection refused):
        // the tab names what the panel shows, not the site.
        if (PanelHost* h = m_panel.host())
            h->SetTabCaption(&m_panel, kBookmarksTabCaption);
    } else {
        fraFTP_Resize(1);
    }
}

void FtpPanel::mWorkers_Status(qint16 WorkerIndex, const QString& sMsg)
{
    if (!validWorker(WorkerIndex))
        return;
    const size_t i = size_t(WorkerIndex);
    if (!sMsg.isEmpty()) {
        // The idle blink mark is code 249 of the engine's code page, which
        // the status font of the design drew as a dot.
        QString text = sMsg;
        if (WorkerIndex == 0 && text.endsWith(QStringLiteral(" \u00F9")))
            text.back() = QChar(0x2219);
        SetSpawnText(WorkerIndex,
            QStringLiteral("w") + QString::number(WorkerIndex) + QLatin1Char(' ') + text);
        fraSpawn[i]->show();
        return;
    }
    fraSpawn[i]->hide();
    if (!m_panel.lvArray[1]->isHidden())
        RefreshQueueView();
}

void FtpPanel::mWorkers_TransferComplete(qint16 WorkerIndex, const QString& sMsg)
{
    showDownloadedFile(WorkerIndex);
    if (!sMsg.isEmpty()) {
        if (const QStandardItem* row = FindItemByTag(m_queue, sMsg))
            m_queue->removeRow(row->row());
    }
    if (validWorker(WorkerIndex))
        lblProgress[size_t(WorkerIndex)]->hide();
}

void FtpPanel::showDownloadedFile(int workerIndex)
{
    // The worker still holds the transfer it is raising the event for. A
    // list follows its folder's watcher, which sees names come and go but
    // not a file written over in place (0 or 1 byte over an older file).
    TransferInfo t;
    if (!validWorker(workerIndex) || !m_client->WorkerTransfer(workerIndex, &t)
        || ParseTransferType(t.TransferType, Qt::CaseInsensitive) != TransferKind::Download
        || t.FilePath.isEmpty())
        return;
    const QString folder = QDir::cleanPath(LocalNameOfRecordForm(t.FilePath));
    const bool first = m_downloadedInto.isEmpty();
    m_downloadedInto.insert(folder);
    if (!first)
        return;
    QTimer::singleShot(0, this, [this] {
        const QSet<QString> folders = std::exchange(m_downloadedInto, {});
        for (const QString& folder : folders)
            m_panel.ShowChangedItem(folder + QLatin1Char('/'));
    });
}
