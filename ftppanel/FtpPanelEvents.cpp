// The engine's six events in the panel: the log, the remote view, the worker
// frames and the queue view follow what the engine reports.
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>

#include "ftppanel/BookmarkStore.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpViewItems.h"
#include "panel/PanelHost.h"
#include "panel/fPanel.h"
#include "platform/helpers/LeadingNumber.h"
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

void clearRemoteList(QTreeWidget* list)
{
    list->clear();
    list->setCurrentItem(nullptr);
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
    QTreeWidget* list = m_panel.lvArray[0];
    switch (lEvent) {
    case FtpEventListEntry: {
        QString text = sParam;
        FillRemoteListing(text, false);
        showItemCount();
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
    case FtpEventQueueChanged:
        if (!m_panel.lvArray[1]->isHidden())
            RefreshQueueView();
        break;
    case FtpEventConnected:
        connected();
        break;
    case FtpEventDirChanging:
        clearRemoteList(list);
        break;
    case FtpEventQuitting:
        m_panel.bConnected = false;
        clearRemoteList(list);
        m_panel.tvFTP->clear();
        break;
    case FtpEventCurrentDir:
        if (m_panel.bConnected) {
            QTreeWidgetItem* node = FindNodeByKey(m_panel.tvFTP, SelectRemotePathNode(sParam));
            m_panel.tvFTP->setCurrentItem(node);
            // Every folder change, up as well as down, names the tab.
            if (PanelHost* h = m_panel.host(); h && node)
                h->SetTabCaption(&m_panel, node->text(0));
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
    m_panel.lblHdr[0]->setText(host + ControlTag(m_panel.lvArray[0]));
    showItemCount();
    if (PanelHost* h = m_panel.host())
        h->SetCaption(m_panel.lblHdr[0]->text());
    fraFTP_Resize(0);
}

void FtpPanel::showItemCount()
{
    if (m_panel.lblHdr[1])
        m_panel.lblHdr[1]->setText(QString::number(m_panel.lvArray[0]->topLevelItemCount()));
}

void FtpPanel::renameRefused(const QString& sParam)
{
    const qsizetype bar = sParam.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return;
    // Both sides may be paths; the rows show names.
    const auto nameOf = [](QStringView path) {
        return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toString();
    };
    const QString restored = nameOf(QStringView(sParam).left(bar));
    QTreeWidget* list = m_panel.lvArray[0];
    QTreeWidgetItem* item = FindItemByName(list, nameOf(QStringView(sParam).mid(bar + 1)));
    if (!item || restored.isEmpty())
        return;
    item->setText(0, restored);
    const QString tag = ItemTag(item);
    if (tag.isEmpty())
        return;
    const QString listTag = ControlTag(list);
    if (QTreeWidgetItem* node = FindNodeByKey(m_panel.tvFTP, listTag + tag)) {
        node->setText(0, restored);
        RekeyNode(node, listTag + QLatin1Char('/') + restored);
    }
    SetItemTag(item, QLatin1Char('/') + restored);
}

void FtpPanel::fileGone(const QString& sParam)
{
    const qsizetype slash = sParam.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    const QString name = sParam.mid(slash + 1);
    QTreeWidget* list = m_panel.lvArray[0];
    QTreeWidgetItem* item = FindItemByName(list, name);
    PurgeFtpCache(sParam.left(slash), true);
    // A folder of the same name may stand before the file.
    if (item && !ItemTag(item).isEmpty())
        item = FindItemByName(list, name, list->indexOfTopLevelItem(item) + 1);
    if (item && ItemTag(item).isEmpty())
        delete item;
}

void FtpPanel::folderGone(const QString& sParam)
{
    const qsizetype slash = sParam.lastIndexOf(QLatin1Char('/'));
    bool found = false;
    if (slash >= 0) {
        if (QTreeWidgetItem* item = FindItemByTag(m_panel.lvArray[0], sParam.mid(slash))) {
            delete item;
            found = true;
        }
    }
    QTreeWidget* tree = m_panel.tvFTP;
    if (!found && tree->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* node = FindNodeByKey(tree, sParam);
    if (!node)
        return;
    if (QTreeWidgetItem* parent = node->parent())
        PurgeFtpCache(ItemKey(parent), false);
    delete node;
}

void FtpPanel::connected()
{
    m_panel.tvFTP->clear();
    clearRemoteList(m_panel.lvArray[0]);
    m_panel.bConnected = true;
    fraFTP_Resize(1);
    QTreeWidget* list = m_panel.lvArray[0];
    list->setHeaderLabels({ QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Date"),
        QStringLiteral("Attributes") });
    list->setSelectionBehavior(QAbstractItemView::SelectItems);
    list->setAllColumnsShowFocus(false);
    // The settings view shows its label column first; the remote view starts with the name.
    if (QHeaderView* columns = list->header(); columns->visualIndex(0) != 0)
        columns->moveSection(columns->visualIndex(0), 0);
    // The bookmarks' widths go: a listed date and time is shown whole.
    m_panel.ResizeRemoteColumns();
    QString root;
    FillRemoteListing(root, true);
    UpdateLogQueueButton();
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
    if (!sMsg.isEmpty())
        delete FindItemByTag(m_panel.lvArray[1], sMsg);
    if (validWorker(WorkerIndex))
        lblProgress[size_t(WorkerIndex)]->hide();
}
