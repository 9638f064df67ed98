#pragma once
// The FTP form's behaviour as the panel library asks for it: an FTP panel
// gets its FtpPanel (with an engine object when the engine library can be
// had) and hands its FTP members over to it.

#include "panel/FtpPanelHooks.h"

class FtpPanelForm : public FtpPanelHooks {
public:
    void setUp(fPanel& panel) override;
    void resizeFrame(fPanel& panel, int index) override;
    void workerClosed(fPanel& panel, int workerIndex) override;
    void workerStatus(fPanel& panel, int workerIndex, const QString& sMsg) override;
    void transferComplete(fPanel& panel, int workerIndex, const QString& sMsg) override;
    void unload(fPanel& panel) override;
    void goUp(fPanel& panel) override;
    void refresh(fPanel& panel) override;
    void pieTimer(fPanel& panel) override;
    void oleDragOver(fPanel& panel, const QMimeData* data, int& aEffect, int aButton, int aShift,
        float ax, float ay, int aState) override;
    void oleDragDrop(fPanel& panel, const QMimeData* data, int& aEffect, int aButton, int aShift,
        float ax, float ay) override;
};

// Installs the FTP form for every panel made from now on.
void InstallFtpPanelForm();
