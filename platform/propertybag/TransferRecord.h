#pragma once
// The stored form of a transfer record: nine text properties in a fixed order,
// inside a container that holds the record under the name "Transfer". Works on
// any object with the nine properties, so the program (which only reaches the
// engine's CTransfer late-bound) and the engine share one writer and reader.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/propertybag/PropertyBag.h"

namespace platform {

// Stored order of the properties.
inline const QStringList kTransferPropertyNames = {
    QStringLiteral("FXP"),
    QStringLiteral("FileName"),
    QStringLiteral("FilePath"),
    QStringLiteral("FileDate"),
    QStringLiteral("RemotePath"),
    QStringLiteral("TransferType"),
    QStringLiteral("FileLength"),
    QStringLiteral("SiteKey"),
    QStringLiteral("Batch"),
};

void WriteTransferProperties(PropertyBag& bag, const QObject& transfer);
// A property missing from the bag is set empty.
void ReadTransferProperties(const PropertyBag& bag, QObject& transfer);

// The bytes of a container holding the record under "Transfer".
QByteArray TransferContainerBytes(const QObject& transfer);
// False, with a description, when the bytes are no container or hold no "Transfer".
bool ReadTransferContainer(const QByteArray& bytes, QObject& transfer, QString* error);

} // namespace platform
