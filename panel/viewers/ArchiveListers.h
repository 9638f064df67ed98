#pragma once
// Tables of contents of archives, read from their own headers without
// unpacking anything. The formats read are the rows of the table in
// ArchiveListers.cpp; each has its reader, a pure function over the bytes of
// one file (one volume) through the bounds-checked ArchiveImage, and here the
// volume walk opens the numbered volumes beside the first for a format whose
// row names a volume letter.

#include <QString>

#include "panel/viewers/AceLister.h"
#include "panel/viewers/ArchiveListing.h"
#include "panel/viewers/ArjLister.h"
#include "panel/viewers/RarLister.h"
#include "panel/viewers/ZipLister.h"

// The extension of the volume after `current`: after the first file's
// extension `first`, `letter` and "00", then "01" up to "99"; "" after the last.
QString NextVolumeExtension(const QString& current, const QString& first, QChar letter);

// Lists a file by the reader of its extension's format (volume by volume
// where the format has volumes), an extension of no format's as ZIP. Files
// are mapped, not copied; a file that cannot be opened gives an error. A
// pacer gets the lines as they come.
ArchiveListing ListArchiveFile(
    const QString& path, const QString& extension, ArchivePacer* pacer = nullptr);
