// Connecting to a bookmarked site and changing the remote folder.
#include "ftppanel/FtpPanel.h"

void FtpPanel::tvFTP_DblClick() { }

void FtpPanel::tvFTP_NodeClickConnected(QTreeWidgetItem*) { }

void FtpPanel::tmrPie_Timer() { }

void FtpPanel::GoUp() { }

void FtpPanel::Unload() { }
