#pragma once
// The table of contents of one ACE volume, from its main header and its
// blocks.

#include <QByteArrayView>
#include <QString>

#include "panel/viewers/ArchiveListing.h"

// One volume: appends its volume line, header and entries to `text`, or
// nothing when the signature is missing; true when it was found. Without a
// budget the volume gets one of its own. A main header that does not check
// out lists nothing and sets `damage` (ArchiveDamagedError).
bool ListAceVolume(QByteArrayView image, const QString& volumePath, QString& text,
    ArchiveBudget* budget = nullptr, QString* damage = nullptr);
