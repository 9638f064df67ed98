// The remote view: listings into the remote list and tree, the tree's folder
// nodes, and the listing cache of a folder.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QSet>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

#include "ftppanel/FileNamePattern.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpViewItems.h"
#include "ftppanel/RemoteListModel.h"
#include "ftppanel/RemoteTreeModel.h"
#include "panel/PanelHost.h"
#include "panel/fPanel.h"
#include "platform/propertybag/ListingCacheName.h"
#include "platform/propertybag/ListingEntry.h"
#include "platform/shell/PTxShList.h"

namespace {

// The listing shows its progress after every so many new nodes.
constexpr int kProgressEveryNodes = 100;
// A cache line longer than this is no entry the engine wrote.
constexpr qint64 kMaxCacheLine = 64 * 1024;
constexpr int kRedLog = 255;

// The work of one slice of a cache fill, and of the first (whose rows show
// at once); the first is longer: fewer rows would show only a part of the view.
int cacheFillSliceMs = FtpPanel::kCacheFillSliceMs;
// The nodes a fill adds to the tree at most at once (more when the list
// grows): each time the tree lays out all its nodes.
constexpr size_t kNodesAtOnce = 8192;
int firstSliceMs(int slice)
{
    return 2 * slice;
}

// One cache line without its line end; false at the end of the file. A line
// over the limit is passed over whole. The buffer is the caller's, reused
// from line to line.
bool readCacheLine(QFile& file, QByteArray& buffer, QByteArrayView& line)
{
    if (buffer.size() < kMaxCacheLine + 1)
        buffer.resize(kMaxCacheLine + 1);
    while (!file.atEnd()) {
        const qint64 n = file.readLine(buffer.data(), buffer.size());
        if (n <= 0)
            return false;
        if (buffer[n - 1] != '\n' && !file.atEnd()) {
            qint64 rest;
            do
                rest = file.readLine(buffer.data(), buffer.size());
            while (rest > 0 && buffer[rest - 1] != '\n');
            continue;
        }
        qint64 end = n;
        while (end > 0 && (buffer[end - 1] == '\n' || buffer[end - 1] == '\r'))
            --end;
        line = QByteArrayView(buffer.constData(), end);
        return true;
    }
    return false;
}

} // namespace

QModelIndex FtpPanel::currentRemoteNode() const
{
    const QTreeView* tree = m_panel.tvFTP;
    return tree->model() == m_remoteTree ? tree->currentIndex() : QModelIndex();
}

void FtpPanel::setCurrentRemoteNode(const QModelIndex& node)
{
    if (m_panel.tvFTP->model() == m_remoteTree)
        m_panel.tvFTP->setCurrentIndex(node);
}

bool FtpPanel::currentRemoteNodeIs(const RemotePath& folder) const
{
    const QModelIndex node = currentRemoteNode();
    return node.isValid() && m_remoteTree->path(node) == folder;
}

bool FtpPanel::FindRemoteNode(const QString& Key) const
{
    return !m_remoteTree->find(RemotePath::Normalised(Key)).isValid();
}

void FtpPanel::AddRemotePathNodes(const QString& Name, int Image)
{
    RemoteTreeModel& tree = *m_remoteTree;
    const RemotePath& folder = m_remoteList->folder();
    const QModelIndex root = tree.root();
    const RemotePath path = folder.child(Name);
    if (!tree.find(path).isValid()) {
        if (const QModelIndex parent = tree.find(folder); parent.isValid()) {
            tree.addFolder(parent, path, Name, Image);
            // A listing in one call paints its progress itself; the slices
            // of a long cache fill leave it to the event loop.
            if (!m_cacheFill && tree.nodeCount() % kProgressEveryNodes == 0)
                showListingProgress();
        }
    }
    if (folder.isRoot() && !m_panel.tvFTP->isExpanded(root))
        m_panel.tvFTP->expand(root);
}

void FtpPanel::showListingProgress()
{
    // Painted at once: the listing runs inside an engine event. The rows of
    // a cache listing are counted here and shown once sorted.
    m_panel.tvFTP->viewport()->repaint();
    m_panel.lvArray[0]->viewport()->repaint();
    m_panel.lblHdr[1]->setText(
        QString::number(m_remoteList->rowCount() + m_remoteList->stagedCount()));
    m_panel.lblHdr[1]->repaint();
}

QString FtpPanel::SelectRemotePathNode(const QString& Path)
{
    return m_remoteTree->path(selectRemotePathNode(RemotePath::Normalised(Path))).key();
}

QModelIndex FtpPanel::selectRemotePathNode(const RemotePath& path)
{
    RemoteTreeModel& tree = *m_remoteTree;
    QModelIndex node = tree.root();
    RemotePath running;
    for (const QString& name : path.names()) {
        running = running.child(name);
        const QModelIndex found = tree.find(running);
        node
            = found.isValid() ? found : tree.addFolder(node, running, name, FtpImage::RemoteFolder);
    }
    QTreeView* view = m_panel.tvFTP;
    view->expand(node);
    for (QModelIndex up = node.parent(); up.isValid(); up = up.parent())
        view->expand(up);
    view->scrollTo(node);
    m_remoteList->setFolder(running);
    return node;
}

void FtpPanel::FillRemoteListing(QString& sText, bool bFromCache)
{
    const QModelIndex root = m_remoteTree->root();
    if (!currentRemoteNode().isValid()) {
        setCurrentRemoteNode(root);
        m_panel.tvFTP->expand(root);
    }
    if (bFromCache)
        fillFromCache(sText);
    else
        addLiveEntry(sText);
}

void FtpPanel::SetCacheFillSlice(int milliseconds)
{
    cacheFillSliceMs = milliseconds;
}

void FtpPanel::fillFromCache(QString& sText)
{
    // The empty text is the selected folder's own cache (the root's, just
    // after connecting); anything else must be a report of the engine's.
    std::optional<ListingReady> ready;
    if (!sText.isEmpty()) {
        ready = ReadListDoneEventText(sText);
        if (!ready)
            return;
    }
    m_lastCacheListing = sText;
    // A cache listing names its own folder: the selected node may be another
    // one by the time it arrives.
    const RemotePath folder
        = ready ? RemotePath::Normalised(ready->folder) : m_remoteTree->path(currentRemoteNode());
    const QString site = cacheSite();
    const QString name = ready ? ready->cacheName : ListingCacheName(site, folder.key());
    sText = name;
    // A cache file is read only for the folder it was written for; that also
    // keeps the name a plain file name inside the cache folder.
    if (name != ListingCacheName(site, ready ? ready->folder : folder.key())
        || cacheFolder().isEmpty())
        return;
    auto fill = std::make_unique<CacheFill>();
    QFile& cache = fill->file;
    cache.setFileName(cacheFolder() + QLatin1Char('/') + name);
    if (!QFileInfo(cache.fileName()).isFile())
        return;
    if (!currentRemoteNodeIs(folder))
        setCurrentRemoteNode(selectRemotePathNode(folder));
    m_cacheFill.reset(); // a fill under way ends here
    m_remoteList->clear();
    if (!cache.open(QIODevice::ReadOnly)) {
        mWorkers_AddToLog(0, cache.errorString() + QStringLiteral(": ") + name, kRedLog);
        return;
    }
    if (!currentRemoteNodeIs(folder))
        return;
    m_remoteList->setFolder(folder);
    shareEntries(folder.key(), false);
    fill->folder = folder;
    const int slice = cacheFillSliceMs;
    fill->read = readCacheSlice(*fill,
        slice <= 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(firstSliceMs(slice)));
    // Sorting puts the first rows into the list; the rest join in that order.
    int byRemembered = 0;
    SortRemoteList(byRemembered);
    m_remoteList->commitStaged();
    if (fill->read)
        return;
    fill->generation = m_remoteList->generation();
    m_cacheFill = std::move(fill);
    QTimer::singleShot(0, this, &FtpPanel::continueCacheFill);
}

bool FtpPanel::readCacheSlice(CacheFill& fill, const QDeadlineTimer& until)
{
    QByteArrayView line;
    unsigned lines = 0;
    while (readCacheLine(fill.file, fill.buffer, line)) {
        if (std::optional<ListingEntry> entry = ReadListingCacheLine(line))
            addListedEntry(std::move(*entry), false);
        if ((++lines & 255) == 0 && until.hasExpired())
            return false;
    }
    fill.file.close();
    fill.buffer = QByteArray();
    return true;
}

void FtpPanel::continueCacheFill()
{
    CacheFill* fill = m_cacheFill.get();
    if (!fill)
        return;
    // Leaving the folder, a new listing or the end of the connection empty
    // the list or change its folder: the fill has nothing left to fill.
    if (fill->generation != m_remoteList->generation()
        || !(m_remoteList->folder() == fill->folder)) {
        m_cacheFill.reset();
        return;
    }
    // Half of the slice joins what the last ones read, half reads on.
    const int half = cacheFillSliceMs / 2 + 1;
    const bool readBefore = fill->read;
    const int shown = m_remoteList->rowCount();
    const bool more = m_remoteList->joinStaged(QDeadlineTimer(half), readBefore);
    const bool done = readBefore && !more;
    if (done || m_remoteList->rowCount() != shown || fill->nodes.size() >= kNodesAtOnce)
        addCacheFillNodes();
    if (!fill->read)
        fill->read = readCacheSlice(*fill, QDeadlineTimer(half));
    showItemCount();
    m_panel.ResizeRemoteColumns(); // a longer size than the first rows had
    if (done) {
        m_cacheFill.reset();
        return;
    }
    QTimer::singleShot(0, this, &FtpPanel::continueCacheFill);
}

void FtpPanel::addCacheFillNode(const QString& name, int image)
{
    CacheFill& fill = *m_cacheFill;
    RemotePath path = fill.folder.child(name);
    if (fill.noded.contains(path) || m_remoteTree->find(path).isValid())
        return;
    fill.noded.insert(path);
    fill.nodes.push_back({ std::move(path), name, image });
}

void FtpPanel::addCacheFillNodes()
{
    RemoteTreeModel& tree = *m_remoteTree;
    const QModelIndex root = tree.root();
    const QModelIndex parent = tree.find(m_cacheFill->folder);
    std::vector<RemoteTreeModel::NewFolder> nodes = std::exchange(m_cacheFill->nodes, {});
    if (!parent.isValid() || nodes.empty())
        return;
    // One the tree got meanwhile (a folder change made it) stays the one.
    nodes.erase(
        std::remove_if(nodes.begin(), nodes.end(),
            [&](const RemoteTreeModel::NewFolder& n) { return tree.find(n.path).isValid(); }),
        nodes.end());
    tree.addFolders(parent, std::move(nodes));
    if (m_cacheFill->folder.isRoot() && !m_panel.tvFTP->isExpanded(root))
        m_panel.tvFTP->expand(root);
}

void FtpPanel::finishCacheFill()
{
    CacheFill* fill = m_cacheFill.get();
    if (!fill)
        return;
    if (fill->generation == m_remoteList->generation() && m_remoteList->folder() == fill->folder) {
        const QDeadlineTimer noLimit(QDeadlineTimer::Forever);
        if (!fill->read)
            fill->read = readCacheSlice(*fill, noLimit);
        m_remoteList->joinStaged(noLimit, true);
        addCacheFillNodes();
        showItemCount();
    }
    m_cacheFill.reset();
}

void FtpPanel::addLiveEntry(const QString& sText)
{
    finishCacheFill(); // a live entry updates the rows of the whole listing
    // An entry without its folder belongs to the selected node.
    const QModelIndex selected = currentRemoteNode();
    std::optional<LiveListingEntry> live = ReadListEntryEventText(sText);
    if (live) {
        if (!selected.isValid()
            || RemotePath::Normalised(live->folder) != m_remoteTree->path(selected))
            return;
    } else if (!selected.isValid()) {
        return;
    }
    const RemotePath folder = m_remoteTree->path(selected);
    m_remoteList->setFolder(folder);
    if (!live)
        return;
    shareEntries(folder.key(), true);
    addListedEntry(std::move(live->entry), true);
}

void FtpPanel::shareEntries(const QString& folder, bool live)
{
    EntryShared& shared = m_entryShared;
    const QString filterText = m_panel.PTxShList1 ? m_panel.PTxShList1->FileFilter() : QString();
    PanelHost* host = m_panel.host();
    if (live && shared.live && shared.folder == folder && shared.filterText == filterText
        && shared.host == host)
        return;
    shared.live = live;
    shared.folder = folder;
    shared.filterText = filterText;
    shared.filter = FileNameFilter(filterText);
    shared.host = host;
    shared.extensionImages.clear();
    shared.hostPictures.clear();
}

int FtpPanel::fileImage(const QString& name)
{
    EntryShared& shared = m_entryShared;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || !shared.host)
        return FtpImage::PlainFile;
    const QString ext = name.mid(dot + 1);
    auto it = shared.extensionImages.constFind(ext);
    if (it == shared.extensionImages.cend())
        it = shared.extensionImages.insert(ext, shared.host->GetExtensionIcon(ext));
    return *it == 0 ? int(FtpImage::PlainFile) : *it;
}

void FtpPanel::addListedEntry(ListingEntry entry, bool live)
{
    RemoteListModel& list = *m_remoteList;
    const QString& attributes = entry.attributes;
    RemoteListModel::Row row;
    row.kind = RemoteListModel::Kind::File;
    QString& name = entry.name;
    if (attributes.startsWith(QLatin1Char('d'))) {
        name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
        row.kind = RemoteListModel::Kind::Folder;
        row.image = FtpImage::RemoteFolder;
        if (m_cacheFill)
            addCacheFillNode(name, row.image);
        else
            AddRemotePathNodes(name, row.image);
    } else if (attributes.startsWith(QLatin1Char('l'))) {
        // "name -> target": the name may hold blanks, the target "/".
        const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
        row.kind = RemoteListModel::Kind::Link;
        row.linkName = arrow < 0 ? name : name.left(arrow);
        row.image = FtpImage::RemoteLink;
        if (m_cacheFill)
            addCacheFillNode(row.linkName, row.image);
        else
            AddRemotePathNodes(row.linkName, row.image);
    } else {
        name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    }
    const bool isFile = row.kind == RemoteListModel::Kind::File;
    if (live) {
        // A live entry updates the row of its name and kind.
        // A folder updates a folder row, a file or link a file row.
        const bool folderEntry = row.kind == RemoteListModel::Kind::Folder;
        if (const int r = list.rowOfKind(name, folderEntry); r >= 0) {
            list.showListedAgain(r, entry.size, entry.date, attributes,
                m_panel.lvArray[0]->palette().color(QPalette::Disabled, QPalette::Text));
            return;
        }
    }
    if (isFile) {
        if (!m_entryShared.filter.matches(name))
            return;
        row.image = fileImage(name);
        // The main window's picture for its numbers, asked once per listing.
        EntryShared& shared = m_entryShared;
        row.hostPicture = row.image != FtpImage::PlainFile && shared.host;
        if (row.hostPicture && !shared.hostPictures.contains(row.image)) {
            list.setHostPicture(row.image, shared.host->SmallImage(row.image));
            shared.hostPictures.insert(row.image);
        }
    }
    row.text = std::move(name);
    row.size = std::move(entry.size);
    row.date = std::move(entry.date);
    row.attributes = std::move(entry.attributes);
    if (live)
        list.append(std::move(row));
    else
        list.stage(std::move(row));
}

void FtpPanel::RefillRemoteList()
{
    if (!m_panel.bConnected || m_lastCacheListing.isNull())
        return;
    QString text = m_lastCacheListing;
    FillRemoteListing(text, true);
    m_panel.lblHdr[1]->setText(QString::number(m_remoteList->rowCount()));
}

QString FtpPanel::cacheSite() const
{
    const QString engines = m_client->SiteKey();
    return engines.isEmpty() ? SiteKey() : engines;
}

void FtpPanel::PurgeFtpCache(const QString& sRemotePath, bool onlyThisFolder)
{
    const QString folder = cacheFolder();
    const QString site = cacheSite();
    if (folder.isEmpty() || site.isEmpty())
        return;
    // The root is "/" also when the caller's path is empty (a file of the root).
    const QString remote = sRemotePath.isEmpty() ? QStringLiteral("/") : sRemotePath;
    const QString name = ListingCacheName(site, remote);
    const QDir dir(folder);
    const auto remove = [&](const QString& file) {
        QFile f(dir.filePath(file));
        if (f.remove())
            return true;
        mWorkers_AddToLog(0, f.errorString() + QStringLiteral(": ") + file, kRedLog);
        return false;
    };
    if (QFileInfo(dir.filePath(name)).isFile() && !remove(name))
        return;
    if (onlyThisFolder)
        return;
    // Names are compared as text: a site key may hold "[" and "]".
    const QString below = ListingCachePrefix(site, remote);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& file : files) {
        if (file.startsWith(below) && !remove(file))
            return;
    }
}
