// Desktop entries as anyone who may write the desktop's folders leaves them.
// Every value read must come back as it was when the program writes it out
// again (escaped, in a file of its own), and every value quoted as one Exec
// argument must split back into that one argument; anything else counts as
// a crash.
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/desktop/DesktopEntry.h"
#include "platform/files/NativeName.h"

namespace {

[[noreturn]] void fault(const char* what, const QString& value)
{
    std::fprintf(stderr, "%s: \"%s\"\n", what, qPrintable(value));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const DesktopEntry entry = ParseDesktopEntry(bytes);
    for (auto it = entry.values.cbegin(); it != entry.values.cend(); ++it) {
        const QString& value = it.value();
        const QByteArray written = EncodeFileName(
            QStringLiteral("[Desktop Entry]\nName=") + EscapeEntryValue(value) + QLatin1Char('\n'));
        if (ParseDesktopEntry(written).value(QStringLiteral("Name")) != value)
            fault("a value does not read back as written", value);
        if (SplitExec(QuoteExecArgument(value)) != QStringList { value })
            fault("an argument does not split back whole", value);
    }
    return 0;
}
