// Dragging rows out of the remote list, and drops on the list and the tree.
#include "ftppanel/FtpPanel.h"

void FtpPanel::lvArray_MouseDown(int, Qt::MouseButton, const QPoint&) { }

void FtpPanel::lvArray_MouseMove(int, Qt::MouseButtons) { }
