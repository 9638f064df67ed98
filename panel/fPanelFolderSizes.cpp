// Folder sizes of the listed folders: not filled yet; the listing-done
// handler already calls this at the right moment.
#include "panel/fPanel.h"

void fPanel::FillFolderSizes() { }
