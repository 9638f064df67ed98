#pragma once
// The headers of a RAR 5 volume, walked from the first one after the
// signature.

#include <QString>

#include "panel/viewers/ArchiveListing.h"

class ArchiveImage;

// Appends an entry per file header from `at` on, until the end header, a
// header that does not check out or the end of the volume. False when the
// first header does not check out.
bool ListRar5Headers(const ArchiveImage& img, qint64 at, QString& text, ArchiveBudget& budget);
