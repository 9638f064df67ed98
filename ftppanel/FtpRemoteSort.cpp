// Sorting the remote list: by one column, folders first.
#include "ftppanel/FtpPanel.h"

void FtpPanel::SortRemoteList(int&) { }
