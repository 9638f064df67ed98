// Keys and mouse on the remote list and the queue view.
#include "ftppanel/FtpPanel.h"

void FtpPanel::lvArray_KeyDown(int, int, int) { }

void FtpPanel::lvArray_KeyUp(int, int) { }

void FtpPanel::lvArray_MouseUp(int, Qt::MouseButton) { }

void FtpPanel::lvArray_DblClick(int) { }

void FtpPanel::lvArray_ColumnClick(int, int) { }

void FtpPanel::lvArray_GotFocus(int) { }

void FtpPanel::lvArray_LostFocus(int) { }
