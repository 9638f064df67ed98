// The remote view: listings into the remote list and tree, the tree's folder
// nodes, and the listing cache of a folder.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QTreeWidget>
#include <array>

#include "ftppanel/FileNamePattern.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpViewItems.h"
#include "panel/PanelHost.h"
#include "panel/fPanel.h"
#include "platform/propertybag/ListingCacheName.h"
#include "platform/shell/PTxShList.h"

namespace {

enum RemoteColumn { Name = 0, Size = 1, Date = 2, Attributes = 3 };

// The listing shows its progress after every so many new nodes.
constexpr int kProgressEveryNodes = 100;
// A cache line longer than this is no entry the engine wrote.
constexpr qint64 kMaxCacheLine = 64 * 1024;
constexpr int kRedLog = 255;

QString normalFolder(QString folder)
{
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (!folder.startsWith(QLatin1Char('/')))
        folder.prepend(QLatin1Char('/'));
    return folder;
}

// Whether a node's key is the folder a live entry names, which may come
// without its leading "/" or with a trailing one.
bool namesFolder(const QString& key, QStringView folder)
{
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (folder.startsWith(QLatin1Char('/')))
        return key == folder;
    return key.size() == folder.size() + 1 && key.startsWith(QLatin1Char('/'))
        && QStringView(key).sliced(1) == folder;
}

QTreeWidgetItem* addRoot(QTreeWidget* tree)
{
    auto* root = new QTreeWidgetItem(tree, { QStringLiteral("/") });
    SetItemKey(root, QStringLiteral("/"));
    SetItemImage(root, FtpImage::RemoteRoot);
    return root;
}

QTreeWidgetItem* addFolderNode(
    QTreeWidgetItem* parent, const QString& key, const QString& text, int image)
{
    // Made whole before it joins the tree: the tree then hears of it once.
    auto* node = new QTreeWidgetItem({ text });
    SetItemKey(node, key);
    SetItemImage(node, image);
    parent->addChild(node);
    return node;
}

// The four fields of a cache line; fewer or more give an empty list.
QStringList cacheFields(QByteArrayView line)
{
    QStringList fields;
    qsizetype start = 0;
    for (int i = 0; i < 4; ++i) {
        const qsizetype tab = line.indexOf('\t', start);
        if ((i < 3) != (tab >= 0))
            return {};
        const qsizetype end = tab < 0 ? line.size() : tab;
        fields.append(QString::fromUtf8(line.constData() + start, end - start));
        start = end + 1;
    }
    return fields;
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

bool FtpPanel::FindRemoteNode(const QString& Key) const
{
    return FindNodeByKey(m_panel.tvFTP, Key) == nullptr;
}

void FtpPanel::AddRemotePathNodes(const QString& Name, int Image)
{
    addPathNode(ControlTag(m_panel.lvArray[0]), Name, Image);
}

void FtpPanel::addPathNode(const QString& listTag, const QString& Name, int Image)
{
    QTreeWidget* tree = m_panel.tvFTP;
    const QString parentKey = listTag.isEmpty() ? QStringLiteral("/") : listTag;
    if (tree->topLevelItemCount() == 0)
        addRoot(tree);
    const QString key = listTag + QLatin1Char('/') + Name;
    if (FindRemoteNode(key)) {
        if (QTreeWidgetItem* parent = FindNodeByKey(tree, parentKey)) {
            addFolderNode(parent, key, Name, Image);
            if (TreeNodeCount(tree) % kProgressEveryNodes == 0)
                showListingProgress();
        }
    }
    if (listTag.isEmpty() && !tree->topLevelItem(0)->isExpanded())
        tree->topLevelItem(0)->setExpanded(true);
}

void FtpPanel::showListingProgress()
{
    QTreeWidget* list = m_panel.lvArray[0];
    // Painted at once: the listing runs inside an engine event. The rows of
    // a cache listing are counted here and shown once sorted.
    m_panel.tvFTP->viewport()->repaint();
    list->viewport()->repaint();
    m_panel.lblHdr[1]->setText(QString::number(list->topLevelItemCount() + m_pendingRows.size()));
    m_panel.lblHdr[1]->repaint();
}

void FtpPanel::flushPendingRows()
{
    if (m_pendingRows.isEmpty())
        return;
    m_panel.lvArray[0]->addTopLevelItems(m_pendingRows);
    m_pendingRows.clear();
}

QString FtpPanel::SelectRemotePathNode(const QString& Path)
{
    QTreeWidget* tree = m_panel.tvFTP;
    const QString path = normalFolder(Path);
    QTreeWidgetItem* node = tree->topLevelItemCount() == 0 ? addRoot(tree) : tree->topLevelItem(0);
    QString key = QStringLiteral("/");
    if (path != QLatin1String("/")) {
        key.clear();
        for (const QString& c : path.mid(1).split(QLatin1Char('/'))) {
            key += QLatin1Char('/') + c;
            QTreeWidgetItem* found = FindNodeByKey(tree, key);
            node = found ? found : addFolderNode(node, key, c, FtpImage::RemoteFolder);
        }
    }
    node->setExpanded(true);
    for (QTreeWidgetItem* up = node->parent(); up; up = up->parent())
        up->setExpanded(true);
    tree->scrollToItem(node);
    SetControlTag(m_panel.lvArray[0], key == QLatin1String("/") ? QString() : key);
    return key;
}

void FtpPanel::FillRemoteListing(QString& sText, bool bFromCache)
{
    QTreeWidget* tree = m_panel.tvFTP;
    if (tree->topLevelItemCount() == 0)
        addRoot(tree);
    if (!tree->currentItem()) {
        tree->setCurrentItem(tree->topLevelItem(0));
        tree->topLevelItem(0)->setExpanded(true);
    }
    if (bFromCache)
        fillFromCache(sText);
    else
        addLiveEntry(sText);
}

void FtpPanel::fillFromCache(QString& sText)
{
    const QStringList fields = sText.split(QLatin1Char('\t'));
    QTreeWidget* tree = m_panel.tvFTP;
    QTreeWidget* list = m_panel.lvArray[0];
    m_lastCacheListing = sText;
    // A cache listing names its own folder: the selected node may be another
    // one by the time it arrives.
    const bool namedFolder = fields.size() == 2 || fields.size() == 5;
    const QString folder = normalFolder(namedFolder ? fields[0] : ItemKey(tree->currentItem()));
    const QString site = cacheSite();
    const QString name = sText.isEmpty() ? ListingCacheName(site, folder) : fields.value(1);
    sText = name;
    // A cache file is read only for the folder it was written for; that also
    // keeps the name a plain file name inside the cache folder.
    if (name != ListingCacheName(site, namedFolder ? fields[0] : folder) || cacheFolder().isEmpty())
        return;
    QFile cache(cacheFolder() + QLatin1Char('/') + name);
    if (!QFileInfo(cache.fileName()).isFile())
        return;
    if (ItemKey(tree->currentItem()) != folder)
        tree->setCurrentItem(FindNodeByKey(tree, SelectRemotePathNode(folder)));
    list->clear();
    if (!cache.open(QIODevice::ReadOnly)) {
        mWorkers_AddToLog(0, cache.errorString() + QStringLiteral(": ") + name, kRedLog);
        return;
    }
    if (ItemKey(tree->currentItem()) != folder)
        return;
    const QString listTag = folder == QLatin1String("/") ? QString() : folder;
    SetControlTag(list, listTag);
    shareEntries(folder, false);
    QByteArray buffer;
    QByteArrayView line;
    while (readCacheLine(cache, buffer, line)) {
        QStringList entry = cacheFields(line);
        if (entry.size() == 4)
            addListedEntry({ std::move(entry[0]), std::move(entry[1]), std::move(entry[2]),
                               std::move(entry[3]) },
                listTag, false);
    }
    cache.close();
    // Sorting puts the new rows into the list.
    int byRemembered = 0;
    SortRemoteList(byRemembered);
    flushPendingRows();
}

void FtpPanel::addLiveEntry(const QString& sText)
{
    // Folder, name, attributes, size and date; one event each, so the text
    // is read in place.
    const QStringView text(sText);
    std::array<QStringView, 5> fields;
    size_t count = 0;
    for (qsizetype start = 0;;) {
        const qsizetype tab = text.indexOf(QLatin1Char('\t'), start);
        const qsizetype end = tab < 0 ? text.size() : tab;
        if (count < fields.size())
            fields[count] = text.sliced(start, end - start);
        ++count;
        if (tab < 0)
            break;
        start = tab + 1;
    }
    const bool whole = count == fields.size();
    // An entry without its folder belongs to the selected node.
    const QString folder = ItemKey(m_panel.tvFTP->currentItem());
    if (whole ? !namesFolder(folder, fields[0]) : folder != normalFolder(folder))
        return;
    const QString listTag = folder == QLatin1String("/") ? QString() : folder;
    if (!m_liveListTagSet || m_liveListTag != listTag) {
        SetControlTag(m_panel.lvArray[0], listTag);
        m_liveListTag = listTag;
        m_liveListTagSet = true;
    }
    if (!whole)
        return;
    shareEntries(folder, true);
    addListedEntry(
        { fields[1].toString(), fields[2].toString(), fields[3].toString(), fields[4].toString() },
        listTag, true);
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

void FtpPanel::setRowImage(QTreeWidgetItem* row, int image, bool fromHost)
{
    EntryShared& shared = m_entryShared;
    if (!fromHost || !shared.host) {
        SetItemImage(row, image);
        return;
    }
    auto it = shared.hostPictures.constFind(image);
    if (it == shared.hostPictures.cend())
        it = shared.hostPictures.insert(image, shared.host->SmallImage(image));
    SetItemImage(row, image, *it);
}

void FtpPanel::addListedEntry(ListedEntry entry, const QString& listTag, bool live)
{
    QTreeWidget* list = m_panel.lvArray[0];
    const QString& attributes = entry.attributes;
    QString& name = entry.name;
    int image = FtpImage::PlainFile;
    QString tag;
    if (attributes.startsWith(QLatin1Char('d'))) {
        name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
        image = FtpImage::RemoteFolder;
        tag = QLatin1Char('/') + name;
        addPathNode(listTag, name, image);
    } else if (attributes.startsWith(QLatin1Char('l'))) {
        // "name -> target": the name may hold blanks, the target "/".
        const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
        const QString shortName = arrow < 0 ? name : name.left(arrow);
        tag = QLatin1Char('/') + shortName;
        image = FtpImage::RemoteLink;
        addPathNode(listTag, shortName, image);
    } else {
        name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    }
    if (live) {
        // A live entry updates the row of its name and kind.
        // A folder updates a folder row, a file or link a file row.
        const bool folderEntry = image == FtpImage::RemoteFolder;
        if (QTreeWidgetItem* row = FindRowOfKind(list, name, folderEntry)) {
            row->setForeground(Name, list->palette().color(QPalette::Disabled, QPalette::Text));
            row->setText(Size, entry.size);
            row->setText(Date, entry.date);
            row->setText(Attributes, attributes);
            return;
        }
    }
    const bool isFile = tag.isEmpty();
    if (isFile) {
        if (!m_entryShared.filter.matches(name))
            return;
        image = fileImage(name);
    }
    auto* row = new RemoteRowItem({ name, entry.size, entry.date, attributes });
    setRowImage(row, image, isFile && image != FtpImage::PlainFile);
    if (!isFile)
        SetItemTag(row, tag);
    if (live)
        list->addTopLevelItem(row);
    else
        m_pendingRows.append(row);
}

void FtpPanel::RefillRemoteList()
{
    if (!m_panel.bConnected || m_lastCacheListing.isNull())
        return;
    QString text = m_lastCacheListing;
    FillRemoteListing(text, true);
    m_panel.lblHdr[1]->setText(QString::number(m_panel.lvArray[0]->topLevelItemCount()));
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
