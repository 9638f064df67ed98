/*
 * Shows where a linked tree stands as an indented list: the desktop, the computer, the mounted
 * volumes and the path down to the current folder. A folder change in the tree rebuilds the whole
 * list. A choice by the user goes the other way, into the tree's folder object, and a refusal
 * there rebuilds the list from the folder the tree still reports.
 */
#include "platform/shell/PTxShCombo.h"

#include "platform/prompts/Prompts.h"
#include "platform/shell/PTxShFolder.h"
#include "platform/shell/PTxShTree.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

// Every row carries its csidl, and a path where it has one, so navigation does not depend on the
// indented text.
constexpr int kCsidlRole = Qt::UserRole + 1;
constexpr int kPathRole = Qt::UserRole + 2;

QString indent(int level)
{
    return QString(level * 3, QLatin1Char(' '));
}

} // namespace

PTxShCombo::PTxShCombo(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(false);
    setMaxVisibleItems(20);
    // activated comes from a user's choice and not from setCurrentIndex, so refilling the list
    // does not navigate.
    connect(this, &QComboBox::activated, this, &PTxShCombo::onActivated);
    showFolder(PTxShFolder::kCsidlDesktop, PTxShFolder::DesktopPath());
}

void PTxShCombo::setLinkedTree(PTxShTree* tree)
{
    // Without this a tree linked earlier would go on refilling the combo. Unlinking leaves the
    // present entries as they are.
    if (m_connection)
        disconnect(m_connection);
    m_tree = tree;
    if (tree) {
        m_connection
            = connect(tree, &PTxShTree::FolderChanged, this, &PTxShCombo::onTreeFolderChanged);
        onTreeFolderChanged();
    }
}

void PTxShCombo::onTreeFolderChanged()
{
    if (m_tree)
        showFolder(m_tree->Folder()->CSIDL(), m_tree->Folder()->PathName());
}

void PTxShCombo::showFolder(int csidl, const QString& path)
{
    m_filling = true;
    clear();
    addItem(QIcon::fromTheme(QStringLiteral("user-desktop")), QStringLiteral("Desktop"));
    setItemData(0, PTxShFolder::kCsidlDesktop, kCsidlRole);
    setItemData(0, PTxShFolder::DesktopPath(), kPathRole);
    addItem(
        QIcon::fromTheme(QStringLiteral("computer")), indent(1) + QStringLiteral("My Computer"));
    setItemData(1, PTxShFolder::kCsidlDrives, kCsidlRole);
    int current = csidl == PTxShFolder::kCsidlDrives ? 1 : 0;

    // The volumes, with the shown folder's ancestors under its own volume.
    QStringList roots;
    // Only "/" and mounts below the usual places for removable and manual mounts get a row; a root
    // that is listed twice gets one.
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        const QString r = QDir::cleanPath(v.rootPath());
        if (v.isValid() && v.isReady() && !roots.contains(r) && QFileInfo(r).isDir()
            && (r == QLatin1String("/") || r.startsWith(QLatin1String("/media/"))
                || r.startsWith(QLatin1String("/run/media/"))
                || r.startsWith(QLatin1String("/mnt/"))))
            roots << r;
    }
    std::sort(roots.begin(), roots.end());
    QString volume;
    if (csidl == PTxShFolder::kCsidlNone) {
        for (const QString& r : std::as_const(roots)) {
            // The longest matching root wins: for /media/usb/a both "/" and "/media/usb" match,
            // and the second is taken. The added slash keeps /media/usb2 from counting as under
            // /media/usb.
            const bool under
                = r == QLatin1String("/") || path == r || path.startsWith(r + QLatin1Char('/'));
            if (under && r.size() > volume.size())
                volume = r;
        }
    }
    for (const QString& r : std::as_const(roots)) {
        addItem(QIcon::fromTheme(QStringLiteral("drive-harddisk")),
            indent(2)
                + (r == QLatin1String("/") ? QStringLiteral("File System")
                                           : QFileInfo(r).fileName()));
        setItemData(count() - 1, PTxShFolder::kCsidlNone, kCsidlRole);
        setItemData(count() - 1, r, kPathRole);
        if (r == path && csidl == PTxShFolder::kCsidlNone)
            current = count() - 1;
        // Just the volume that holds the folder is opened out, and a folder that is itself the
        // root has nothing below it to add.
        if (r != volume || path == r)
            continue;
        QString cur = r;
        int level = 3;
        // With r "/media/usb" and path "/media/usb/a/b" this adds /media/usb/a at level 3 and
        // /media/usb/a/b at level 4; the last one added becomes current.
        for (const QString& part : path.mid(r == QLatin1String("/") ? 1 : r.size())
                                       .split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            cur = cur == QLatin1String("/") ? QLatin1Char('/') + part
                                            : cur + QLatin1Char('/') + part;
            addItem(QIcon::fromTheme(QStringLiteral("folder")), indent(level++) + part);
            setItemData(count() - 1, PTxShFolder::kCsidlNone, kCsidlRole);
            setItemData(count() - 1, cur, kPathRole);
            current = count() - 1;
        }
    }
    // An absolute path always lies under "/", so it gets this row of its own, with the full path,
    // only when "/" was not among the roots.
    if (csidl == PTxShFolder::kCsidlNone && volume.isEmpty() && !path.isEmpty()) {
        addItem(QIcon::fromTheme(QStringLiteral("folder")), indent(2) + path);
        setItemData(count() - 1, PTxShFolder::kCsidlNone, kCsidlRole);
        setItemData(count() - 1, path, kPathRole);
        current = count() - 1;
    }
    setCurrentIndex(current);
    m_filling = false;
}

void PTxShCombo::onActivated(int index)
{
    if (m_filling || !m_tree || index < 0)
        return;
    const int csidl = itemData(index, kCsidlRole).toInt();
    const QString path = itemData(index, kPathRole).toString();
    PTxShFolder* f = m_tree->Folder();
    const bool ok = csidl == PTxShFolder::kCsidlNone ? f->setPathName(path) : f->setCSIDL(csidl);
    if (!ok) {
        Prompts::instance().messageBox(
            this, QMessageBox::Warning, QStringLiteral("Folder"), f->LastError());
        // The combo already shows the refused choice, so it is put back to the tree's folder. The
        // tree may have gone while the message was up; the call checks for that.
        onTreeFolderChanged();
    }
}

void PTxShCombo::setForeColor(const QColor& c)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::ButtonText, c);
    setPalette(p);
}

void PTxShCombo::setBackColor(const QColor& c)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Button, c);
    setPalette(p);
}
