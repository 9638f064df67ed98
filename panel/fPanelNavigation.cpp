// History and navigation of a panel.
#include "panel/FtpPanelHooks.h"
#include "panel/fPanel.h"
#include "platform/shell/PTxShList.h"

void fPanel::PushHistory()
{
    vHistory.push(sFolderPath, sFolderDisplayName);
    setHistoryButtons();
}

void fPanel::navigateTo(const QString& path)
{
    // The folder-changed handler finds the path equal to the current entry and
    // adds nothing.
    PTxShList1->Folder()->setPathName(path);
}

void fPanel::GoBack()
{
    if (m_unloaded)
        return;
    // An empty result leaves the shown folder as it is. The buttons are set again in either case.
    if (const auto target = vHistory.back(FolderHistory::pathExists))
        navigateTo(*target);
    setHistoryButtons();
}

void fPanel::GoForward()
{
    if (m_unloaded)
        return;
    if (const auto target = vHistory.forward(FolderHistory::pathExists))
        navigateTo(*target);
    setHistoryButtons();
}

void fPanel::GoUp()
{
    if (m_unloaded)
        return;
    // An FTP panel never reaches the local list below: without a connection or hooks the call
    // simply ends.
    if (bIsFtp) {
        if (bConnected)
            if (FtpPanelHooks* hooks = ftpHooks())
                hooks->goUp(*this);
        return;
    }
    // When the list reports that it could not go up a level, the folder is set to the empty path
    // instead.
    if (!PTxShList1->UpOneLevel(1))
        PTxShList1->Folder()->setPathName(QString());
}

QString fPanel::GoBackToolTip() const
{
    return vHistory.backToolTip();
}

QString fPanel::GoForwardToolTip() const
{
    return vHistory.forwardToolTip();
}
