// Queue-file and property-bag bytes as they come from a stored file or the
// clipboard: the file header, the container, the record read out of it.
#include <QByteArray>

#include <cstddef>
#include <cstdint>

#include "ftpengine/CTransfer.h"
#include "platform/propertybag/PropertyBag.h"
#include "platform/propertybag/QueueFile.h"
#include "platform/propertybag/TransferRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // As a container: what was read writes back to bytes that read the same.
    platform::PropertyBag bag;
    if (bag.setContents(bytes)) {
        platform::PropertyBag again;
        if (!again.setContents(bag.Contents()) || again.Contents() != bag.Contents())
            __builtin_trap();
    }

    // As a whole queue file, and as the container inside one.
    QByteArray inner;
    QString error;
    CTransfer record;
    if (platform::ParseQueueFileValue(bytes, &inner, &error))
        platform::ReadTransferContainer(inner, record, &error);
    platform::ReadTransferContainer(bytes, record, &error);
    return 0;
}
