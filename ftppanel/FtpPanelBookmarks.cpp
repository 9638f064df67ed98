// The bookmark tree of the FTP form.
#include "ftppanel/FtpBookmarks.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/SkelvoClient.h"

#include <QModelIndex>

// Creates the FtpBookmarks object on the first call, keeps it in m_bookmarks for later ones and
// has it show the tree. The hooks are that object's way back into the form; they capture this, so
// they must not run once the panel is gone.
void FtpPanel::ShowBookmarkTree()
{
    if (!m_bookmarks) {
        FtpBookmarks::Hooks hooks;
        hooks.UpdateLogQueueButton = [this] { UpdateLogQueueButton(); };
        hooks.tvFTP_DblClick = [this] { tvFTP_DblClick(); };
        hooks.NodeClickConnected
            = [this](const QModelIndex& node) { tvFTP_NodeClickConnected(node); };
        hooks.AddCommand = [this](FtpCommand command, const QString& argument, int workerIndex) {
            m_client->AddCommand(command, argument, workerIndex);
        };
        hooks.PurgeFtpCache = [this](const QString& folderKey, bool onlyThisFolder) {
            PurgeFtpCache(folderKey, onlyThisFolder);
        };
        m_bookmarks = new FtpBookmarks(m_panel, std::move(hooks));
    }
    m_bookmarks->ShowBookmarkTree();
}
