// The remote view: listings into the remote list and tree, the tree's folder
// nodes, and the listing cache of a folder.
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QTreeWidget>

#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpViewItems.h"
#include "panel/fPanel.h"
#include "platform/propertybag/CleanFileName.h"

namespace {

enum RemoteColumn { Name = 0, Size = 1, Date = 2, Attributes = 3 };

QString normalFolder(QString folder)
{
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (!folder.startsWith(QLatin1Char('/')))
        folder.prepend(QLatin1Char('/'));
    return folder;
}

} // namespace

namespace {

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
    auto* node = new QTreeWidgetItem(parent, { text });
    SetItemKey(node, key);
    SetItemImage(node, image);
    return node;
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
        if (QTreeWidgetItem* parent = FindNodeByKey(tree, parentKey))
            addFolderNode(parent, key, Name, Image);
    }
    if (listTag.isEmpty())
        tree->topLevelItem(0)->setExpanded(true);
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
    if (tree->topLevelItemCount() == 0)
        addRoot(tree);
    if (!tree->currentItem()) {
        tree->setCurrentItem(tree->topLevelItem(0));
        tree->topLevelItem(0)->setExpanded(true);
    }
    const bool liveEntry = fields.size() == 5;
    const QString folder = normalFolder(liveEntry ? fields[0] : ItemKey(tree->currentItem()));

    std::unique_ptr<QFile> cache;
    if (bFromCache) {
        const QString name = sText.isEmpty() ? CleanFileName(m_client->SiteKey()) + QLatin1Char('_')
                                             : fields.value(1);
        sText = name;
        const QString path = cacheFolder() + QLatin1Char('/') + name;
        if (name.isEmpty() || cacheFolder().isEmpty() || !QFileInfo(path).isFile())
            return;
        if (ItemKey(tree->currentItem()) != folder)
            tree->setCurrentItem(FindNodeByKey(tree, SelectRemotePathNode(folder)));
        list->clear();
        cache = std::make_unique<QFile>(path);
        if (!cache->open(QIODevice::ReadOnly | QIODevice::Text))
            return;
    } else {
        fields.removeFirst();
    }
    if (ItemKey(tree->currentItem()) != folder)
        return;
    SetControlTag(list, folder == QLatin1String("/") ? QString() : folder);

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
            AddRemotePathNodes(tag.mid(1), image);
        } else if (attributes.startsWith(QLatin1Char('l'))) {
            const qsizetype blank = name.indexOf(QLatin1Char(' '));
            tag = QLatin1Char('/') + (blank < 0 ? name : name.left(blank));
            image = FtpImage::RemoteLink;
            AddRemotePathNodes(tag.mid(1), image);
        } else {
            name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
        }
        if (!cache) {
            // A live entry updates the row of its name and kind.
            QTreeWidgetItem* row = FindItemByText(list, name);
            if (row && ItemTag(row).isEmpty() != tag.isEmpty())
                row = FindItemByText(list, name, list->indexOfTopLevelItem(row) + 1);
            if (row) {
                row->setForeground(Name, list->palette().color(QPalette::Disabled, QPalette::Text));
                row->setText(Size, entry[2]);
                row->setText(Date, entry[3]);
                row->setText(Attributes, attributes);
                return;
            }
        }
        auto* row = new QTreeWidgetItem(list, { name, entry[2], entry[3], attributes });
        SetItemImage(row, image);
        SetItemTag(row, tag);
    };
    if (cache) {
        QTextStream in(cache.get());
        in.setEncoding(QStringConverter::Utf8);
        while (!in.atEnd())
            addEntry(in.readLine().split(QLatin1Char('\t')));
    } else {
        addEntry(fields);
    }
}

void FtpPanel::PurgeFtpCache(const QString& sRemotePath, bool onlyThisFolder)
{
    const QString folder = cacheFolder();
    if (folder.isEmpty() || m_client->isEmpty())
        return;
    // The engine names a folder's cache file after the site and the folder.
    const QString name = CleanFileName(m_client->SiteKey())
        + CleanFileName(sRemotePath.isEmpty() ? QStringLiteral("/") : sRemotePath);
    const QDir dir(folder);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& file : files) {
        if (onlyThisFolder ? file == name : file.startsWith(name))
            QFile::remove(dir.filePath(file));
    }
}
