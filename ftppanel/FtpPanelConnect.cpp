// Connecting to a bookmarked site and changing the remote folder.
#include <QTextEdit>
#include <QTreeView>

#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpViewItems.h"
#include "ftppanel/RemoteTreeModel.h"
#include "panel/PanelHost.h"
#include "panel/fPanel.h"
#include "platform/helpers/mFunctionsEx.h"
#include "platform/prompts/Prompts.h"
#include "platform/timer/CIntervalTimer.h"

namespace {

// The pause between a node click and the folder change, so that quick
// clicks change the folder once.
constexpr int kFolderChangeDelayMs = 300;

// A node with a parent and a grandparent but no great-grandparent.
bool isSiteNode(const QModelIndex& node)
{
    return node.isValid() && node.parent().isValid() && node.parent().parent().isValid()
        && !node.parent().parent().parent().isValid();
}

} // namespace

void FtpPanel::tvFTP_DblClick()
{
    if (m_panel.bConnected)
        return;
    QTreeView* tree = m_panel.tvFTP;
    const QModelIndex node = tree->currentIndex();
    if (!isSiteNode(node))
        return;
    const QString sitePath = ControlTag(tree);
    if (PanelHost* host = m_panel.host()) {
        for (int n = 1; n <= 9; ++n) {
            const fPanel* other = host->Panel(n);
            if (!other || other == &m_panel || !other->bFtp() || !FtpPanel::Of(*other))
                continue;
            if (ControlTag(other->tvFTP) == sitePath) {
                Prompts::instance().messageBox(&m_panel, QMessageBox::NoIcon, QString(),
                    sitePath + QStringLiteral("in use on tab : ") + QString::number(n)
                        + QStringLiteral("\r\n")
                        + QStringLiteral(
                            "Create a new bookmark to browse the same server more than once."),
                    QMessageBox::Ok);
                return;
            }
        }
    }
    if (m_client->Worker(0)) {
        Prompts::instance().beep();
        return;
    }
    m_panel.txtLog->clear();
    const QString siteKey = SiteKey();
    sSitePrefix = MakeValidFileName(siteKey, false);
    // Named before the connect: a connect that fails at once closes worker
    // 0 inside it, and its close names the bookmarks again.
    if (PanelHost* host = m_panel.host())
        host->SetTabCaption(&m_panel, node.data().toString());
    m_client->Connect(siteKey);
    m_panel.lvArray[1]->hide();
    UpdateLogQueueButton();
}

void FtpPanel::tvFTP_NodeClickConnected(const QModelIndex& Node)
{
    if (Node.model() != m_remoteTree)
        return;
    const QModelIndex current = currentRemoteNode();
    if (!current.isValid() || m_remoteTree->path(current) != m_remoteTree->path(Node))
        setCurrentRemoteNode(Node);
    if (m_panel.tmrPie)
        m_panel.tmrPie->setInterval(kFolderChangeDelayMs);
}

void FtpPanel::tmrPie_Timer()
{
    if (m_panel.tmrPie)
        m_panel.tmrPie->setInterval(0);
    const QModelIndex node = currentRemoteNode();
    if (!m_panel.bConnected || !node.isValid())
        return;
    m_client->AddCommand(CmdCwd, m_remoteTree->path(node).key(), 0);
    if (PanelHost* host = m_panel.host())
        host->SetTabCaption(&m_panel, node.data().toString());
}

void FtpPanel::GoUp()
{
    m_client->AddCommand(CmdCdup, QString(), 0);
}
