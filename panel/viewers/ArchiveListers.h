#pragma once
// Tables of contents of ZIP, ARJ, ACE and RAR archives, read from their own
// headers without unpacking anything. Each format has its reader, a pure
// function over the bytes of one file (one volume) through the bounds-checked
// ArchiveImage; here the volume walk of ACE and RAR opens the numbered
// volumes beside the first.

#include <QString>

#include "panel/viewers/AceLister.h"
#include "panel/viewers/ArchiveListing.h"
#include "panel/viewers/ArjLister.h"
#include "panel/viewers/RarLister.h"
#include "panel/viewers/ZipLister.h"

// The extension of the volume after `current` ("ace" -> "c00" -> "c01" ... "c99",
// "rar" -> "r00" ...; `letter` is 'c' or 'r'); "" after the last.
QString NextVolumeExtension(const QString& current, const QString& first, QChar letter);

// Lists a file by the reader of its extension's format (volume by volume
// where the format has volumes), an extension of no format's as ZIP. Files
// are mapped, not copied; a file that cannot be opened gives an error. A
// pacer gets the lines as they come.
ArchiveListing ListArchiveFile(
    const QString& path, const QString& extension, ArchivePacer* pacer = nullptr);
