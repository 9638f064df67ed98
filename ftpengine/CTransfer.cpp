/*
 * Copies by property name, so the source may be of another class; a property it lacks arrives as
 * empty text.
 */
#include "ftpengine/CTransfer.h"

#include "platform/propertybag/TransferRecord.h"

CTransfer::CTransfer(QObject* parent)
    : QObject(parent)
{
}

void CTransfer::copyFrom(const QObject& other)
{
    for (const QString& name : platform::kTransferPropertyNames) {
        const QByteArray n = name.toLatin1();
        setProperty(n.constData(), other.property(n.constData()).toString());
    }
}
