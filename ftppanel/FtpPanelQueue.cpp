// The queue view: the transfers the engine holds now and the queue files
// waiting for its site, one row per queue file.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTreeWidget>

#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpViewItems.h"
#include "panel/fPanel.h"
#include "platform/files/ServerText.h"
#include "platform/helpers/mAppPaths.h"
#include "platform/propertybag/CleanFileName.h"
#include "platform/propertybag/QueueFile.h"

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
    addQueueFileRows();
}

void FtpPanel::addQueueFileRows()
{
    // The engine takes one queue file per poll tick: the others wait in
    // FtpTmpB, and are the site's transfers all the same.
    const QString folder = AppDataFolder(QStringLiteral("FtpTmpB"));
    const QString site = m_client->SiteKey();
    if (folder.isEmpty() || site.isEmpty())
        return;
    QTreeWidget* queue = m_panel.lvArray[1];
    const QString prefix = CleanFileName(site);
    const QString suffix = QLatin1Char('.') + platform::kQueueExtension;
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        if (!name.startsWith(prefix) || !name.endsWith(suffix))
            continue;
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
    for (int i = queue->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* row = queue->topLevelItem(i);
        const QString key = ItemKey(row);
        if (ItemImage(row) == FtpImage::QueueStale && key.startsWith(folder + QLatin1Char('/'))
            && !QFileInfo::exists(key))
            delete row;
    }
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
    row->setText(Type, t.TransferType);
    // Records keep names in their one-to-one form, and an upload's levels
    // below its folder with "\"; shown as paths are written.
    const auto shownPath = [](const QString& path) {
        return DisplayServerText(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    };
    row->setText(File, DisplayServerText(name));
    switch (ParseTransferType(t.TransferType)) {
    case TransferKind::Download:
        row->setText(From, shownPath(t.RemotePath));
        row->setText(To, shownPath(t.FilePath));
        break;
    case TransferKind::Upload:
        row->setText(From, shownPath(t.FilePath));
        row->setText(To, shownPath(t.RemotePath));
        break;
    case TransferKind::FxpRetr:
        row->setText(From, t.RemotePath);
        row->setText(To, t.FXP);
        break;
    default:
        break;
    }
}
