// Stored registry values of any type and any bytes (a damaged or foreign
// file holds such), read back through the settings calls the program uses.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "platform/registry/RegistryStore.h"
#include "platform/registry/SettingsStore.h"

namespace {
// The store's own calls and the settings calls both work under this key, so a value written raw is
// the one read back.
const QString kKey = QStringLiteral("Software\\Fuzz");
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    // The registry and the home folder are pointed into a temporary folder before any input runs,
    // which keeps fuzzed values out of the user's own files.
    qputenv("CORVANE_REGISTRY", (dir.path() + QStringLiteral("/registry.db")).toUtf8());
    qputenv("HOME", dir.path().toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    platform::RegistryStore& store = platform::RegistryStore::current();
    HKEY key = 0;
    if (store.createKey(HKEY_CURRENT_USER, kKey, &key) != ERROR_SUCCESS)
        return 0;
    const QString name
        = QString::fromUtf8(QByteArray::fromStdString(in.ConsumeRandomLengthString(16)));
    // One flag chooses between an arbitrary 32-bit type and one of four known types, so known
    // types turn up often and odd ones still occur.
    const qint32 type = in.ConsumeBool() ? in.ConsumeIntegral<qint32>()
                                         : in.PickValueInArray({ qint32(REG_SZ), qint32(REG_DWORD),
                                             qint32(REG_BINARY), qint32(REG_MULTI_SZ) });
    // This takes all that is left of the input, so the name and the type must be drawn before it.
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    store.setValue(key, name, type, QByteArray::fromStdString(bytes));

    RegReadValue(HKEY_CURRENT_USER, kKey, name, QStringLiteral("default"), false);
    RegReadValue(HKEY_CURRENT_USER, kKey, name, 7, true);
    RegListValues(HKEY_CURRENT_USER, kKey);
    // The key lives on in the store between inputs; removing the value keeps one input from
    // leaking into the next.
    store.deleteValue(key, name);
    return 0;
}
