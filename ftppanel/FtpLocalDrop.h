#pragma once
// The drop handlers of a local panel's shell list (and of the main window's
// folder tree, which hands its drag events to the active panel): remote rows
// dragged out of an FTP panel become downloads into the drop folder.

class QMimeData;
class fPanel;

void LocalPanelDragOver(fPanel& panel, const QMimeData* AData, int& aEffect, int aButton,
    int aShift, float ax, float ay, int aState);
void LocalPanelDragDrop(fPanel& panel, const QMimeData* AData, int& aEffect, int aButton,
    int aShift, float ax, float ay);
