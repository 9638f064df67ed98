// The remote view: listings into the remote list and tree, the tree's folder
// nodes, and the listing cache of a folder.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QTreeWidget>

#include "ftppanel/FileNamePattern.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpViewItems.h"
#include "panel/PanelHost.h"
#include "panel/fPanel.h"
#include "platform/propertybag/CleanFileName.h"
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
    QTreeWidget* tree = m_panel.tvFTP;
    const QString listTag = ControlTag(m_panel.lvArray[0]);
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
    QStringList fields = sText.split(QLatin1Char('\t'));
    QTreeWidget* tree = m_panel.tvFTP;
    QTreeWidget* list = m_panel.lvArray[0];
    const FileNameFilter filter(m_panel.PTxShList1 ? m_panel.PTxShList1->FileFilter() : QString());
    if (tree->topLevelItemCount() == 0)
        addRoot(tree);
    if (!tree->currentItem()) {
        tree->setCurrentItem(tree->topLevelItem(0));
        tree->topLevelItem(0)->setExpanded(true);
    }
    if (bFromCache)
        m_lastCacheListing = sText;
    const bool liveEntry = fields.size() == 5;
    // A cache listing names its own folder: the selected node may be another
    // one by the time it arrives.
    const bool namedFolder = liveEntry || (bFromCache && fields.size() == 2);
    const QString folder = normalFolder(namedFolder ? fields[0] : ItemKey(tree->currentItem()));

    QFile cache;
    if (bFromCache) {
        const QString name = sText.isEmpty() ? CleanFileName(m_client->SiteKey()) + QLatin1Char('_')
                                             : fields.value(1);
        sText = name;
        // The engine's names are plain file names inside the cache folder.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
            || name == QLatin1String("..") || cacheFolder().isEmpty())
            return;
        cache.setFileName(cacheFolder() + QLatin1Char('/') + name);
        if (!QFileInfo(cache.fileName()).isFile())
            return;
        if (ItemKey(tree->currentItem()) != folder)
            tree->setCurrentItem(FindNodeByKey(tree, SelectRemotePathNode(folder)));
        list->clear();
        if (!cache.open(QIODevice::ReadOnly)) {
            mWorkers_AddToLog(0, cache.errorString() + QStringLiteral(": ") + name, kRedLog);
            return;
        }
    } else {
        fields.removeFirst();
    }
    if (ItemKey(tree->currentItem()) != folder)
        return;
    SetControlTag(list, folder == QLatin1String("/") ? QString() : folder);

    PanelHost* host = m_panel.host();
    // One question to the window per extension and listing.
    QHash<QString, int> extensionImages;
    const auto fileImage = [&](const QString& name) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0 || !host)
            return int(FtpImage::PlainFile);
        const QString ext = name.mid(dot + 1);
        auto it = extensionImages.constFind(ext);
        if (it == extensionImages.cend())
            it = extensionImages.insert(ext, host->GetExtensionIcon(ext));
        return *it == 0 ? int(FtpImage::PlainFile) : *it;
    };
    QHash<int, QIcon> hostPictures;
    const auto setImage = [&](QTreeWidgetItem* row, int image, bool fromHost) {
        if (!fromHost || !host) {
            SetItemImage(row, image);
            return;
        }
        auto it = hostPictures.constFind(image);
        if (it == hostPictures.cend())
            it = hostPictures.insert(image, host->SmallImage(image));
        SetItemImage(row, image, *it);
    };

    const auto addEntry = [&](const QStringList& entry) {
        if (entry.size() != 4)
            return;
        const QString& attributes = entry[1];
        QString name = entry[0];
        int image = FtpImage::PlainFile;
        QString tag;
        if (attributes.startsWith(QLatin1Char('d'))) {
            name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
            image = FtpImage::RemoteFolder;
            tag = QLatin1Char('/') + name;
            AddRemotePathNodes(name, image);
        } else if (attributes.startsWith(QLatin1Char('l'))) {
            // "name -> target": the name may hold blanks, the target "/".
            const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
            const QString shortName = arrow < 0 ? name : name.left(arrow);
            tag = QLatin1Char('/') + shortName;
            image = FtpImage::RemoteLink;
            AddRemotePathNodes(shortName, image);
        } else {
            name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
        }
        if (!cache.isOpen()) {
            // A live entry updates the row of its name and kind.
            // A folder updates a folder row, a file or link a file row.
            const bool folderEntry = image == FtpImage::RemoteFolder;
            if (QTreeWidgetItem* row = FindRowOfKind(list, name, folderEntry)) {
                row->setForeground(Name, list->palette().color(QPalette::Disabled, QPalette::Text));
                row->setText(Size, entry[2]);
                row->setText(Date, entry[3]);
                row->setText(Attributes, attributes);
                return;
            }
        }
        const bool isFile = tag.isEmpty();
        if (isFile) {
            if (!filter.matches(name))
                return;
            image = fileImage(name);
        }
        auto* row = new RemoteRowItem({ name, entry[2], entry[3], attributes });
        setImage(row, image, isFile && image != FtpImage::PlainFile);
        if (!isFile)
            SetItemTag(row, tag);
        if (cache.isOpen())
            m_pendingRows.append(row);
        else
            list->addTopLevelItem(row);
    };
    if (cache.isOpen()) {
        QByteArray buffer;
        QByteArrayView line;
        while (readCacheLine(cache, buffer, line))
            addEntry(cacheFields(line));
        cache.close();
        // Sorting puts the new rows into the list.
        int byRemembered = 0;
        SortRemoteList(byRemembered);
        flushPendingRows();
    } else {
        addEntry(fields);
    }
}

void FtpPanel::RefillRemoteList()
{
    if (!m_panel.bConnected || m_lastCacheListing.isNull())
        return;
    QString text = m_lastCacheListing;
    FillRemoteListing(text, true);
    m_panel.lblHdr[1]->setText(QString::number(m_panel.lvArray[0]->topLevelItemCount()));
}

void FtpPanel::PurgeFtpCache(const QString& sRemotePath, bool onlyThisFolder)
{
    const QString folder = cacheFolder();
    const QString prefix = sSitePrefix.isEmpty() ? CleanFileName(m_client->SiteKey()) : sSitePrefix;
    if (folder.isEmpty() || prefix.isEmpty())
        return;
    // The engine names a folder's cache file after the site and the folder;
    // the root is "/" also when the caller's path is empty (a file of the root).
    const QString name
        = prefix + CleanFileName(sRemotePath.isEmpty() ? QStringLiteral("/") : sRemotePath);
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
    // Names are compared as text: a site prefix may hold "[" and "]".
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& file : files) {
        if (file.startsWith(name) && !remove(file))
            return;
    }
}
