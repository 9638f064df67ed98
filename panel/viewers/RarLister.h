#pragma once
// The table of contents of one RAR volume: RAR 1.5 to 4 from its blocks, RAR 5
// (Rar5Lister) from its headers, told apart by their signatures.

#include <QByteArrayView>
#include <QString>

#include "panel/viewers/ArchiveListing.h"

// One volume: appends its volume line, header and entries to `text`, or
// nothing when the signature is missing; true when it was found. Without a
// budget the volume gets one of its own. An archive header that does not
// check out lists nothing and sets `damage` (ArchiveDamagedError).
bool ListRarVolume(QByteArrayView image, const QString& volumePath, QString& text,
    ArchiveBudget* budget = nullptr, QString* damage = nullptr);

// The name of a RAR 1.5 to 4 entry stored with its Unicode form: the
// single-byte name, then the packed form (a high byte, then 2-bit opcodes
// with their bytes). Empty when the packed form gives nothing.
QString DecodeRarUnicodeName(QByteArrayView plain, QByteArrayView packed);
