// The library's COM entry points: registration of its creatable classes and
// the factory that platform/com calls by CLSID.
#include <QFileInfo>
#include <QObject>
#include <QString>

#include <dlfcn.h>

#include "ftpengine/CTransfer.h"
#include "ftpengine/CTransfers.h"
#include "ftpengine/CWorkers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/com/ComObjects.h"

namespace {

// Registration and unregistration both take this one list, so they cover the same classes.
// DllCreateObject compares against the same ids in its own chain of tests: a class added here also
// needs a branch there, or it registers but creation returns null.
QList<platform::com::ComClass> creatableClasses()
{
    return {
        { SkelvoProgId::CWorkers, SkelvoClsid::CWorkers },
        { SkelvoProgId::CTransfer, SkelvoClsid::CTransfer },
        { SkelvoProgId::CTransfers, SkelvoClsid::CTransfers },
    };
}

QString ownLibraryPath()
{
    Dl_info info {};
    // Looking up the address of a function in this library yields the file it was loaded from, not
    // the host program's path. dladdr returns 0 when it finds no match.
    if (dladdr(reinterpret_cast<void*>(&creatableClasses), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

} // namespace

extern "C" __attribute__((visibility("default"))) int DllRegisterServer()
{
    const QString path = ownLibraryPath();
    // Without a path there is nothing to register, so the call ends before platform/com is
    // reached.
    if (path.isEmpty())
        return platform::com::SELFREG_E_CLASS;
    return platform::com::RegisterClasses(path, creatableClasses());
}

extern "C" __attribute__((visibility("default"))) int DllUnregisterServer()
{
    return platform::com::UnregisterClasses(creatableClasses());
}

// The caller owns the object it gets.
extern "C" __attribute__((visibility("default"))) QObject* DllCreateObject(const char* clsid)
{
    // A null clsid becomes empty text, which matches none of the ids and ends in the null return.
    const QString id = QString::fromLatin1(clsid ? clsid : "");
    if (id.compare(SkelvoClsid::CWorkers, Qt::CaseInsensitive) == 0)
        return new CWorkers;
    if (id.compare(SkelvoClsid::CTransfer, Qt::CaseInsensitive) == 0)
        return new CTransfer;
    if (id.compare(SkelvoClsid::CTransfers, Qt::CaseInsensitive) == 0)
        return new CTransfers;
    return nullptr;
}
