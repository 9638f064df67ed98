// The bookmark tree of the FTP form.
#include "ftppanel/FtpPanel.h"

void FtpPanel::ShowBookmarkTree()
{
    fraFTP_Resize(1);
}
