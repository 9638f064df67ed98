// The transfer records' clipboard block as another program may have left it:
// every record read lies inside the block, and a block read back writes the
// same records again.
#include <QByteArray>
#include <QObject>

#include <cstddef>
#include <cstdint>

#include "platform/propertybag/TransferClipboardData.h"
#include "platform/propertybag/TransferRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray block(reinterpret_cast<const char*>(data), qsizetype(size));
    bool wellFormed = false;
    const QList<QByteArray> records = platform::ReadTransferClipboardData(block, &wellFormed);
    qsizetype total = 0;
    for (const QByteArray& record : records)
        total += record.size();
    if (total > block.size())
        __builtin_trap();
    QList<int> leftOut;
    const QByteArray again = platform::TransferClipboardData(records, &leftOut);
    if (leftOut.isEmpty() && platform::ReadTransferClipboardData(again) != records)
        __builtin_trap();
    QObject transfer;
    QString error;
    for (const QByteArray& record : records)
        platform::ReadTransferContainer(record, transfer, &error);
    return 0;
}
