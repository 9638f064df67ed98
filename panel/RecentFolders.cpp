#include "panel/RecentFolders.h"

#include "panel/PanelTexts.h"

void AddRecentFolder(RecentFolderTable& table, const QString& path)
{
    if (path.isEmpty())
        return;
    // Entry 9 is not looked at: the shift overwrites it either way.
    int i = 9;
    for (int k = 1; k <= 8; ++k) {
        if (table[size_t(k)].path == path) {
            i = k;
            break;
        }
    }
    for (int j = i; j >= 2; --j)
        table[size_t(j)] = table[size_t(j - 1)];
    table[1] = { path, FolderCaption(path) };
}
