// corvane_regsvr [/u] [/s] <library>: registers (or, with /u, unregisters) the
// COM classes of a server library. /s always exits 0 (used by the build, which
// must not fail where no registry can be written).
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "platform/com/ComObjects.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool unregister = false;
    bool silent = false;
    QString library;
    const QStringList args = app.arguments().mid(1);
    for (const QString& a : args) {
        if (a == QLatin1String("/u"))
            unregister = true;
        else if (a == QLatin1String("/s"))
            silent = true;
        else
            library = a;
    }
    if (library.isEmpty()) {
        std::fprintf(stderr, "usage: corvane_regsvr [/u] [/s] <library>\n");
        return 2;
    }
    const int result = unregister ? platform::com::UnregisterServerLibrary(library)
                                  : platform::com::RegisterServerLibrary(library);
    if (result != platform::com::S_OK)
        std::fprintf(stderr, "corvane_regsvr: %s failed for %s (0x%08x)\n",
            unregister ? "DllUnregisterServer" : "DllRegisterServer", qPrintable(library),
            unsigned(result));
    return silent ? 0 : (result == platform::com::S_OK ? 0 : 1);
}
