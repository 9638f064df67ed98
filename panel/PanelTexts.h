#pragma once
// Small rules of the panel: menu captions, the selection after a delete, the
// start folder of a new local panel.

#include <QString>
#include <functional>

// Caption of a folder in the menus: the path when it has at most 20
// characters, else ".." and its last 20.
QString FolderCaption(const QString& path);
// The same for the last-visited items, with "My Computer" for the empty path.
QString LastFolderCaption(const QString& path);

// After the Delete key removed the only selected item at `removed` (from 0)
// of `count` items: the position to select, or -1 for none.
int SelectionAfterDelete(int count, int removed);

// Start folder of a new local panel. clipboardText is used when this is the
// only panel and it names an existing folder by its absolute path (a copied
// file is no start folder); a start folder on a removable or network volume
// gives "" (My Computer).
struct StartFolderRules {
    std::function<bool(const QString&)> isFolder;
    std::function<bool(const QString&)> isRemovableOrNetwork;
};
QString ChooseStartFolder(int panelCount, const QString& clipboardText, const QString& remembered,
    const StartFolderRules& rules);

// The default rules: QFileInfo, and the volume's file system.
StartFolderRules DefaultStartFolderRules();
