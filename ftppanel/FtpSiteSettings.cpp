// The site settings editor: the rows of the default site or of a site in the
// list lvArray(0), and what an edit of a row stores; while connected the
// list's edit renames the remote item instead.
#include "ftppanel/FtpBookmarks.h"

#include <QHeaderView>
#include <QLabel>
#include <QThread>
#include <QTreeWidget>

#include "ftppanel/BookmarkStore.h"
#include "ftppanel/FtpViewItems.h"
#include "ftppanel/SiteSettingRules.h"
#include "panel/PanelHost.h"
#include "panel/fPanel.h"
#include "platform/dataprotect/DataProtect.h"
#include "platform/helpers/LeadingNumber.h"
#include "platform/registry/SettingsStore.h"

namespace {

int Depth(const QTreeWidgetItem* node)
{
    int depth = 0;
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        ++depth;
    return depth;
}

bool IsRemoteNameChar(QChar c)
{
    return c != QLatin1Char('/') && c.unicode() >= 0x20 && c.unicode() != 0x7F;
}

} // namespace

void FtpBookmarks::tvFTP_NodeClick(QTreeWidgetItem* node)
{
    if (!node)
        return;
    QTreeWidget* list = m_panel.lvArray[0];
    MakeVisible(node);
    list->clear();
    list->setCurrentItem(nullptr);
    // The design's pause before every node is shown.
    QThread::msleep(100);
    if (m_panel.bConnected) {
        if (m_hooks.NodeClickConnected)
            m_hooks.NodeClickConnected(node);
        return;
    }
    ShowSettingsRows(node);
}

void FtpBookmarks::ShowSettingsRows(QTreeWidgetItem* node)
{
    QTreeWidget* list = m_panel.lvArray[0];
    QTreeWidgetItem* header = list->headerItem();
    QList<SiteSettingRow> rows;
    switch (Depth(node)) {
    case 0:
        header->setText(1, QStringLiteral("Default Ftp Site"));
        rows = DefaultSiteRows(RegListValues(HKEY_CURRENT_USER, DefaultSiteKey()));
        if (m_hooks.UpdateLogQueueButton)
            m_hooks.UpdateLogQueueButton();
        break;
    case 1:
        header->setText(1, QStringLiteral("Site Folder"));
        m_panel.lvArray[1]->hide();
        break;
    case 2: {
        const QString path = FullPath(node);
        m_panel.tvFTP->setProperty("Tag", path);
        QString host;
        rows = SiteRows(RegListValues(HKEY_CURRENT_USER, DefaultSiteKey()),
            RegListValues(HKEY_CURRENT_USER, BookmarkKey(path)), &host);
        header->setText(0, QStringLiteral("Properties"));
        header->setText(1, host);
        if (m_hooks.UpdateLogQueueButton)
            m_hooks.UpdateLogQueueButton();
        break;
    }
    default:
        break;
    }
    for (const SiteSettingRow& row : rows) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, row.text);
        item->setText(1, row.label);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        SetItemTag(item, row.tag);
        SetItemImage(item, row.image);
    }

    if (m_panel.lblHdr[0])
        m_panel.lblHdr[0]->setText(QStringLiteral("Skelvo"));
    if (m_panel.lblHdr[1])
        m_panel.lblHdr[1]->setText(QString::number(list->topLevelItemCount()));
    if (PanelHost* host = m_panel.host()) {
        host->SetCaption(QStringLiteral("Ftp Bookmarks"));
        host->SetTabCaption(&m_panel, kBookmarksTabCaption);
    }
    // The label column stands left of the value.
    QHeaderView* columns = list->header();
    if (columns->count() >= 2 && columns->visualIndex(1) != 0)
        columns->moveSection(columns->visualIndex(1), 0);
}

void FtpBookmarks::lvArray_AfterLabelEdit(
    int index, QTreeWidgetItem* row, bool& cancel, QString& newString)
{
    // bEditingLabel stays set: the Enter that ends the edit reaches the
    // list's key handler next and must not open the row.
    if (index != 0 || !row)
        return;
    if (m_panel.bConnected) {
        RenameRemoteItem(row, cancel, newString);
        return;
    }
    QTreeWidgetItem* node = m_panel.tvFTP->currentItem();
    if (!node)
        return;
    const QString path = FullPath(node);
    const QString key = path == kBookmarkRootText ? DefaultSiteKey() : BookmarkKey(path);
    QString valueName = ItemTag(row) + row->text(1);
    const qint32 slot = LeadingInt(valueName);
    if (slot == kHostSlot) {
        valueName.clear();
    } else if (valueName.compare(kPasswordValueName, Qt::CaseInsensitive) == 0) {
        // The row only ever shows the mask; the store only ever holds the
        // protected text.
        if (newString == kPasswordMask) {
            cancel = true;
            return;
        }
        bool ok = false;
        const QString stored = platform::ProtectText(newString, &ok);
        newString = kPasswordMask;
        if (!ok) {
            cancel = true;
            return;
        }
        RegWriteValue(HKEY_CURRENT_USER, key, valueName, stored, false);
        SetItemImage(row, kImageSiteValue);
        return;
    } else {
        const QString typed = newString;
        newString = StoredSettingText(slot, newString);
        if (newString != typed)
            TellLater(row->text(1) + QLatin1Char(' ') + SettingRuleText(slot)
                + QStringLiteral(": \"") + typed.left(64) + QStringLiteral("\" is stored as \"")
                + newString + QStringLiteral("\"."));
    }
    RegWriteValue(HKEY_CURRENT_USER, key, valueName, newString, false);
    SetItemImage(row, kImageSiteValue);
    // A site's header shows its host: the new one from now on.
    if (slot == kHostSlot && Depth(node) == 2)
        m_panel.lvArray[0]->headerItem()->setText(1, newString);
}

void FtpBookmarks::RenameRemoteItem(QTreeWidgetItem* row, bool& cancel, QString& newString)
{
    const QString oldText = row->text(0);
    if (oldText == newString)
        return;
    const QString rowTag = ItemTag(row);
    // A link row shows "name -> target"; the server knows it by its name.
    const QString oldName = rowTag.isEmpty() ? oldText : rowTag.mid(1);
    QString newName = newString;
    const QString linkTail = oldText.mid(oldName.size());
    if (!rowTag.isEmpty() && !linkTail.isEmpty() && oldText.startsWith(oldName)
        && newName.endsWith(linkTail) && newName.size() > linkTail.size())
        newName.chop(linkTail.size());
    if (newName.isEmpty() || !std::all_of(newName.begin(), newName.end(), IsRemoteNameChar)) {
        cancel = true;
        return;
    }
    const QString folder = m_panel.lvArray[0]->property("Tag").toString();
    const QString oldPath = folder + QLatin1Char('/') + oldName;
    const QString newPath = folder + QLatin1Char('/') + newName;
    AddCommand(CmdRnfr, oldPath);
    AddCommand(CmdRnto, newPath);
    if (rowTag.isEmpty())
        return;
    SetItemTag(row, QLatin1Char('/') + newName);
    if (QTreeWidgetItem* node = FindNodeByKey(m_panel.tvFTP, oldPath)) {
        RekeyNode(node, newPath);
        node->setText(0, newName);
    }
}
