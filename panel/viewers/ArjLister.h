#pragma once
// The table of contents of an ARJ archive, from its main header and its local
// file headers.

#include <QByteArrayView>

#include "panel/viewers/ArchiveListing.h"

// An entry whose date and time are not valid fails the whole listing, as does
// a first header that does not check out.
ArchiveListing ListArjImage(QByteArrayView image, ArchivePacer* pacer = nullptr);
