// The site settings editor: the rows of the default site or of a site in the
// list lvArray(0), and what an edit of a row stores; while connected the
// list's edit renames the remote item instead.
#include "ftppanel/FtpBookmarks.h"

#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QThread>
#include <QTreeView>
#include <algorithm>

#include "ftppanel/BookmarkStore.h"
#include "ftppanel/FtpViewItems.h"
#include "ftppanel/RemoteListModel.h"
#include "ftppanel/RemoteTreeModel.h"
#include "ftppanel/SiteSettingRules.h"
#include "panel/PanelHost.h"
#include "panel/fPanel.h"
#include "platform/dataprotect/DataProtect.h"
#include "platform/helpers/LeadingNumber.h"
#include "platform/registry/SettingsStore.h"

namespace {

// Counts the ancestors of a node, which must not be null. A top-level item has no parent in Qt's
// model, so it gives 0, its child 1 and a grandchild 2; ShowSettingsRows picks its case by these
// numbers.
int Depth(const QStandardItem* node)
{
    int depth = 0;
    for (const QStandardItem* p = node->parent(); p; p = p->parent())
        ++depth;
    return depth;
}

// Refuses the slash, which would split the name into a path, and the control characters. CR and LF
// are among those and would end an FTP command line early.
bool IsRemoteNameChar(QChar c)
{
    return c != QLatin1Char('/') && c.unicode() >= 0x20 && c.unicode() != 0x7F;
}

} // namespace

void FtpBookmarks::tvFTP_NodeClick(const QModelIndex& node)
{
    if (!node.isValid())
        return;
    QStandardItem* bookmark = BookmarkNode(node);
    // scrollTo opens collapsed parents, which makes the tree report them as expanded, so the flag
    // is up during that call. It goes back to its former value, not to false, for a caller that
    // had raised it already.
    const bool keep = m_keepChildren;
    m_keepChildren = true;
    m_panel.tvFTP->scrollTo(node);
    m_keepChildren = keep;
    // ShowSettingsRows just appends, so the rows of the node shown before have to go first.
    ClearList(m_panel.lvArray[0]);
    // The design's pause before every node is shown.
    QThread::msleep(100);
    if (m_panel.bConnected) {
        if (m_hooks.NodeClickConnected)
            m_hooks.NodeClickConnected(node);
        return;
    }
    if (bookmark)
        ShowSettingsRows(bookmark);
}

// Fills the settings list by the node's depth: the top level shows the defaults, a folder has a
// header but no rows, and a site shows its own values read together with the defaults. A deeper
// node adds nothing and leaves the headers as they were.
void FtpBookmarks::ShowSettingsRows(QStandardItem* node)
{
    QStandardItemModel* list = m_settings;
    const auto setHeader = [list](int column, const QString& text) {
        list->setHeaderData(column, Qt::Horizontal, text);
    };
    QList<SiteSettingRow> rows;
    switch (Depth(node)) {
    case 0:
        setHeader(1, QStringLiteral("Default Ftp Site"));
        rows = DefaultSiteRows(RegListValues(HKEY_CURRENT_USER, DefaultSiteKey()));
        if (m_hooks.UpdateLogQueueButton)
            m_hooks.UpdateLogQueueButton();
        break;
    case 1:
        setHeader(1, QStringLiteral("Site Folder"));
        m_panel.lvArray[1]->hide();
        break;
    case 2: {
        const QString path = FullPath(node);
        // Set for a site alone: showing the top level or a folder leaves the path of the last site
        // here.
        m_panel.tvFTP->setProperty("Tag", path);
        QString host;
        // SiteRows gets both sets of values and also hands back the host, which becomes the header
        // of the value column.
        rows = SiteRows(RegListValues(HKEY_CURRENT_USER, DefaultSiteKey()),
            RegListValues(HKEY_CURRENT_USER, BookmarkKey(path)), &host);
        setHeader(0, QStringLiteral("Properties"));
        setHeader(1, host);
        if (m_hooks.UpdateLogQueueButton)
            m_hooks.UpdateLogQueueButton();
        break;
    }
    default:
        break;
    }
    for (const SiteSettingRow& row : rows) {
        auto* item = new QStandardItem(row.text);
        item->setEditable(true);
        // The tag is needed again on an edit: tag and label put together give the name under which
        // the value is stored.
        SetItemTag(item, row.tag);
        SetItemImage(item, row.image);
        list->appendRow({ item, new QStandardItem(row.label) });
    }

    if (m_panel.lblHdr[0])
        m_panel.lblHdr[0]->setText(QStringLiteral("Skelvo"));
    if (m_panel.lblHdr[1])
        m_panel.lblHdr[1]->setText(QString::number(list->rowCount()));
    if (PanelHost* host = m_panel.host()) {
        host->SetCaption(QStringLiteral("Ftp Bookmarks"));
        host->SetTabCaption(&m_panel, kBookmarksTabCaption);
    }
    // The label column stands left of the value, as wide as its labels.
    QHeaderView* columns = m_panel.lvArray[0]->header();
    // This moves the place on screen, not the column number: the value stays column 0, the one
    // column LabelEditDelegate lets the user edit.
    if (columns->count() >= 2 && columns->visualIndex(1) != 0)
        columns->moveSection(columns->visualIndex(1), 0);
    m_panel.ResizeRemoteColumns();
}

// Stores an edited row and leaves in newString the text the row is to show, which may differ from
// what was typed. With cancel set, the delegate keeps the old text.
void FtpBookmarks::lvArray_AfterLabelEdit(
    int index, const QModelIndex& edited, bool& cancel, QString& newString)
{
    // bEditingLabel stays set: the Enter that ends the edit reaches the
    // list's key handler next and must not open the row.
    if (index != 0 || !edited.isValid())
        return;
    if (m_panel.bConnected) {
        RenameRemoteItem(edited.row(), cancel, newString);
        return;
    }
    // An index of another model has a row number that means nothing in m_settings, so it is
    // dropped here.
    QStandardItem* row = edited.model() == m_settings ? m_settings->item(edited.row()) : nullptr;
    QStandardItem* node = CurrentNode();
    if (!node || !row)
        return;
    const QString label = m_settings->item(edited.row(), 1)->text();
    const QString path = FullPath(node);
    // An edit under the top-level node changes the defaults, one under another node changes that
    // node's own key.
    const QString key = path == kBookmarkRootText ? DefaultSiteKey() : BookmarkKey(path);
    QString valueName = ItemTag(row) + label;
    const qint32 slot = LeadingInt(valueName);
    // The host is stored under an empty value name instead of tag plus label, and as typed,
    // without passing StoredSettingText.
    if (slot == SlotHost) {
        valueName.clear();
    } else if (valueName.compare(kPasswordValueName, Qt::CaseInsensitive) == 0) {
        // The row only ever shows the mask; the store only ever holds the
        // protected text.
        if (newString == kPasswordMask) {
            // The mask came back untouched, so nothing was typed. Going on would store the mask
            // itself as the password.
            cancel = true;
            return;
        }
        bool ok = false;
        const QString stored = platform::ProtectText(newString, &ok);
        // The mask replaces the typed text before the result is looked at, so that the plain
        // password is not handed back to the row on either path.
        newString = kPasswordMask;
        if (!ok) {
            cancel = true;
            return;
        }
        RegWriteValue(HKEY_CURRENT_USER, key, valueName, stored, false);
        SetItemImage(row, kImageSiteValue);
        return;
    } else {
        const std::optional<QString> stored = StoredSettingText(slot, newString);
        if (!stored) {
            // The old value stays, in the store and in the row.
            TellLater(label + QLatin1Char(' ') + SettingRuleText(slot) + QStringLiteral(": \"")
                + newString.left(64) + QStringLiteral("\" is not stored; it stays \"")
                + row->text().left(64) + QStringLiteral("\"."));
            cancel = true;
            return;
        }
        // The row takes the text in its stored form, so that list and store agree.
        newString = *stored;
    }
    RegWriteValue(HKEY_CURRENT_USER, key, valueName, newString, false);
    SetItemImage(row, kImageSiteValue);
    // A site's header shows its host: the new one from now on.
    if (slot == SlotHost && Depth(node) == 2)
        m_settings->setHeaderData(1, Qt::Horizontal, newString);
}

// Renames a remote item by queueing two commands, then brings the link name and the folder tree in
// line. An unchanged text queues nothing, and a name that cannot be sent cancels the edit.
void FtpBookmarks::RenameRemoteItem(int row, bool& cancel, QString& newString)
{
    // The view may show the settings model instead, and then the cast gives null.
    auto* list = qobject_cast<RemoteListModel*>(m_panel.lvArray[0]->model());
    if (!list || row < 0 || row >= list->rowCount())
        return;
    const QString oldText = list->row(row).text;
    if (oldText == newString)
        return;
    const bool folderRow = list->isFolderRow(row);
    // A link row shows "name -> target"; the server knows it by its name.
    const QString oldName = list->serverName(row);
    QString newName = newString;
    // For a row "pub -> /srv/pub" with the server name "pub" the tail is " -> /srv/pub". Typing
    // "www -> /srv/pub" is cut to "www", and "www" alone is taken as it is. A plain folder has an
    // empty tail, so nothing is cut.
    const QString linkTail = oldText.mid(oldName.size());
    if (folderRow && !linkTail.isEmpty() && oldText.startsWith(oldName)
        && newName.endsWith(linkTail) && newName.size() > linkTail.size())
        newName.chop(linkTail.size());
    // The empty name needs its own test, since all_of is true for an empty range.
    if (newName.isEmpty() || !std::all_of(newName.begin(), newName.end(), IsRemoteNameChar)) {
        cancel = true;
        return;
    }
    const RemotePath folder = list->folder();
    const RemotePath oldPath = folder.child(oldName);
    const RemotePath newPath = folder.child(newName);
    // FTP wants RNTO directly after its RNFR, so nothing may be queued between the two.
    AddCommand(CmdRnfr, oldPath.key());
    AddCommand(CmdRnto, newPath.key());
    if (!folderRow)
        return;
    // Has an effect on a link row alone. Without it serverName would go on giving the old name,
    // and the next command for the row would use it.
    list->setLinkName(row, newName);
    if (auto* tree = qobject_cast<RemoteTreeModel*>(m_panel.tvFTP->model()))
        tree->renameFolder(oldPath, newPath);
}
