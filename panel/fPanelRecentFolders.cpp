// The panel's part in the recent folders: a folder shown for the chosen
// delay enters the main window's recent-folder menus.
#include "panel/PanelHost.h"
#include "panel/PanelTexts.h"
#include "panel/RecentFolders.h"
#include "panel/fPanel.h"
#include "platform/timer/CIntervalTimer.h"

void fPanel::tmrMRU_Timer()
{
    if (tmrMRU)
        tmrMRU->setInterval(0);
    PanelHost* m = m_host;
    const QString p = sFolderPath;
    if (!m || m_unloaded || p.isEmpty())
        return;
    RecentFolderTable table;
    for (int i = 1; i <= 9; ++i)
        table[size_t(i)] = { m->RecentFolder(i), FolderCaption(m->RecentFolder(i)) };
    const RecentFolderTable before = table;
    AddRecentFolder(table, p);
    for (int i = 1; i <= 9; ++i) {
        if (i == 1 || !(table[size_t(i)] == before[size_t(i)]))
            m->SetRecentFolder(i, table[size_t(i)].path, table[size_t(i)].caption);
    }
}
