// The pie timer of a panel: a one-shot redraw on local panels (the chart
// itself comes with the pie issue), the deferred folder change on FTP panels.
#include "panel/FtpPanelHooks.h"
#include "panel/fPanel.h"
#include "platform/timer/CIntervalTimer.h"

void fPanel::tmrPie_Timer()
{
    if (tmrPie)
        tmrPie->setInterval(0);
    if (m_unloaded)
        return;
    if (bIsFtp) {
        if (FtpPanelHooks* hooks = ftpHooks())
            hooks->pieTimer(*this);
        return;
    }
    if (pieMode())
        picViewer->update();
}
