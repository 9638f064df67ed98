// The remote view: listings into the remote list and tree, the tree's folder
// nodes, and the listing cache of a folder.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QTreeView>

#include "ftppanel/FileNamePattern.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpViewItems.h"
#include "ftppanel/RemoteListModel.h"
#include "ftppanel/RemoteTreeModel.h"
#include "panel/PanelHost.h"
#include "panel/fPanel.h"
#include "platform/propertybag/ListingCacheName.h"
#include "platform/shell/PTxShList.h"

namespace {

// The listing shows its progress after every so many new nodes.
constexpr int kProgressEveryNodes = 100;
// A cache line longer than this is no entry the engine wrote.
constexpr qint64 kMaxCacheLine = 64 * 1024;
constexpr int kRedLog = 255;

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
            if (tree.nodeCount() % kProgressEveryNodes == 0)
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

void FtpPanel::fillFromCache(QString& sText)
{
    const ListingReady ready = ParseListingReady(sText);
    m_lastCacheListing = sText;
    // A cache listing names its own folder: the selected node may be another
    // one by the time it arrives.
    const QModelIndex selected = currentRemoteNode();
    const RemotePath folder
        = ready.namesFolder ? RemotePath::Normalised(ready.folder) : m_remoteTree->path(selected);
    const QString site = cacheSite();
    const QString name = sText.isEmpty() ? ListingCacheName(site, folder.key()) : ready.cacheName;
    sText = name;
    // A cache file is read only for the folder it was written for; that also
    // keeps the name a plain file name inside the cache folder.
    if (name != ListingCacheName(site, ready.namesFolder ? ready.folder : folder.key())
        || cacheFolder().isEmpty())
        return;
    QFile cache(cacheFolder() + QLatin1Char('/') + name);
    if (!QFileInfo(cache.fileName()).isFile())
        return;
    if (!currentRemoteNodeIs(folder))
        setCurrentRemoteNode(selectRemotePathNode(folder));
    m_remoteList->clear();
    if (!cache.open(QIODevice::ReadOnly)) {
        mWorkers_AddToLog(0, cache.errorString() + QStringLiteral(": ") + name, kRedLog);
        return;
    }
    if (!currentRemoteNodeIs(folder))
        return;
    m_remoteList->setFolder(folder);
    shareEntries(folder.key(), false);
    QByteArray buffer;
    QByteArrayView line;
    while (readCacheLine(cache, buffer, line)) {
        if (std::optional<ListingEntry> entry = ParseCacheLine(line))
            addListedEntry(std::move(*entry), false);
    }
    cache.close();
    // Sorting puts the new rows into the list.
    int byRemembered = 0;
    SortRemoteList(byRemembered);
    m_remoteList->commitStaged();
}

void FtpPanel::addLiveEntry(const QString& sText)
{
    // An entry without its folder belongs to the selected node.
    const QModelIndex selected = currentRemoteNode();
    std::optional<LiveListingEntry> live = ParseLiveEntry(sText);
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
        AddRemotePathNodes(name, row.image);
    } else if (attributes.startsWith(QLatin1Char('l'))) {
        // "name -> target": the name may hold blanks, the target "/".
        const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
        row.kind = RemoteListModel::Kind::Link;
        row.linkName = arrow < 0 ? name : name.left(arrow);
        row.image = FtpImage::RemoteLink;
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
