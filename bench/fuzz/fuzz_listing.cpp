// Listing bytes as a listing connection delivers them: cut into lines however
// they arrive, each line decoded and parsed into an entry.
#include <QByteArray>

#include <cstddef>
#include <cstdint>

#include "ftpengine/ListParser.h"
#include "platform/files/ServerText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ListDateContext context;
    context.today = QDate(2026, 6, 15);
    context.dayBeforeMonth = size % 2 == 0;

    ListLineAssembler lines;
    // Two arrivals split at a point the input chooses.
    const qsizetype cut = size == 0 ? 0 : qsizetype(data[0]) % (qsizetype(size) + 1);
    lines.append(bytes.left(cut));
    lines.append(bytes.mid(cut));
    QByteArray line;
    // Every entry reads back whole from the cache line it is written as.
    const auto check = [&context](const QByteArray& bytes) {
        const std::optional<ListingEntry> entry = ParseListLine(DecodeServerText(bytes), context);
        if (entry && ReadListingCacheLine(ListingCacheLine(entry)) != entry)
            __builtin_trap();
    };
    while (lines.takeLine(line))
        check(line);
    check(lines.pending());
    FormatListDate(QString::fromLatin1(bytes), context);
    return 0;
}
