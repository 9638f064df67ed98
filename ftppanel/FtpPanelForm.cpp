/*
 * Passes the panel library's FTP calls on to the FtpPanel that belongs to the given panel. setUp
 * makes that object, gives it its engine workers and puts a RemoteListView on the first list;
 * later calls find the object through FtpPanel::Of and do nothing for a panel that has none. The
 * drag calls go straight to the local panel functions, without that lookup.
 */
#include "ftppanel/FtpPanelForm.h"

#include "ftppanel/FtpLocalDrop.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/RemoteListView.h"
#include "panel/fPanel.h"

void FtpPanelForm::setUp(fPanel& panel)
{
    // A panel that already has its FtpPanel keeps it, so a repeated call adds no second object or
    // list view.
    if (FtpPanel::Of(panel))
        return;
    auto* form = new FtpPanel(panel);
    form->SetUp(SkelvoClient::CreateWorkers());
    new RemoteListView(panel.lvArray[0]);
}

void FtpPanelForm::resizeFrame(fPanel& panel, int index)
{
    if (FtpPanel* form = FtpPanel::Of(panel))
        form->fraFTP_Resize(index);
}

void FtpPanelForm::workerClosed(fPanel& panel, int workerIndex)
{
    if (FtpPanel* form = FtpPanel::Of(panel))
        form->mWorkers_Closed(qint16(workerIndex));
}

void FtpPanelForm::workerStatus(fPanel& panel, int workerIndex, const QString& sMsg)
{
    if (FtpPanel* form = FtpPanel::Of(panel))
        form->mWorkers_Status(qint16(workerIndex), sMsg);
}

void FtpPanelForm::transferComplete(fPanel& panel, int workerIndex, const QString& sMsg)
{
    if (FtpPanel* form = FtpPanel::Of(panel))
        form->mWorkers_TransferComplete(qint16(workerIndex), sMsg);
}

void FtpPanelForm::unload(fPanel& panel)
{
    if (FtpPanel* form = FtpPanel::Of(panel))
        form->Unload();
}

void FtpPanelForm::goUp(fPanel& panel)
{
    if (FtpPanel* form = FtpPanel::Of(panel))
        form->GoUp();
}

void FtpPanelForm::refresh(fPanel& panel)
{
    if (FtpPanel* form = FtpPanel::Of(panel))
        form->RefreshRemoteList();
}

void FtpPanelForm::pieTimer(fPanel& panel)
{
    if (FtpPanel* form = FtpPanel::Of(panel))
        form->tmrPie_Timer();
}

void FtpPanelForm::oleDragOver(fPanel& panel, const QMimeData* data, int& aEffect, int aButton,
    int aShift, float ax, float ay, int aState)
{
    LocalPanelDragOver(panel, data, aEffect, aButton, aShift, ax, ay, aState);
}

void FtpPanelForm::oleDragDrop(
    fPanel& panel, const QMimeData* data, int& aEffect, int aButton, int aShift, float ax, float ay)
{
    LocalPanelDragDrop(panel, data, aEffect, aButton, aShift, ax, ay);
}

void InstallFtpPanelForm()
{
    // Ownership passes to fPanel. The object holds no fields, so one can serve several panels.
    fPanel::setFtpHooks(std::make_unique<FtpPanelForm>());
}
