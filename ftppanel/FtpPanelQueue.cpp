// The queue view: the transfers the engine holds now, one row per queue file.
#include <QLabel>
#include <QTreeWidget>

#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpViewItems.h"
#include "panel/fPanel.h"

namespace {

enum QueueColumn { File = 0, Time = 1, Type = 2, From = 3, To = 4 };

} // namespace

void FtpPanel::UpdateLogQueueButton()
{
    QTreeWidget* queue = m_panel.lvArray[1];
    queue->clear();
    queue->setFrameShape(QFrame::NoFrame);
    RefreshQueueView();
    if (queue->topLevelItemCount() > 0) {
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
    QTreeWidget* queue = m_panel.lvArray[1];
    for (int i = 0; i < queue->topLevelItemCount(); ++i)
        SetItemImage(queue->topLevelItem(i), FtpImage::QueueStale);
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
}

void FtpPanel::AddQueueRow(const TransferInfo& t, int icon)
{
    if (t.Batch.isEmpty())
        return;
    QTreeWidget* queue = m_panel.lvArray[1];
    if (QTreeWidgetItem* row = FindItemByTag(queue, t.Batch)) {
        if (ItemImage(row) != icon)
            SetItemImage(row, icon);
        return;
    }
    auto* row = new QTreeWidgetItem(queue);
    SetItemKey(row, t.Batch);
    SetItemTag(row, t.Batch);
    SetItemImage(row, icon);
    QString name = t.FileName;
    if (name == QLatin1String("*")) {
        const qsizetype backslash = t.RemotePath.lastIndexOf(QLatin1Char('\\'));
        name = t.RemotePath.mid(backslash + 1) + QLatin1Char('*');
    }
    row->setText(File, name);
    row->setText(Type, t.TransferType);
    switch (ParseTransferType(t.TransferType)) {
    case TransferKind::Download:
        row->setText(From, t.RemotePath);
        row->setText(To, t.FilePath);
        break;
    case TransferKind::Upload:
        row->setText(From, t.FilePath);
        row->setText(To, t.RemotePath);
        break;
    case TransferKind::FxpRetr:
        row->setText(From, t.RemotePath);
        row->setText(To, t.FXP);
        break;
    default:
        break;
    }
}
