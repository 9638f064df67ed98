/*
 * Shows folders as a tree read one level at a time and keeps it in step with a linked list.
 * buildRoots() makes the top nodes, fillChildren() reads a node when it is expanded or searched,
 * and ensureNode() walks down to a folder. A new current node runs onCurrentChanged(), which sends
 * the list there first and then stores the folder; a change in the list arrives through
 * onListFolderChanged(). m_syncing marks changes that must not be sent on to the list. Keys, mouse
 * and drags reach eventFilter() before the view.
 */
#include "platform/shell/PTxShTree.h"

#include "platform/files/FolderNames.h"
#include "platform/files/NativeName.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShUtility.h"
#include "platform/shell/ShellFormat.h"
#include "platform/shell/ShellVerbs.h"
#include "platform/shell/Twips.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStandardItemModel>
#include <QStorageInfo>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// kLoadedRole tells whether a node's children have been read. kDummyRole marks the placeholder
// child, which carries no path and must not be taken for a folder.
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kCsidlRole = Qt::UserRole + 2;
constexpr int kLoadedRole = Qt::UserRole + 3;
constexpr int kDummyRole = Qt::UserRole + 4;

QStandardItem* makeNode(const QString& text, int csidl, const QString& path, const QString& icon)
{
    auto* item = new QStandardItem(QIcon::fromTheme(icon), text); // owned by the model
    item->setData(path, kPathRole);
    item->setData(csidl, kCsidlRole);
    item->setData(false, kLoadedRole);
    item->setEditable(false);
    auto* dummy = new QStandardItem; // shows the expand mark until the folder is read
    dummy->setData(true, kDummyRole);
    item->appendRow(dummy);
    return item;
}

// The slash after the root keeps out a sibling that begins alike: "/home/ab" is not under
// "/home/a", while "/home/a/b" and "/home/a" itself are. "/" is handled apart because adding a
// slash would make it "//".
bool isUnder(const QString& path, const QString& root)
{
    if (root == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

} // namespace

PTxShTree::PTxShTree(QWidget* parent)
    : QWidget(parent)
    , m_folder(new PTxShFolder(this, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QTreeView(this);
    m_model = new QStandardItemModel(this);
    m_view->setModel(m_model);
    m_view->setHeaderHidden(true);
    // Deep names are never cut: the column is as wide as the widest name
    // shown (its indent included) and the tree scrolls sideways; a name the
    // pane cuts shows whole as the row's tip.
    m_view->header()->setStretchLastSection(false);
    m_view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setTextElideMode(Qt::ElideNone);
    m_view->setUniformRowHeights(true);
    m_view->setIndentation(19);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->viewport()->setAcceptDrops(true);
    // Keys are sent to the view, mouse and drag events to its viewport, so the filter has to sit
    // on both.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
    connect(m_view, &QTreeView::expanded, this,
        [this](const QModelIndex& i) { fillChildren(m_model->itemFromIndex(i)); });
    // The view gets its selection model from setModel(), so this connection must come after that
    // call.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current) { onCurrentChanged(current); });
    // This comes after the connections because with virtual folders buildRoots() expands the
    // desktop node, and the expanded signal is what fills it.
    buildRoots();
}

PTxShTree::~PTxShTree()
{
    // Unlinking here disconnects the list and takes this tree out of it through
    // setLinkedTree(nullptr).
    setLinkedList(nullptr);
}

void PTxShTree::buildRoots()
{
    // With the selection model silent, onCurrentChanged() does not run while the nodes are
    // swapped, so m_folder still names the folder Refresh() wants to go back to.
    const QSignalBlocker block(m_view->selectionModel());
    m_model->clear();
    if (m_options.testFlag(VirtualFolders)) {
        QStandardItem* desktop = makeNode(QStringLiteral("Desktop"), PTxShFolder::kCsidlDesktop,
            PTxShFolder::DesktopPath(), QStringLiteral("user-desktop"));
        m_model->appendRow(desktop);
        m_view->expand(desktop->index());
    } else {
        m_model->appendRow(makeNode(QStringLiteral("File System"), PTxShFolder::kCsidlNone,
            QStringLiteral("/"), QStringLiteral("drive-harddisk")));
        m_model->appendRow(makeNode(QFileInfo(QDir::homePath()).fileName(), PTxShFolder::kCsidlNone,
            QDir::cleanPath(QDir::homePath()), QStringLiteral("user-home")));
    }
}

void PTxShTree::fillChildren(QStandardItem* item)
{
    if (!item || item->data(kLoadedRole).toBool())
        return;
    // The mark is set before reading, so a folder found empty is not read at every expansion. It
    // is read again only after reloadListFolderNode() clears the mark or buildRoots() makes new
    // nodes. Removing the rows also takes the placeholder away, and with it the expand mark of a
    // folder that has no subfolders.
    item->setData(true, kLoadedRole);
    item->removeRows(0, item->rowCount());
    const int csidl = item->data(kCsidlRole).toInt();
    const QString path = item->data(kPathRole).toString();
    if (csidl == PTxShFolder::kCsidlDesktop) {
        item->appendRow(makeNode(QStringLiteral("My Computer"), PTxShFolder::kCsidlDrives,
            QString(), QStringLiteral("computer")));
        const QString home = QDir::cleanPath(QDir::homePath());
        // Where the desktop folder is the home folder itself, the desktop node already lists it.
        if (home != path)
            item->appendRow(makeNode(QStringLiteral("Home"), PTxShFolder::kCsidlNone, home,
                QStringLiteral("user-home")));
    } else if (csidl == PTxShFolder::kCsidlDrives) {
        QStringList roots;
        for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
            const QString root = QDir::cleanPath(v.rootPath());
            // Two mounts can share one root path; the first gets the node and the later ones are
            // passed over.
            if (!v.isValid() || roots.contains(root) || !QFileInfo(root).isDir())
                continue;
            static const QList<QByteArray> pseudo
                = { "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "cgroup", "cgroup2", "mqueue",
                      "securityfs", "debugfs", "tracefs", "pstore", "bpf", "autofs", "hugetlbfs",
                      "configfs", "fusectl", "binfmt_misc", "squashfs", "overlay", "nsfs" };
            // "/" is kept whatever its file system, so a root on an overlay still shows. Other
            // mounts are dropped by type or by place, and under /run only /run/media/ may stay:
            // "/run/user/1000" goes, "/run/media/u/DISK" stays unless its type is in the list.
            if (root != QLatin1String("/")
                && (pseudo.contains(v.fileSystemType()) || root.startsWith(QLatin1String("/proc"))
                    || root.startsWith(QLatin1String("/sys"))
                    || root.startsWith(QLatin1String("/dev"))
                    || root.startsWith(QLatin1String("/snap"))
                    || (root.startsWith(QLatin1String("/run"))
                        && !root.startsWith(QLatin1String("/run/media/")))))
                continue;
            roots << root;
            const QString name = root == QLatin1String("/") ? QStringLiteral("File System")
                                                            : QFileInfo(root).fileName();
            item->appendRow(
                makeNode(name, PTxShFolder::kCsidlNone, root, QStringLiteral("drive-harddisk")));
        }
        return;
    }
    if (path.isEmpty())
        return;
    // The node keeps the folder's own name bytes; its text is only for showing.
    QStringList names
        = FolderNames(path, { .foldersOnly = true, .hidden = m_options.testFlag(ShowHidden) });
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(DisplayFileName(a), DisplayFileName(b), Qt::CaseInsensitive) < 0;
    });
    for (const QString& name : names) {
        // ensureNode() finds nodes by comparing whole path strings, so it has to join them just as
        // here: "/" and "usr" give "/usr", never "//usr".
        const QString child
            = path == QLatin1String("/") ? QLatin1Char('/') + name : path + QLatin1Char('/') + name;
        item->appendRow(makeNode(
            DisplayFileName(name), PTxShFolder::kCsidlNone, child, QStringLiteral("folder")));
    }
}

// Returns the node of a folder, reading each level on the way, or null when no start node holds
// the path. It picks the start node first and then goes down one path part at a time. The disk is
// not asked about a part without a node, so a path that does not exist gets nodes too.
QStandardItem* PTxShTree::ensureNode(int csidl, const QString& path)
{
    if (m_model->rowCount() == 0)
        buildRoots();
    auto findChild = [this](QStandardItem* parent, auto pred) -> QStandardItem* {
        // The parent is filled before the search, otherwise an unread node would offer only its
        // placeholder.
        fillChildren(parent);
        for (int r = 0; r < parent->rowCount(); ++r) {
            QStandardItem* c = parent->child(r);
            if (c && !c->data(kDummyRole).toBool() && pred(c))
                return c;
        }
        return nullptr;
    };
    QStandardItem* root = m_model->item(0);
    if (m_options.testFlag(VirtualFolders)) {
        if (csidl == PTxShFolder::kCsidlDesktop)
            return root;
        QStandardItem* computer = findChild(root, [](QStandardItem* c) {
            return c->data(kCsidlRole).toInt() == PTxShFolder::kCsidlDrives;
        });
        if (csidl == PTxShFolder::kCsidlDrives)
            return computer;
        // Start from the desktop's folder or home when the folder lies in it,
        // else from its volume.
        const QString home = QDir::cleanPath(QDir::homePath());
        const QString desk = root->data(kPathRole).toString();
        QStandardItem* start = nullptr;
        QString startPath;
        // A desktop or home at "/" would hold every absolute path, so neither is taken as the
        // start then and the volumes decide.
        if (desk != QLatin1String("/") && isUnder(path, desk)) {
            start = root;
            startPath = desk;
        }
        // The longer start wins: with home "/home/u" and desktop "/home/u/Desktop",
        // "/home/u/Desktop/x" stays under the desktop node, while "/home/u/src" starts at Home.
        if (home != QLatin1String("/") && home != desk && isUnder(path, home)
            && home.size() > startPath.size()) {
            if (QStandardItem* h = findChild(root,
                    [&](QStandardItem* c) { return c->data(kPathRole).toString() == home; })) {
                start = h;
                startPath = home;
            }
        }
        // Among the volumes the deepest mount that holds the path is taken: "/mnt/d/x" starts at
        // "/mnt/d" rather than at "/".
        if (!start && computer) {
            fillChildren(computer);
            for (int r = 0; r < computer->rowCount(); ++r) {
                QStandardItem* c = computer->child(r);
                const QString p = c->data(kPathRole).toString();
                if (isUnder(path, p) && p.size() > startPath.size()) {
                    start = c;
                    startPath = p;
                }
            }
        }
        if (!start)
            return nullptr;
        QStandardItem* node = start;
        const QString rest = path.mid(startPath.size());
        QString cur = startPath;
        // For "/home/u/src/a" starting at "/home/u", the rest is "/src/a", and `cur` becomes
        // "/home/u/src" and then "/home/u/src/a".
        for (const QString& part : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            cur = cur == QLatin1String("/") ? QLatin1Char('/') + part
                                            : cur + QLatin1Char('/') + part;
            QStandardItem* next = findChild(
                node, [&](QStandardItem* c) { return c->data(kPathRole).toString() == cur; });
            if (!next) {
                // Hidden or new: add it so the folder can be shown.
                next = makeNode(part, PTxShFolder::kCsidlNone, cur, QStringLiteral("folder"));
                // The new node goes to the end, out of the sorted order, and stays there until its
                // parent is read again.
                node->appendRow(next);
            }
            node = next;
        }
        return node;
    }
    // Without virtual folders: the file system root or home.
    QStandardItem* start = nullptr;
    QString startPath;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const QString p = m_model->item(r)->data(kPathRole).toString();
        // Both roots may hold the path; the longer one wins, so a folder below home is shown under
        // the home node and not under "/".
        if (isUnder(path, p) && p.size() > startPath.size()) {
            start = m_model->item(r);
            startPath = p;
        }
    }
    if (!start)
        return nullptr;
    QStandardItem* node = start;
    QString cur = startPath;
    for (const QString& part :
        path.mid(startPath.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        cur = cur == QLatin1String("/") ? QLatin1Char('/') + part : cur + QLatin1Char('/') + part;
        QStandardItem* next = findChild(
            node, [&](QStandardItem* c) { return c->data(kPathRole).toString() == cur; });
        if (!next) {
            next = makeNode(part, PTxShFolder::kCsidlNone, cur, QStringLiteral("folder"));
            node->appendRow(next);
        }
        node = next;
    }
    return node;
}

// `error` must not be null: it is written when no node can be found.
bool PTxShTree::navigateFolder(int csidl, const QString& path, QString* error)
{
    QStandardItem* node = ensureNode(csidl, path);
    if (!node) {
        *error = QStringLiteral("The folder \"%1\" cannot be shown in the tree.").arg(path);
        return false;
    }
    const QModelIndex index = node->index();
    // Setting the same index again would raise no currentChanged, so onCurrentChanged() would not
    // run and the list has to be sent from here.
    if (m_view->currentIndex() == index) {
        // Already shown: still send a linked list there.
        if (m_list && !m_syncing) {
            PTxShFolder target;
            target.assign(csidl, path);
            if (!target.IsSameFolder(*m_list->Folder()))
                return m_list->navigateFolder(csidl, path, error);
        }
        return true;
    }
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        m_view->expand(up);
    // onCurrentChanged() runs inside this call: it may send the list, and if the list refuses, it
    // moves the current node back before returning.
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index);
    if (m_autoExpand)
        m_view->expand(index);
    // m_folder tells how that went: it names the wanted folder only if the list went along. After
    // a refusal the message has been shown already and *error is left untouched. The drives node
    // is expected to have an empty path, whatever `path` was passed.
    return m_folder->CSIDL() == csidl
        && m_folder->PathName() == (csidl == PTxShFolder::kCsidlDrives ? QString() : path);
}

// The list is asked first, and only once it has taken the folder does m_folder change and
// FolderChanged go out. If it refuses, onListFolderChanged() makes the list's own folder current
// again; that runs this method a second time with m_syncing set, which skips the list but still
// stores the folder and emits the signal.
void PTxShTree::onCurrentChanged(const QModelIndex& current)
{
    QStandardItem* item = m_model->itemFromIndex(current);
    if (!item || item->data(kDummyRole).toBool())
        return;
    const int csidl = item->data(kCsidlRole).toInt();
    const QString path = item->data(kPathRole).toString();
    if (m_list && !m_syncing) {
        QString error;
        if (!m_list->navigateFolder(csidl, path, &error)) {
            Prompts::instance().messageBox(
                this, QMessageBox::Warning, QStringLiteral("Folder"), error);
            // Back to the folder the list still shows.
            onListFolderChanged();
            return;
        }
    }
    m_folder->assign(csidl, path);
    // Only changes made under m_syncing are expanded here; navigateFolder() expands its target
    // itself.
    if (m_autoExpand && m_syncing)
        m_view->expand(current);
    emit FolderChanged();
}

void PTxShTree::onListFolderChanged()
{
    if (!m_list)
        return;
    const PTxShFolder* f = m_list->Folder();
    QStandardItem* node = ensureNode(f->CSIDL(), f->PathName());
    if (!node)
        return;
    // While this is set, the new current node updates m_folder but does not send the list to the
    // folder it has just reported.
    m_syncing = true;
    for (QModelIndex up = node->index().parent(); up.isValid(); up = up.parent())
        m_view->expand(up);
    m_view->setCurrentIndex(node->index());
    m_view->scrollTo(node->index());
    m_syncing = false;
    // Needed when the node was current already: no currentChanged came then, and m_folder was not
    // updated by it.
    m_folder->assign(f->CSIDL(), f->PathName());
}

void PTxShTree::reloadListFolderNode()
{
    // Cleared first, so an item that changes from here on queues a reload of its own.
    m_reloadQueued = false;
    if (!m_list)
        return;
    const PTxShFolder* f = m_list->Folder();
    QStandardItem* node = ensureNode(f->CSIDL(), f->PathName());
    // A node that was not read yet shows nothing out of date; it will be read when it is opened.
    if (!node || !node->data(kLoadedRole).toBool())
        return;
    // Taken before the rows go, so that the node can be opened again afterwards. The nodes below
    // it are made anew and come back closed.
    const bool open = m_view->isExpanded(node->index());
    // Removing the children may move the current node, and that must not steer the list to another
    // folder.
    m_syncing = true;
    node->setData(false, kLoadedRole);
    fillChildren(node);
    if (open)
        m_view->expand(node->index());
    m_syncing = false;
}

void PTxShTree::setLinkedList(PTxShList* list)
{
    if (m_list == list)
        return;
    // The four connections are kept one by one, so that changing lists cuts just these and none
    // that others made.
    for (QMetaObject::Connection* c :
        { &m_listConnection, &m_addedConnection, &m_deletedConnection, &m_renamedConnection }) {
        if (*c)
            disconnect(*c);
    }
    if (m_list)
        m_list->setLinkedTree(nullptr);
    m_list = list;
    if (list) {
        m_listConnection
            = connect(list, &PTxShList::OnFolderChanged, this, &PTxShTree::onListFolderChanged);
        // Folders made or removed in the list show in the tree at once; a
        // thousand folders deleted together reload the node once.
        auto onItem = [this](const PTxShListItem& item) {
            // The first folder event sets the flag and queues one call; later ones return here
            // until reloadListFolderNode() runs from the event loop and clears it. Files and items
            // without a path do not concern the tree.
            if (m_reloadQueued || !item.IsFolder() || item.PathName().isEmpty())
                return;
            m_reloadQueued = true;
            QMetaObject::invokeMethod(this, &PTxShTree::reloadListFolderNode, Qt::QueuedConnection);
        };
        m_addedConnection = connect(list, &PTxShList::OnItemAdded, this, onItem);
        m_deletedConnection = connect(list, &PTxShList::OnItemDeleted, this, onItem);
        m_renamedConnection = connect(list, &PTxShList::OnItemRenamed, this,
            [onItem](const PTxShListItem& item, const QString&) { onItem(item); });
        list->setLinkedTree(this);
    }
}

PTxShList* PTxShTree::LinkedList() const
{
    return m_list.data();
}

// During a drag this is the folder under the pointer; without one it is the current folder.
QString PTxShTree::DropFolderPath() const
{
    return m_dropPath.isEmpty() ? m_folder->PathName() : m_dropPath;
}

QString PTxShTree::currentPath() const
{
    return m_folder->PathName();
}

// Folder and path are copied before the nodes go. Under m_syncing the list is not sent anywhere,
// though making the node current still emits FolderChanged. If the folder has no node any more,
// none becomes current and m_folder keeps its value.
void PTxShTree::Refresh()
{
    const int csidl = m_folder->CSIDL();
    const QString path = m_folder->PathName();
    m_syncing = true;
    buildRoots();
    if (QStandardItem* node = ensureNode(csidl, path)) {
        m_view->setCurrentIndex(node->index());
        m_view->scrollTo(node->index());
    }
    m_syncing = false;
}

void PTxShTree::setOptions(Options options)
{
    // The exclusive or leaves the flags that differ, and the mask keeps the two that decide which
    // nodes exist: switching only OleDrop does not rebuild. m_options must be set before
    // Refresh(), since buildRoots() and fillChildren() read it.
    const bool rebuild = (options ^ m_options) & (VirtualFolders | ShowHidden);
    m_options = options;
    m_view->viewport()->setAcceptDrops(options.testFlag(OleDrop));
    if (rebuild)
        Refresh();
}

bool PTxShTree::ShowRootLines() const
{
    return m_view->rootIsDecorated();
}

void PTxShTree::setShowRootLines(bool on)
{
    m_view->setRootIsDecorated(on);
}

void PTxShTree::setHotTracking(bool on)
{
    m_hotTracking = on;
    m_view->setMouseTracking(on);
    m_view->viewport()->setAttribute(Qt::WA_Hover, on);
}

void PTxShTree::setAutoExpand(bool on)
{
    m_autoExpand = on;
}

void PTxShTree::setForeColor(const QColor& c)
{
    QPalette p = m_view->palette();
    p.setColor(QPalette::Text, c);
    m_view->setPalette(p);
}

void PTxShTree::setBackColor(const QColor& c)
{
    QPalette p = m_view->palette();
    p.setColor(QPalette::Base, c);
    m_view->setPalette(p);
}

int PTxShTree::Indent() const
{
    return m_view->indentation();
}

void PTxShTree::setIndent(int pixels)
{
    m_view->setIndentation(pixels);
}

QWidget* PTxShTree::ViewWidget() const
{
    return m_view;
}

// `pos` is in viewport coordinates. The result is empty over blank space and over My Computer,
// whose node has no path.
QString PTxShTree::pathAt(const QPoint& pos) const
{
    const QModelIndex i = m_view->indexAt(pos);
    const QStandardItem* item = m_model->itemFromIndex(i);
    return item ? item->data(kPathRole).toString() : QString();
}

// Acts on the folder in m_folder and returns true for a key it knows, even when there was nothing
// to do, such as Delete without a path; eventFilter() then keeps the key from the view. The
// context menu calls it with the same codes.
bool PTxShTree::handleDefaultKey(int vk, int shift)
{
    const QString path = m_folder->PathName();
    auto run = [this, &path](const QString& verb) {
        if (path.isEmpty())
            return;
        if (!m_folder->DoCommand(verb, this) && !m_folder->LastError().isEmpty())
            Prompts::instance().messageBox(this, QMessageBox::Warning, verb, m_folder->LastError());
    };
    if (vk == Vk::F5 && shift == 0) {
        Refresh();
    } else if (vk == Vk::Delete && shift == 0) {
        if (path.isEmpty())
            return true;
        // The tree may be destroyed before the call returns, so `self` is tested before a member
        // is touched.
        QPointer<PTxShTree> self(this);
        const VerbResult deleted = ShellVerbs::DeletePaths(this, { path }, false);
        if (!self)
            return true;
        if (deleted.ok()) {
            // Refresh() goes back to whatever m_folder names, so the parent is set first: after
            // deleting "/a/b" the tree stands on "/a".
            const QString up = QFileInfo(path).path();
            m_folder->setPathName(up);
            Refresh();
        } else {
            ShellVerbs::Report(this, QStringLiteral("Delete"), deleted);
        }
    } else if ((vk == Vk::Delete && shift == PTxShList::ShiftMask)
        || (vk == Vk::X && shift == PTxShList::CtrlMask)) {
        run(QStringLiteral("cut"));
    } else if ((vk == Vk::Insert || vk == Vk::C) && shift == PTxShList::CtrlMask) {
        run(QStringLiteral("copy"));
    } else if ((vk == Vk::Insert && shift == PTxShList::ShiftMask)
        || (vk == Vk::V && shift == PTxShList::CtrlMask)) {
        const QStringList files = ShellVerbs::ClipboardFiles(nullptr);
        if (!path.isEmpty() && !files.isEmpty()) {
            // The copy lets events run: the tree may be gone when it ends.
            QPointer<PTxShTree> self(this);
            QStringList done;
            const VerbResult pasted
                = ShellVerbs::RunOnPaths(this, QStringLiteral("paste"), { path }, path, &done);
            if (!self)
                return true;
            // Even a paste that did not fully succeed may have put something in `done`, and then
            // tree and list are read again; the result is reported in either case.
            if (!done.isEmpty()) {
                Refresh();
                if (m_list && m_list->Folder()->PathName() == path)
                    m_list->Refresh();
            }
            if (self)
                ShellVerbs::Report(this, QStringLiteral("Paste"), pasted);
        }
    } else {
        return false;
    }
    return true;
}

void PTxShTree::handleDragEvent(QEvent* event)
{
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96.0;
    QPointer<PTxShTree> self(this);
    // A leave event is no QDropEvent and has no position or data, so it must be dealt with before
    // the cast below. Enter and move events derive from QDropEvent and can share it.
    if (event->type() == QEvent::DragLeave) {
        int effect = 0;
        m_dropPath.clear();
        emit OnOleDragOver(nullptr, effect, 0, 0, 0, 0, PTxShList::DragLeave);
        return;
    }
    auto* de = static_cast<QDropEvent*>(event);
    const QPoint pos = de->position().toPoint();
    m_dropPath = pathAt(pos);
    // Kept in a copy because m_dropPath is cleared before performDrop() needs the folder.
    const QString folder = m_dropPath;
    const QStringList files = ShellVerbs::FilesFromMime(de->mimeData(), nullptr);
    int effect = ShellFormat::DropEffects(de->possibleActions());
    const int button = ShellFormat::MouseButton(de->buttons());
    const int shift = ShellFormat::ShiftState(de->modifiers());
    // The position is mapped from the viewport to this widget and then turned into twips, 1440 to
    // the inch: 10 pixels at 96 dpi make 150.
    const QPoint inTree = m_view->viewport()->mapTo(this, pos);
    const float x = float(PixelsToTwipsExact(inTree.x(), dpi));
    const float y = float(PixelsToTwipsExact(inTree.y(), dpi));
    // Without files, or with no folder under the pointer, the signal goes out with effect 0.
    if (files.isEmpty() || folder.isEmpty())
        effect = 0;
    if (event->type() == QEvent::Drop)
        emit OnOleDragDrop(de->mimeData(), effect, button, shift, x, y);
    else
        emit OnOleDragOver(de->mimeData(), effect, button, shift, x, y,
            event->type() == QEvent::DragEnter ? PTxShList::DragEnter : PTxShList::DragOverState);
    // A handler of the signal may have deleted the tree, and then no member may be used.
    if (!self)
        return;
    effect = PTxShList::ChooseEffect(effect, shift, files, folder);
    if (effect == 0) {
        de->ignore();
        if (event->type() == QEvent::Drop)
            m_dropPath.clear();
        return;
    }
    de->setDropAction(ShellFormat::DropAction(effect));
    de->accept();
    if (event->type() == QEvent::Drop) {
        m_dropPath.clear();
        // The order of these tests matters: performDrop() may outlive the tree, so `self` has to
        // be checked after it and before m_list is read.
        if (PTxShList::performDrop(this, de->mimeData(), effect, folder) && self && m_list
            && m_list->Folder()->PathName() == folder)
            m_list->Refresh();
    }
}

// Returning true keeps an event from the view. After each emitted signal `self` is tested, because
// a handler may delete the tree, and then the filter returns at once.
bool PTxShTree::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view && watched != m_view->viewport())
        return QWidget::eventFilter(watched, event);
    if (watched == m_view->viewport()
        && PTxShList::routeDragEvent(
            event, m_options.testFlag(OleDrop), [this](QEvent* drag) { handleDragEvent(drag); }))
        return true;
    QPointer<PTxShTree> self(this);
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96.0;
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (watched != m_view)
            break;
        auto* ke = static_cast<QKeyEvent*>(event);
        int code = ShellFormat::VirtualKey(ke->key());
        int shift = ShellFormat::ShiftState(ke->modifiers());
        emit OnKeyDown(code, shift);
        // A key whose code is 0 ends here as well and does not reach the view.
        if (!self || code == 0)
            return true;
        if (m_options.testFlag(DefaultKeys) && handleDefaultKey(code, shift))
            return true;
        break;
    }
    case QEvent::MouseButtonPress: {
        if (watched != m_view->viewport())
            break;
        auto* me = static_cast<QMouseEvent*>(event);
        m_pressPos = me->position().toPoint();
        const QPoint p = m_view->viewport()->mapTo(this, me->position().toPoint());
        emit OnMouseDown(ShellFormat::MouseButton(me->button()),
            ShellFormat::ShiftState(me->modifiers()), float(PixelsToTwipsExact(p.x(), dpi)),
            float(PixelsToTwipsExact(p.y(), dpi)));
        if (!self)
            return true;
        // The press makes the node under the pointer current, which moves m_folder there before
        // the menu opens on release. The view itself does not see this press.
        if (me->button() == Qt::RightButton && m_options.testFlag(ContextMenus)) {
            const QModelIndex i = m_view->indexAt(me->position().toPoint());
            if (i.isValid())
                m_view->setCurrentIndex(i);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (watched != m_view->viewport())
            break;
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton && m_options.testFlag(ContextMenus)
            && m_view->indexAt(me->position().toPoint()).isValid()
            && !m_folder->PathName().isEmpty()) {
            // The entries act on m_folder and not on the pointer's position. They call
            // handleDefaultKey() directly, so they work without the DefaultKeys option, which is
            // tested for real key presses only.
            QMenu menu(this);
            menu.addAction(QStringLiteral("Cu&t"), this,
                [this] { handleDefaultKey(Vk::X, PTxShList::CtrlMask); });
            menu.addAction(QStringLiteral("&Copy"), this,
                [this] { handleDefaultKey(Vk::C, PTxShList::CtrlMask); });
            QAction* paste = menu.addAction(QStringLiteral("&Paste"), this,
                [this] { handleDefaultKey(Vk::V, PTxShList::CtrlMask); });
            paste->setEnabled(ShellVerbs::ClipboardHasFiles());
            menu.addSeparator();
            menu.addAction(
                QStringLiteral("&Delete"), this, [this] { handleDefaultKey(Vk::Delete, 0); });
            menu.addAction(QStringLiteral("&Find..."), this,
                [this] { m_folder->DoCommand(QStringLiteral("FIND"), this); });
            menu.addAction(QStringLiteral("P&roperties"), this,
                [this] { m_folder->DoCommand(QStringLiteral("Properties"), this); });
            menu.exec(m_view->viewport()->mapToGlobal(me->position().toPoint()));
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        if (watched != m_view->viewport())
            break;
        auto* me = static_cast<QMouseEvent*>(event);
        // A drag starts once the pointer is far enough from m_pressPos, counted as |dx| + |dy|:
        // with a start distance of 10, a move of 6 right and 4 down is enough.
        if (!(me->buttons() & Qt::LeftButton) || !m_options.testFlag(OleDrag)
            || (me->position().toPoint() - m_pressPos).manhattanLength()
                < QApplication::startDragDistance())
            break;
        const QString path = pathAt(me->position().toPoint());
        // Only the current folder can be dragged, so a node the list refused to go to, or one
        // passed over on the way, starts no drag.
        if (path.isEmpty() || path != m_folder->PathName())
            break;
        auto* drag = new QDrag(this); // owned by the tree; dropped once the drag is over
        drag->setMimeData(ShellVerbs::MimeForFiles({ path }, false));
        drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
        // exec() runs events until the drop. If the tree went meanwhile, the drag went with it as
        // its child and must not be touched. Otherwise the tree is read again, since a move may
        // have taken the folder away.
        if (self) {
            drag->deleteLater();
            Refresh();
        }
        return true;
    }
    case QEvent::ToolTip: {
        if (watched != m_view->viewport())
            break;
        auto* he = static_cast<QHelpEvent*>(event);
        const QModelIndex i = m_view->indexAt(he->pos());
        // The row's icon and name as drawn; only a name that does not show
        // whole in the pane needs its tip.
        QRect row = i.isValid() ? m_view->visualRect(i) : QRect();
        // The column is as wide as its widest name, so the rectangle is cut to this row's own
        // width; otherwise a short name would seem to run out of the pane. Without a row the width
        // is 0, the rectangle is invalid and the tip is hidden.
        row.setWidth(i.isValid() ? m_view->sizeHintForIndex(i).width() : 0);
        if (row.isValid() && !m_view->viewport()->rect().contains(row))
            QToolTip::showText(
                he->globalPos(), i.data(Qt::DisplayRole).toString(), m_view->viewport(), row);
        else
            QToolTip::hideText();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
