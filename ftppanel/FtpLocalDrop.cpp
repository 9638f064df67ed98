#include "ftppanel/FtpLocalDrop.h"

void LocalPanelDragOver(fPanel&, const QMimeData*, int&, int, int, float, float, int) { }

void LocalPanelDragDrop(fPanel&, const QMimeData*, int&, int, int, float, float) { }
