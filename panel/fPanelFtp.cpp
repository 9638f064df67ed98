// The FTP members of a panel: they hand over to the FTP form's hooks.
#include "panel/FtpPanelHooks.h"
#include "panel/fPanel.h"

// Form_Resize calls this for frame 1 and then frame 0, each time just after moving that frame, so
// the hook finds the new size in place. Without hooks, or on a local panel, nothing happens.
void fPanel::fraFTP_Resize(int Index)
{
    if (FtpPanelHooks* hooks = ftpHooks(); hooks && bIsFtp)
        hooks->resizeFrame(*this, Index);
}

void fPanel::mWorkers_Closed(int WorkerIndex)
{
    if (FtpPanelHooks* hooks = ftpHooks(); hooks && bIsFtp)
        hooks->workerClosed(*this, WorkerIndex);
}

void fPanel::mWorkers_Status(int WorkerIndex, const QString& sMsg)
{
    if (FtpPanelHooks* hooks = ftpHooks(); hooks && bIsFtp)
        hooks->workerStatus(*this, WorkerIndex, sMsg);
}

void fPanel::mWorkers_TransferComplete(int WorkerIndex, const QString& sMsg)
{
    if (FtpPanelHooks* hooks = ftpHooks(); hooks && bIsFtp)
        hooks->transferComplete(*this, WorkerIndex, sMsg);
}

// Unlike the frame and worker handlers, the two drag handlers do not test bIsFtp, so the hooks
// also get drags over a local panel's list. aEffect goes on by reference; without hooks it keeps
// the caller's value.
void fPanel::PTxShList1_OnOleDragOver(
    const QMimeData* AData, int& aEffect, int aButton, int aShift, float ax, float ay, int aState)
{
    if (FtpPanelHooks* hooks = ftpHooks())
        hooks->oleDragOver(*this, AData, aEffect, aButton, aShift, ax, ay, aState);
}

void fPanel::PTxShList1_OnOleDragDrop(
    const QMimeData* AData, int& aEffect, int aButton, int aShift, float ax, float ay)
{
    if (FtpPanelHooks* hooks = ftpHooks())
        hooks->oleDragDrop(*this, AData, aEffect, aButton, aShift, ax, ay);
}
