/*
 * Turns a transfer object into nested property bags and back, reaching its fields by name through
 * Qt's property system. Writer and reader walk the same name list.
 */
#include "platform/propertybag/TransferRecord.h"

namespace platform {

namespace {
const QString kTransfer = QStringLiteral("Transfer");
}

void WriteTransferProperties(PropertyBag& bag, const QObject& transfer)
{
    // An empty text equals the default and is not stored; the reader's own empty default brings it
    // back.
    for (const QString& name : kTransferPropertyNames)
        bag.WriteProperty(
            name, transfer.property(name.toLatin1().constData()).toString(), QString());
}

void ReadTransferProperties(const PropertyBag& bag, QObject& transfer)
{
    for (const QString& name : kTransferPropertyNames)
        transfer.setProperty(
            name.toLatin1().constData(), bag.ReadProperty(name, QString()).toString());
}

QByteArray TransferContainerBytes(const QObject& transfer)
{
    PropertyBag record;
    WriteTransferProperties(record, transfer);
    PropertyBag container;
    container.WriteProperty(kTransfer, record.Contents());
    return container.Contents();
}

bool ReadTransferContainer(const QByteArray& bytes, QObject& transfer, QString* error)
{
    PropertyBag container;
    if (!container.setContents(bytes, error))
        return false;
    const QVariant inner = container.ReadProperty(kTransfer);
    // A missing property gives an invalid variant and a text one a QString; neither passes.
    if (inner.typeId() != QMetaType::QByteArray) {
        if (error)
            *error = QStringLiteral("No transfer record");
        return false;
    }
    PropertyBag record;
    if (!record.setContents(inner.toByteArray(), error))
        return false;
    // Reached only once both bags have parsed, so a failure leaves the transfer untouched.
    ReadTransferProperties(record, transfer);
    return true;
}

} // namespace platform
