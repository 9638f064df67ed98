// The bookmark tree: building it from the store, lazy expansion of the site
// folders, new folders and sites, delete, and renames through label edits.
#include "ftppanel/FtpBookmarks.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>

#include "ftppanel/BookmarkStore.h"
#include "ftppanel/FtpClipboardAddress.h"
#include "ftppanel/FtpViewItems.h"
#include "ftppanel/LabelEditDelegate.h"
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

int Depth(const QTreeWidgetItem* node)
{
    int depth = 0;
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        ++depth;
    return depth;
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
{
    QTreeWidget* tree = m_panel.tvFTP;
    // The program starts every label edit itself.
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setHeaderHidden(true);
    tree->setItemDelegate(new LabelEditDelegate(
        tree, [this] { tvFTP_BeforeLabelEdit(); },
        [this](QTreeWidgetItem* node, QString& newString, bool& cancel) {
            tvFTP_AfterLabelEdit(node, cancel, newString);
        }));
    tree->installEventFilter(this);
    tree->viewport()->installEventFilter(this);
    connect(tree, &QTreeWidget::itemExpanded, this, &FtpBookmarks::tvFTP_Expand);
    connect(tree, &QTreeWidget::itemClicked, this,
        [this](QTreeWidgetItem* node) { tvFTP_NodeClick(node); });
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_hooks.tvFTP_DblClick)
            m_hooks.tvFTP_DblClick();
    });

    QTreeWidget* list = m_panel.lvArray[0];
    // A click on the selected row edits its value; F2 is the list's own key
    // handler's (lvArray_KeyUp).
    list->setEditTriggers(QAbstractItemView::SelectedClicked);
    auto* rowEdits = new LabelEditDelegate(
        list, [this] { bEditingLabel = true; },
        [this](QTreeWidgetItem* row, QString& newString, bool& cancel) {
            lvArray_AfterLabelEdit(0, row, cancel, newString);
        });
    rowEdits->setSecret([this](const QTreeWidgetItem* row) {
        return !m_panel.bConnected
            && (ItemTag(row) + row->text(1)).compare(kPasswordValueName, Qt::CaseInsensitive) == 0;
    });
    list->setItemDelegate(rowEdits);
}

QString FtpBookmarks::FullPath(const QTreeWidgetItem* node)
{
    if (!node)
        return QString();
    // A bookmark node knows its key: texts joined with "\" could name another.
    const QVariant own = node->data(0, kBookmarkPathRole);
    if (own.isValid())
        return own.toString();
    QStringList parts;
    for (const QTreeWidgetItem* n = node; n; n = n->parent())
        parts.prepend(n->text(0));
    return parts.join(QLatin1Char('\\'));
}

QList<QTreeWidgetItem*> FtpBookmarks::NodesInOrder() const
{
    QList<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItemIterator it(m_panel.tvFTP); *it; ++it)
        nodes.append(*it);
    std::stable_sort(nodes.begin(), nodes.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return a->data(0, kItemOrderRole).toLongLong() < b->data(0, kItemOrderRole).toLongLong();
    });
    return nodes;
}

QTreeWidgetItem* FtpBookmarks::Node(int index) const
{
    const QList<QTreeWidgetItem*> nodes = NodesInOrder();
    return index >= 1 && index <= nodes.size() ? nodes[index - 1] : nullptr;
}

int FtpBookmarks::NodeIndex(const QTreeWidgetItem* node) const
{
    return int(NodesInOrder().indexOf(const_cast<QTreeWidgetItem*>(node))) + 1;
}

QTreeWidgetItem* FtpBookmarks::AddNode(QTreeWidgetItem* parent, const QString& text, int image)
{
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_panel.tvFTP);
    node->setText(0, text);
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    node->setData(0, kItemOrderRole, ++m_nextOrder);
    node->setData(
        0, kBookmarkPathRole, parent ? FullPath(parent) + QLatin1Char('\\') + text : text);
    SetItemImage(node, image);
    return node;
}

void FtpBookmarks::SetNodePath(QTreeWidgetItem* node, const QString& path)
{
    node->setData(0, kBookmarkPathRole, path);
    for (int i = 0; i < node->childCount(); ++i)
        SetNodePath(node->child(i), path + QLatin1Char('\\') + node->child(i)->text(0));
}

QTreeWidgetItem* FtpBookmarks::ChildNamed(QTreeWidgetItem* parent, const QString& text) const
{
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

void FtpBookmarks::MakeVisible(QTreeWidgetItem* node)
{
    const bool keep = m_keepChildren;
    m_keepChildren = true;
    m_panel.tvFTP->scrollToItem(node);
    m_keepChildren = keep;
}

void FtpBookmarks::SelectNode(QTreeWidgetItem* node)
{
    // Selecting scrolls to the node and so opens its folder.
    const bool keep = m_keepChildren;
    m_keepChildren = true;
    m_panel.tvFTP->setCurrentItem(node);
    m_keepChildren = keep;
}

void FtpBookmarks::StartLabelEdit(QTreeWidgetItem* node)
{
    MakeVisible(node);
    SelectNode(node);
    m_panel.tvFTP->editItem(node, 0);
}

void FtpBookmarks::ShowBookmarkTree()
{
    QTreeWidget* tree = m_panel.tvFTP;
    if (tree->topLevelItemCount() > 0 && tree->topLevelItem(0)->text(0) == kBookmarkRootText)
        return;

    m_panel.fraFTP_Resize(1);
    QTreeWidget* list = m_panel.lvArray[0];
    list->clear();
    m_panel.fraFTP_Resize(0);
    list->setColumnCount(2);
    list->setHeaderLabels({ QStringLiteral("Properties"), QStringLiteral("Site") });
    list->setColumnWidth(0, 5000 / 15);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setRootIsDecorated(false);

    tree->clear();
    QTreeWidgetItem* root = AddNode(nullptr, kBookmarkRootText, kImageRoot);
    AddNode(root, kPlaceholderText, kImageFolder)->setData(0, kPlaceholderRole, true);
    tree->expandItem(root);
    QPointer<FtpBookmarks> alive(this);
    QCoreApplication::processEvents();
    if (!alive)
        return;

    const QString tag = tree->property("Tag").toString();
    if (tag.isEmpty()) {
        if (QTreeWidgetItem* first = Node(1)) {
            SelectNode(first);
            tvFTP_NodeClick(first);
        }
        return;
    }
    // The site's own folder: "Work" must not open for "Work2\Mirror".
    for (QTreeWidgetItem* node : NodesInOrder()) {
        if (node->text(0) == kBookmarkRootText)
            continue;
        if (tag.startsWith(FullPath(node) + QLatin1Char('\\'))) {
            tree->expandItem(node);
            break;
        }
    }
    QCoreApplication::processEvents();
    if (!alive)
        return;
    for (QTreeWidgetItem* node : NodesInOrder()) {
        if (FullPath(node) == tag) {
            SelectNode(node);
            tvFTP_NodeClick(node);
            break;
        }
    }
}

void FtpBookmarks::tvFTP_Expand(QTreeWidgetItem* node)
{
    if (m_panel.bConnected || !node || m_keepChildren)
        return;
    qDeleteAll(node->takeChildren());
    const bool isRoot = node->parent() == nullptr;
    for (const QString& name : BookmarkChildren(FullPath(node))) {
        // A key another program named so that no path can address it alone
        // (empty, or holding the separator) is left out of the tree.
        if (!IsValidBookmarkName(name))
            continue;
        if (isRoot) {
            QTreeWidgetItem* folder = AddNode(node, name, kImageFolder);
            AddNode(folder, kPlaceholderText, kImageFolder)->setData(0, kPlaceholderRole, true);
        } else {
            AddNode(node, name, kImageSite);
        }
    }
}

void FtpBookmarks::tvFTP_MouseUp(Qt::MouseButton button)
{
    if (m_panel.bConnected)
        return;
    QTreeWidgetItem* node = m_panel.tvFTP->currentItem();
    if (bEditingLabel && node)
        tvFTP_NodeClick(node);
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

void FtpBookmarks::NewSiteFolder(QTreeWidgetItem* root)
{
    const QString name = CreateSiteFolder(FullPath(root));
    m_panel.tvFTP->expandItem(root);
    // Expanding a closed root has read the new folder already.
    QTreeWidgetItem* node = ChildNamed(root, name);
    if (!node)
        node = AddNode(root, name, kImageFolder);
    StartLabelEdit(node);
}

void FtpBookmarks::NewSite(QTreeWidgetItem* folder)
{
    const QClipboard* clipboard = QApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    const FtpClipboardAddress address = ReadFtpClipboardAddress(text);
    const QString folderPath = FullPath(folder);
    const QString name
        = FreeSiteName(folderPath, address.name.isEmpty() ? kNewSiteName : address.name);

    m_panel.tvFTP->expandItem(folder);
    QTreeWidgetItem* node = ChildNamed(folder, name);
    if (!node)
        node = AddNode(folder, name, kImageSite);
    WriteNewSite(folderPath + QLatin1Char('\\') + name,
        address.isAddress ? address.host : DefaultSiteHost(), address);

    MakeVisible(node);
    SelectNode(node);
    if (address.isAddress)
        tvFTP_NodeClick(node);
    else
        StartLabelEdit(node);
}

void FtpBookmarks::tvFTP_KeyUp(int keyCode)
{
    QTreeWidget* tree = m_panel.tvFTP;
    QTreeWidgetItem* node = tree->currentItem();
    if (m_panel.bConnected) {
        if (keyCode == 116 && node) {
            if (m_hooks.PurgeFtpCache)
                m_hooks.PurgeFtpCache(node->data(0, kItemKeyRole).toString(), false);
            qDeleteAll(node->takeChildren());
            m_panel.lvArray[0]->clear();
            m_panel.lvArray[0]->setCurrentItem(nullptr);
            AddCommand(CmdList, QString());
        } else if (keyCode == 8) {
            AddCommand(CmdCdup, QString());
        }
        return;
    }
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
                tvFTP_NodeClick(node);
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

void FtpBookmarks::DeleteNode(QTreeWidgetItem* node)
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
        TellLater(
            QStringLiteral("\"") + node->text(0) + QStringLiteral("\" could not be deleted."));
        return;
    }
    const int index = NodeIndex(node);
    delete node;
    QTreeWidgetItem* before = Node(index - 1);
    // The stand-in child of an unread folder is no bookmark: its folder is.
    if (before && before->data(0, kPlaceholderRole).toBool())
        before = before->parent();
    if (before) {
        SelectNode(before);
        tvFTP_NodeClick(before);
    }
}

void FtpBookmarks::tvFTP_BeforeLabelEdit()
{
    bEditingLabel = true;
}

void FtpBookmarks::tvFTP_AfterLabelEdit(QTreeWidgetItem* node, bool& cancel, QString& newString)
{
    if (newString.isEmpty()) {
        cancel = true;
        return;
    }
    if (!node || newString == node->text(0))
        return;
    const int depth = Depth(node);
    // The root's text is how the bookmark view knows itself; a remote node
    // is renamed through the list.
    if (depth == 0 || depth > 2 || m_panel.bConnected) {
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
    QTreeWidget* tree = m_panel.tvFTP;
    if (watched == tree && event->type() == QEvent::KeyPress) {
        m_keyPressCurrent = tree->currentItem();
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
            if (IsNavigationKey(key->key()) && tree->currentItem()
                && tree->currentItem() != m_keyPressCurrent)
                tvFTP_NodeClick(tree->currentItem());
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
