#pragma once
// What the FTP form of a panel adds to fPanel. The FTP panel library installs
// one instance with fPanel::setFtpHooks; without it a panel set to FTP stays an
// empty FTP form and the drop handlers leave drops to the list.

#include <QString>

class QMimeData;
class fPanel;

class FtpPanelHooks {
public:
    virtual ~FtpPanelHooks() = default;
    // The bFtp let with true (after the panel recorded its kind).
    virtual void setUp(fPanel&) { }
    // Lays out the inside of fraFTP(index).
    virtual void resizeFrame(fPanel&, int /*index*/) { }
    // Unload step of an FTP panel: sort order and column of the remote list.
    virtual void unload(fPanel&) { }
    // GoUp of an FTP panel, and the FTP branch of tmrPie_Timer.
    virtual void goUp(fPanel&) { }
    // View > Refresh on an FTP panel: the remote list is fetched again.
    virtual void refresh(fPanel&) { }
    virtual void pieTimer(fPanel&) { }
    // Engine events.
    virtual void workerClosed(fPanel&, int /*workerIndex*/) { }
    virtual void workerStatus(fPanel&, int /*workerIndex*/, const QString& /*sMsg*/) { }
    virtual void transferComplete(fPanel&, int /*workerIndex*/, const QString& /*sMsg*/) { }
    // Drag and drop of transfer records and files, on local and FTP panels.
    virtual void oleDragOver(fPanel&, const QMimeData*, int& /*aEffect*/, int /*aButton*/,
        int /*aShift*/, float /*ax*/, float /*ay*/, int /*aState*/)
    {
    }
    virtual void oleDragDrop(fPanel&, const QMimeData*, int& /*aEffect*/, int /*aButton*/,
        int /*aShift*/, float /*ax*/, float /*ay*/)
    {
    }
};
