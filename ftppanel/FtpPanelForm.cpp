#include "ftppanel/FtpPanelForm.h"

#include "ftppanel/FtpPanel.h"
#include "panel/fPanel.h"

void FtpPanelForm::setUp(fPanel& panel)
{
    if (FtpPanel::Of(panel))
        return;
    auto* form = new FtpPanel(panel);
    form->SetUp(SkelvoClient::CreateWorkers());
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

void InstallFtpPanelForm()
{
    fPanel::setFtpHooks(std::make_unique<FtpPanelForm>());
}
