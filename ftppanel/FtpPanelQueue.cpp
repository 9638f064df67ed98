// The queue view: the transfers the engine holds now and the queue files
// waiting for its site, one row per queue file.
#include <QFileInfo>
#include <QLabel>
#include <QStandardItemModel>
#include <QTreeView>

#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpViewItems.h"
#include "panel/fPanel.h"
#include "platform/files/ServerText.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/propertybag/CleanFileName.h"
#include "platform/propertybag/QueueFile.h"

namespace {

enum QueueColumn { File = 0, Time = 1, Type = 2, From = 3, To = 4, QueueColumns = 5 };

} // namespace

void FtpPanel::UpdateLogQueueButton()
{
    QTreeView* queue = m_panel.lvArray[1];
    m_queue->setRowCount(0);
    queue->setFrameShape(QFrame::NoFrame);
    RefreshQueueView();
    if (m_queue->rowCount() > 0) {
        queue->show();
        queue->raise();
        cmdFTP[3]->setText(QStringLiteral("Log"));
    } else {
        queue->hide();
        cmdFTP[3]->setText(QStringLiteral("Queue"));
    }
}

void FtpPanel::RefreshQueueView()
{
    if (m_client->isEmpty())
        return;
    for (int i = 0; i < m_queue->rowCount(); ++i)
        SetItemImage(m_queue->item(i), FtpImage::QueueStale);
    // Every slot, whatever MaxWorkers says now: a worker started under a
    // higher maximum may still be running.
    for (int i = 0; i < kWorkerFrames; ++i) {
        TransferInfo running;
        if (m_client->WorkerTransfer(i, &running))
            AddQueueRow(running, FtpImage::QueueRunning);
    }
    const QList<TransferInfo> waiting = m_client->Transfers();
    for (const TransferInfo& t : waiting)
        AddQueueRow(t, FtpImage::QueueWaiting);
    addQueueFileRows();
}

void FtpPanel::addQueueFileRows()
{
    // The engine takes one queue file per poll tick: the others wait in
    // FtpTmpB, and are the site's transfers all the same.
    const QString folder = WorkingFolderPath(WorkingFolder::FtpTmpB);
    const QString site = m_client->SiteKey();
    if (folder.isEmpty() || site.isEmpty())
        return;
    const QStringList names = platform::QueueFileNames(folder, CleanFileName(site));
    for (const QString& name : names) {
        QObject record;
        const QString path = folder + QLatin1Char('/') + name;
        if (!platform::ReadQueueFile(path, record, nullptr))
            continue;
        TransferInfo t = SkelvoClient::ReadTransfer(record);
        if (t.SiteKey != site)
            continue;
        t.Batch = path;
        AddQueueRow(t, FtpImage::QueueWaiting);
    }
    // A file the engine has taken since has a row under its new name.
    for (int i = m_queue->rowCount() - 1; i >= 0; --i) {
        const QStandardItem* row = m_queue->item(i);
        const QString key = ItemKey(row);
        if (ItemImage(row) == FtpImage::QueueStale && key.startsWith(folder + QLatin1Char('/'))
            && !QFileInfo::exists(key))
            m_queue->removeRow(i);
    }
}

void FtpPanel::AddQueueRow(const TransferInfo& t, int icon)
{
    if (t.Batch.isEmpty())
        return;
    if (QStandardItem* row = FindItemByTag(m_queue, t.Batch)) {
        if (ItemImage(row) != icon)
            SetItemImage(row, icon);
        return;
    }
    QList<QStandardItem*> cells;
    for (int c = 0; c < QueueColumns; ++c) {
        cells << new QStandardItem;
        cells.back()->setEditable(false);
    }
    QStandardItem* row = cells.first();
    SetItemKey(row, t.Batch);
    SetItemTag(row, t.Batch);
    SetItemImage(row, icon);
    const auto setText
        = [&cells](int column, const QString& text) { cells[column]->setText(text); };
    QString name = t.FileName;
    if (name == QLatin1String("*")) {
        const qsizetype backslash = t.RemotePath.lastIndexOf(QLatin1Char('\\'));
        name = t.RemotePath.mid(backslash + 1) + QLatin1Char('*');
    }
    setText(Type, t.TransferType);
    // Records keep names in their one-to-one form, and an upload's levels
    // below its folder with "\"; shown as paths are written.
    const auto shownPath = [](const QString& path) {
        return DisplayServerText(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    };
    setText(File, DisplayServerText(name));
    switch (ParseTransferType(t.TransferType)) {
    case TransferKind::Download:
        setText(From, shownPath(t.RemotePath));
        setText(To, shownPath(t.FilePath));
        break;
    case TransferKind::Upload:
        setText(From, shownPath(t.FilePath));
        setText(To, shownPath(t.RemotePath));
        break;
    case TransferKind::FxpRetr:
        setText(From, t.RemotePath);
        setText(To, t.FXP);
        break;
    default:
        break;
    }
    m_queue->appendRow(cells);
}
