#pragma once
// The table of contents of a ZIP archive, from its end record and central
// directory.

#include <QByteArrayView>

#include "panel/viewers/ArchiveListing.h"

// Entries in the reverse of their order in the central directory (the last
// stored file first), as the directory is walked from its end. A pacer gets
// the lines as they come.
ArchiveListing ListZipImage(QByteArrayView image, ArchivePacer* pacer = nullptr);
