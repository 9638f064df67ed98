// The bookmark tree: building it from the store, lazy expansion of the site
// folders, new folders and sites, delete, and renames through label edits.
#include "ftppanel/FtpBookmarks.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>

#include "ftppanel/BookmarkStore.h"
#include "ftppanel/FtpClipboardAddress.h"
#include "ftppanel/FtpViewItems.h"
#include "ftppanel/LabelEditDelegate.h"
#include "ftppanel/RemoteListModel.h"
#include "ftppanel/RemoteTreeModel.h"
#include "ftppanel/SiteSettingRules.h"
#include "panel/fPanel.h"
#include "platform/prompts/Prompts.h"

namespace {

constexpr int kItemOrderRole = Qt::UserRole + 19; // the node's place in the collection
constexpr int kPlaceholderRole = Qt::UserRole + 20; // the "-" child of an unread folder
constexpr int kBookmarkPathRole = Qt::UserRole + 21; // the node's own key below the Skelvo key
const QString kPlaceholderText = QStringLiteral("-");
constexpr int kImageRoot = 4;
constexpr int kImageSite = 4;
constexpr int kImageFolder = 54;

int Depth(const QStandardItem* node)
{
    int depth = 0;
    for (const QStandardItem* p = node->parent(); p; p = p->parent())
        ++depth;
    return depth;
}

// The node's children, read from the store again when it is next opened.
void RemoveChildren(QStandardItem* node)
{
    node->removeRows(0, node->rowCount());
}

bool IsNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// The design's key codes of the keys the tree acts on.
int DesignKeyCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_F2:
        return 113;
    case Qt::Key_F5:
        return 116;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Backspace:
        return 8;
    default:
        return 0;
    }
}

} // namespace

FtpBookmarks::FtpBookmarks(fPanel& panel, Hooks hooks)
    : QObject(&panel)
    , m_panel(panel)
    , m_hooks(std::move(hooks))
    , m_tree(new QStandardItemModel(this))
    , m_settings(new QStandardItemModel(this))
{
    QTreeView* tree = m_panel.tvFTP;
    // The program starts every label edit itself.
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setHeaderHidden(true);
    tree->setItemDelegate(new LabelEditDelegate(
        tree, [this] { tvFTP_BeforeLabelEdit(); },
        [this](const QModelIndex& node, QString& newString, bool& cancel) {
            tvFTP_AfterLabelEdit(node, cancel, newString);
        }));
    tree->installEventFilter(this);
    tree->viewport()->installEventFilter(this);
    connect(tree, &QTreeView::expanded, this,
        [this](const QModelIndex& node) { tvFTP_Expand(BookmarkNode(node)); });
    connect(tree, &QTreeView::clicked, this,
        [this](const QModelIndex& node) { tvFTP_NodeClick(node); });
    connect(tree, &QTreeView::doubleClicked, this, [this] {
        if (m_hooks.tvFTP_DblClick)
            m_hooks.tvFTP_DblClick();
    });

    QTreeView* list = m_panel.lvArray[0];
    // A click on the selected row edits its value; F2 is the list's own key
    // handler's (lvArray_KeyUp).
    list->setEditTriggers(QAbstractItemView::SelectedClicked);
    auto* rowEdits = new LabelEditDelegate(
        list, [this] { bEditingLabel = true; },
        [this](const QModelIndex& row, QString& newString, bool& cancel) {
            lvArray_AfterLabelEdit(0, row, cancel, newString);
        });
    rowEdits->setSecret([this](const QModelIndex& row) {
        const QStandardItem* item = ViewItem(m_panel.lvArray[0], row);
        return !m_panel.bConnected && item && item->model() == m_settings
            && (ItemTag(item) + row.siblingAtColumn(1).data().toString())
                   .compare(kPasswordValueName, Qt::CaseInsensitive)
            == 0;
    });
    list->setItemDelegate(rowEdits);
}

QString FtpBookmarks::FullPath(const QStandardItem* node)
{
    if (!node)
        return QString();
    // A bookmark node knows its key: texts joined with "\" could name another.
    const QVariant own = node->data(kBookmarkPathRole);
    if (own.isValid())
        return own.toString();
    QStringList parts;
    for (const QStandardItem* n = node; n; n = n->parent())
        parts.prepend(n->text());
    return parts.join(QLatin1Char('\\'));
}

QList<QStandardItem*> FtpBookmarks::NodesInOrder() const
{
    QList<QStandardItem*> nodes;
    QList<QStandardItem*> open;
    for (int i = m_tree->rowCount() - 1; i >= 0; --i)
        open.append(m_tree->item(i));
    while (!open.isEmpty()) {
        QStandardItem* node = open.takeLast();
        nodes.append(node);
        for (int i = node->rowCount() - 1; i >= 0; --i)
            open.append(node->child(i));
    }
    std::stable_sort(nodes.begin(), nodes.end(), [](QStandardItem* a, QStandardItem* b) {
        return a->data(kItemOrderRole).toLongLong() < b->data(kItemOrderRole).toLongLong();
    });
    return nodes;
}

QStandardItem* FtpBookmarks::Node(int index) const
{
    const QList<QStandardItem*> nodes = NodesInOrder();
    return index >= 1 && index <= nodes.size() ? nodes[index - 1] : nullptr;
}

int FtpBookmarks::NodeIndex(const QStandardItem* node) const
{
    return int(NodesInOrder().indexOf(node)) + 1;
}

QStandardItem* FtpBookmarks::BookmarkNode(const QModelIndex& index) const
{
    return index.model() == m_tree ? m_tree->itemFromIndex(index) : nullptr;
}

QStandardItem* FtpBookmarks::CurrentNode() const
{
    return BookmarkNode(m_panel.tvFTP->currentIndex());
}

QStandardItem* FtpBookmarks::AddNode(QStandardItem* parent, const QString& text, int image)
{
    auto* node = new QStandardItem(text);
    node->setEditable(true);
    node->setData(++m_nextOrder, kItemOrderRole);
    node->setData(parent ? FullPath(parent) + QLatin1Char('\\') + text : text, kBookmarkPathRole);
    SetItemImage(node, image);
    if (parent)
        parent->appendRow(node);
    else
        m_tree->appendRow(node);
    return node;
}

void FtpBookmarks::SetNodePath(QStandardItem* node, const QString& path)
{
    node->setData(path, kBookmarkPathRole);
    for (int i = 0; i < node->rowCount(); ++i)
        SetNodePath(node->child(i), path + QLatin1Char('\\') + node->child(i)->text());
}

QStandardItem* FtpBookmarks::ChildNamed(QStandardItem* parent, const QString& text) const
{
    for (int i = 0; i < parent->rowCount(); ++i)
        if (parent->child(i)->text() == text)
            return parent->child(i);
    return nullptr;
}

void FtpBookmarks::MakeVisible(QStandardItem* node)
{
    const bool keep = m_keepChildren;
    m_keepChildren = true;
    m_panel.tvFTP->scrollTo(node->index());
    m_keepChildren = keep;
}

void FtpBookmarks::SelectNode(QStandardItem* node)
{
    // Selecting scrolls to the node and so opens its folder.
    const bool keep = m_keepChildren;
    m_keepChildren = true;
    m_panel.tvFTP->setCurrentIndex(node->index());
    m_keepChildren = keep;
}

void FtpBookmarks::StartLabelEdit(QStandardItem* node)
{
    MakeVisible(node);
    SelectNode(node);
    m_panel.tvFTP->edit(node->index());
}

void FtpBookmarks::ShowBookmarkTree()
{
    QTreeView* tree = m_panel.tvFTP;
    if (tree->model() == m_tree && m_tree->rowCount() > 0
        && m_tree->item(0)->text() == kBookmarkRootText)
        return;

    m_panel.fraFTP_Resize(1);
    QTreeView* list = m_panel.lvArray[0];
    m_settings->setRowCount(0);
    SetViewModel(list, m_settings);
    m_panel.fraFTP_Resize(0);
    m_settings->setColumnCount(2);
    m_settings->setHorizontalHeaderLabels({ QStringLiteral("Properties"), QStringLiteral("Site") });
    list->setColumnWidth(0, 5000 / 15);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setRootIsDecorated(false);

    m_tree->clear();
    SetViewModel(tree, m_tree);
    QStandardItem* root = AddNode(nullptr, kBookmarkRootText, kImageRoot);
    AddNode(root, kPlaceholderText, kImageFolder)->setData(true, kPlaceholderRole);
    tree->expand(root->index());
    QPointer<FtpBookmarks> alive(this);
    QCoreApplication::processEvents();
    if (!alive)
        return;

    const QString tag = tree->property("Tag").toString();
    if (tag.isEmpty()) {
        if (QStandardItem* first = Node(1)) {
            SelectNode(first);
            tvFTP_NodeClick(first->index());
        }
        return;
    }
    // The site's own folder: "Work" must not open for "Work2\Mirror".
    for (QStandardItem* node : NodesInOrder()) {
        if (node->text() == kBookmarkRootText)
            continue;
        if (tag.startsWith(FullPath(node) + QLatin1Char('\\'))) {
            tree->expand(node->index());
            break;
        }
    }
    QCoreApplication::processEvents();
    if (!alive)
        return;
    for (QStandardItem* node : NodesInOrder()) {
        if (FullPath(node) == tag) {
            SelectNode(node);
            tvFTP_NodeClick(node->index());
            break;
        }
    }
}

void FtpBookmarks::tvFTP_Expand(QStandardItem* node)
{
    if (m_panel.bConnected || !node || m_keepChildren)
        return;
    RemoveChildren(node);
    const bool isRoot = node->parent() == nullptr;
    for (const QString& name : BookmarkChildren(FullPath(node))) {
        // A key another program named so that no path can address it alone
        // (empty, or holding the separator) is left out of the tree.
        if (!IsValidBookmarkName(name))
            continue;
        if (isRoot) {
            QStandardItem* folder = AddNode(node, name, kImageFolder);
            AddNode(folder, kPlaceholderText, kImageFolder)->setData(true, kPlaceholderRole);
        } else {
            AddNode(node, name, kImageSite);
        }
    }
}

void FtpBookmarks::tvFTP_MouseUp(Qt::MouseButton button)
{
    if (m_panel.bConnected)
        return;
    QStandardItem* node = CurrentNode();
    if (bEditingLabel && node)
        tvFTP_NodeClick(node->index());
    bEditingLabel = false;
    if (button != Qt::RightButton || !node)
        return;
    switch (Depth(node)) {
    case 0:
        NewSiteFolder(node);
        break;
    case 1:
        NewSite(node);
        break;
    case 2:
        StartLabelEdit(node);
        break;
    default:
        break;
    }
}

void FtpBookmarks::NewSiteFolder(QStandardItem* root)
{
    const QString name = CreateSiteFolder(FullPath(root));
    m_panel.tvFTP->expand(root->index());
    // Expanding a closed root has read the new folder already.
    QStandardItem* node = ChildNamed(root, name);
    if (!node)
        node = AddNode(root, name, kImageFolder);
    StartLabelEdit(node);
}

void FtpBookmarks::NewSite(QStandardItem* folder)
{
    const QClipboard* clipboard = QApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    const FtpClipboardAddress address = ReadFtpClipboardAddress(text);
    if (address.unusable) {
        // Before the new site's label edit, which a box would end. Never the
        // clipboard's text itself: it may hold a password.
        const QPersistentModelIndex at(folder->index());
        QPointer<FtpBookmarks> alive(this);
        Prompts::instance().messageBox(&m_panel, QMessageBox::Information, QString(),
            QStringLiteral("The clipboard holds no FTP address that can be used (such as "
                           "ftp://user:password@host:port/folder/, without blanks); the new "
                           "site takes the default host."),
            QMessageBox::Ok, QMessageBox::Ok);
        if (!alive || !at.isValid())
            return;
        folder = m_tree->itemFromIndex(at);
    }
    const QString folderPath = FullPath(folder);
    const QString name
        = FreeSiteName(folderPath, address.name.isEmpty() ? kNewSiteName : address.name);

    m_panel.tvFTP->expand(folder->index());
    QStandardItem* node = ChildNamed(folder, name);
    if (!node)
        node = AddNode(folder, name, kImageSite);
    WriteNewSite(folderPath + QLatin1Char('\\') + name,
        address.isAddress ? address.host : DefaultSiteHost(), address);

    MakeVisible(node);
    SelectNode(node);
    if (address.isAddress) {
        tvFTP_NodeClick(node->index());
        return;
    }
    StartLabelEdit(node);
}

void FtpBookmarks::tvFTP_KeyUp(int keyCode)
{
    if (m_panel.bConnected) {
        auto* remote = qobject_cast<RemoteTreeModel*>(m_panel.tvFTP->model());
        const QModelIndex node = m_panel.tvFTP->currentIndex();
        if (keyCode == 116 && remote && node.isValid()) {
            if (m_hooks.PurgeFtpCache)
                m_hooks.PurgeFtpCache(remote->path(node).key(), false);
            remote->removeChildren(node);
            ClearList(m_panel.lvArray[0]);
            AddCommand(CmdList, QString());
        } else if (keyCode == 8) {
            AddCommand(CmdCdup, QString());
        }
        return;
    }
    QStandardItem* node = CurrentNode();
    const int index = node ? NodeIndex(node) : 0;
    switch (keyCode) {
    case 46:
        if (node && index != 1)
            DeleteNode(node);
        break;
    case 113:
        if (node && index > 1)
            StartLabelEdit(node);
        break;
    case 13:
        if (node && index > 1) {
            if (bEditingLabel)
                tvFTP_NodeClick(node->index());
            else if (Depth(node) == 2 && m_hooks.tvFTP_DblClick)
                m_hooks.tvFTP_DblClick();
            bEditingLabel = false;
        }
        break;
    default:
        bEditingLabel = false;
        break;
    }
}

void FtpBookmarks::DeleteNode(QStandardItem* node)
{
    const QString path = FullPath(node);
    if (Depth(node) == 1 || !BookmarkChildren(path).isEmpty()) {
        const auto answer = Prompts::instance().messageBox(&m_panel, QMessageBox::Question,
            QString(), QStringLiteral("Delete :") + path + QStringLiteral(" ?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    if (!DeleteBookmark(path)) {
        TellLater(QStringLiteral("\"") + node->text() + QStringLiteral("\" could not be deleted."));
        return;
    }
    const int index = NodeIndex(node);
    if (QStandardItem* parent = node->parent())
        parent->removeRow(node->row());
    else
        m_tree->removeRow(node->row());
    QStandardItem* before = Node(index - 1);
    // The stand-in child of an unread folder is no bookmark: its folder is.
    if (before && before->data(kPlaceholderRole).toBool())
        before = before->parent();
    if (before) {
        SelectNode(before);
        tvFTP_NodeClick(before->index());
    }
}

void FtpBookmarks::tvFTP_BeforeLabelEdit()
{
    bEditingLabel = true;
}

void FtpBookmarks::tvFTP_AfterLabelEdit(const QModelIndex& index, bool& cancel, QString& newString)
{
    if (newString.isEmpty()) {
        cancel = true;
        return;
    }
    if (!index.isValid() || newString == index.data().toString())
        return;
    QStandardItem* node = BookmarkNode(index);
    const int depth = node ? Depth(node) : -1;
    // The root's text is how the bookmark view knows itself; a remote node
    // is renamed through the list.
    if (depth <= 0 || depth > 2 || m_panel.bConnected) {
        cancel = true;
        return;
    }
    // A name the store cannot hold or that another folder or site has
    // already keeps the old text: nothing is merged or lost.
    const QString oldPath = FullPath(node);
    QString why;
    if (!RenameBookmark(oldPath, newString, depth == 1, &why)) {
        cancel = true;
        TellLater(why);
        return;
    }
    SetNodePath(node, oldPath.left(oldPath.lastIndexOf(QLatin1Char('\\')) + 1) + newString);
}

void FtpBookmarks::TellLater(const QString& text)
{
    if (text.isEmpty())
        return;
    // After the edit has closed: a box inside it would end it a second time.
    QPointer<FtpBookmarks> alive(this);
    QMetaObject::invokeMethod(
        this,
        [alive, text] {
            if (alive)
                Prompts::instance().messageBox(&alive->m_panel, QMessageBox::Information, QString(),
                    text, QMessageBox::Ok, QMessageBox::Ok);
        },
        Qt::QueuedConnection);
}

void FtpBookmarks::AddCommand(FtpCommand command, const QString& argument)
{
    if (m_hooks.AddCommand)
        m_hooks.AddCommand(command, argument, 0);
}

bool FtpBookmarks::eventFilter(QObject* watched, QEvent* event)
{
    QTreeView* tree = m_panel.tvFTP;
    if (watched == tree && event->type() == QEvent::KeyPress) {
        m_keyPressCurrent = tree->currentIndex();
        m_keyPressed = static_cast<QKeyEvent*>(event)->key();
    } else if (watched == tree && event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool pressedHere = m_keyPressed == key->key();
        if (!key->isAutoRepeat())
            m_keyPressed = 0;
        // An Enter whose press closed a message box (or the editor) was
        // no Enter on the tree, unless it ended a label edit.
        const bool strayEnter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !pressedHere && !bEditingLabel;
        if (!key->isAutoRepeat() && !strayEnter) {
            if (IsNavigationKey(key->key()) && tree->currentIndex().isValid()
                && tree->currentIndex() != m_keyPressCurrent)
                tvFTP_NodeClick(tree->currentIndex());
            tvFTP_KeyUp(DesignKeyCode(key->key()));
        }
    } else if (watched == tree->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::MouseButton button = mouse->button();
        // After the view's own handling, so that a right click has selected its node.
        QPointer<FtpBookmarks> alive(this);
        QMetaObject::invokeMethod(
            this,
            [alive, button] {
                if (alive)
                    alive->tvFTP_MouseUp(button);
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
