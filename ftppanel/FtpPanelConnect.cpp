// Connecting to a bookmarked site and changing the remote folder.
#include <QTextEdit>
#include <QTreeWidget>

#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpViewItems.h"
#include "panel/PanelHost.h"
#include "panel/fPanel.h"
#include "platform/helpers/mFunctionsEx.h"
#include "platform/prompts/Prompts.h"
#include "platform/timer/CIntervalTimer.h"

namespace {

// The pause between a node click and the folder change, so that quick
// clicks change the folder once.
constexpr int kFolderChangeDelayMs = 300;

bool isSiteNode(const QTreeWidgetItem* node)
{
    return node && node->parent() && node->parent()->parent()
        && !node->parent()->parent()->parent();
}

} // namespace

void FtpPanel::tvFTP_DblClick()
{
    if (m_panel.bConnected)
        return;
    QTreeWidget* tree = m_panel.tvFTP;
    QTreeWidgetItem* node = tree->currentItem();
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
    m_client->Connect(siteKey);
    if (PanelHost* host = m_panel.host())
        host->SetTabCaption(&m_panel, node->text(0));
    m_panel.lvArray[1]->hide();
    UpdateLogQueueButton();
}

void FtpPanel::tvFTP_NodeClickConnected(QTreeWidgetItem* Node)
{
    if (!Node)
        return;
    QTreeWidget* tree = m_panel.tvFTP;
    if (ItemKey(tree->currentItem()) != ItemKey(Node))
        tree->setCurrentItem(Node);
    if (m_panel.tmrPie)
        m_panel.tmrPie->setInterval(kFolderChangeDelayMs);
}

void FtpPanel::tmrPie_Timer()
{
    if (m_panel.tmrPie)
        m_panel.tmrPie->setInterval(0);
    QTreeWidgetItem* node = m_panel.tvFTP->currentItem();
    if (!m_panel.bConnected || !node)
        return;
    m_client->AddCommand(CmdCwd, ItemKey(node), 0);
    if (PanelHost* host = m_panel.host())
        host->SetTabCaption(&m_panel, node->text(0));
}

void FtpPanel::GoUp()
{
    m_client->AddCommand(CmdCdup, QString(), 0);
}
