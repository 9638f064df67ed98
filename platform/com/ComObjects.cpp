/*
 * Keeps a per-user table of COM classes in the registry and uses it to load server libraries, make
 * their objects and call them by name. Creation goes from ProgID to CLSID to library path to the
 * exported factory; a CLSID given directly skips the first step. Registration runs a function
 * exported by the library, then reads the keys to see whether the ProgID resolves. Late-bound
 * calls and property access need just a QObject and its meta-object, not the registry.
 */
#include "platform/com/ComObjects.h"

#include <QFileInfo>
#include <QLibrary>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <array>

#include "platform/registry/SettingsStore.h"

namespace platform::com {

namespace {

const QString kClasses = QStringLiteral("Software\\Classes\\");

using RegisterFn = int (*)();
using CreateFn = QObject* (*)(const char*);

QString clsidKey(const QString& clsid)
{
    return kClasses + QStringLiteral("CLSID\\") + clsid;
}

// The class a ProgID names.
QString progIdClsidKey(const QString& progId)
{
    return kClasses + progId + QStringLiteral("\\CLSID");
}

// The library that serves a class.
QString inprocServerKey(const QString& clsid)
{
    return clsidKey(clsid) + QStringLiteral("\\InprocServer32");
}

// A GUID in braces has 38 characters: 32 hex digits, 4 hyphens and 2 braces. What stands between
// the braces is not checked.
bool looksLikeClsid(const QString& text)
{
    return text.size() == 38 && text.startsWith(QLatin1Char('{'))
        && text.endsWith(QLatin1Char('}'));
}

// The loaded library stays loaded: objects it made may outlive any caller.
QFunctionPointer resolve(const QString& libraryPath, const char* symbol)
{
    // QLibrary would look for a bare name on the system's search path, so only an absolute path to
    // something that exists goes on to be loaded.
    if (libraryPath.isEmpty() || !QFileInfo(libraryPath).isAbsolute()
        || !QFileInfo::exists(libraryPath))
        return nullptr;
    QLibrary library(libraryPath);
    if (!library.load())
        return nullptr;
    return library.resolve(symbol);
}

int runRegisterFn(const QString& libraryPath, const char* symbol)
{
    const auto fn = reinterpret_cast<RegisterFn>(resolve(libraryPath, symbol));
    return fn ? fn() : SELFREG_E_CLASS;
}

} // namespace

int RegisterClasses(const QString& libraryPath, const QList<ComClass>& classes)
{
    for (const ComClass& c : classes) {
        RegWriteValue(HKEY_CURRENT_USER, progIdClsidKey(c.progId), QString(), c.clsid, false);
        RegWriteValue(HKEY_CURRENT_USER, inprocServerKey(c.clsid), QString(), libraryPath, false);
        RegWriteValue(HKEY_CURRENT_USER, clsidKey(c.clsid) + QStringLiteral("\\ProgID"), QString(),
            c.progId, false);
        // The results of the writes are not looked at; reading the keys back is the test. The
        // first class that fails ends the loop, and the classes before it stay registered.
        if (ClsidFromProgId(c.progId) != c.clsid || ServerPathOfClsid(c.clsid) != libraryPath)
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

int UnregisterClasses(const QList<ComClass>& classes)
{
    for (const ComClass& c : classes) {
        RegRemoveKeyTree(HKEY_CURRENT_USER, kClasses + c.progId);
        RegRemoveKeyTree(HKEY_CURRENT_USER, clsidKey(c.clsid));
    }
    return S_OK;
}

QString ClsidFromProgId(const QString& progId)
{
    if (progId.isEmpty())
        return {};
    return RegReadValue(HKEY_CURRENT_USER, progIdClsidKey(progId), QString(), QString(), false)
        .toString();
}

QString ServerPathOfClsid(const QString& clsid)
{
    if (!looksLikeClsid(clsid))
        return {};
    return RegReadValue(HKEY_CURRENT_USER, inprocServerKey(clsid), QString(), QString(), false)
        .toString();
}

std::unique_ptr<QObject> CreateObject(const QString& progIdOrClsid)
{
    const QString clsid
        = looksLikeClsid(progIdOrClsid) ? progIdOrClsid : ClsidFromProgId(progIdOrClsid);
    if (clsid.isEmpty())
        return nullptr;
    const auto create
        = reinterpret_cast<CreateFn>(resolve(ServerPathOfClsid(clsid), "DllCreateObject"));
    if (!create)
        return nullptr;
    // The CLSID bytes are a temporary that lives until the factory returns, so a factory that
    // keeps them must copy them.
    return std::unique_ptr<QObject>(create(clsid.toLatin1().constData()));
}

int RegisterServerLibrary(const QString& libraryPath)
{
    // resolve() refuses relative paths, so such a path is first completed from the current folder.
    return runRegisterFn(QFileInfo(libraryPath).absoluteFilePath(), "DllRegisterServer");
}

int UnregisterServerLibrary(const QString& libraryPath)
{
    return runRegisterFn(QFileInfo(libraryPath).absoluteFilePath(), "DllUnregisterServer");
}

bool EnsureRegistered(const QString& progId, const QString& libraryPath)
{
    const QString registered = ServerPathOfClsid(ClsidFromProgId(progId));
    const QFileInfo beside(libraryPath);
    // With no file to register, an existing registration counts as long as its own library is
    // still there.
    if (!beside.isFile())
        return !registered.isEmpty() && QFileInfo(registered).isFile();
    // Registered already, to this very file.
    if (!registered.isEmpty() && QFileInfo(registered).isFile()
        && QFileInfo(registered).canonicalFilePath() == beside.canonicalFilePath())
        return true;
    // Missing, gone, or another copy (another build, another install).
    RegisterServerLibrary(libraryPath);
    // The registry gives the answer, not the result of the register call, so an older registration
    // that is still in place also counts.
    return !ClsidFromProgId(progId).isEmpty();
}

// Walks the methods from the highest index down, so those of a derived class come before its
// base's, and takes the first whose name, argument count and conversions fit. With f(int) declared
// before f(QString), the text argument "5" goes to f(QString). A failed invoke ends the search
// with *ok false.
QVariant CallByName(QObject* object, const QByteArray& member, const QVariantList& args, bool* ok)
{
    if (ok)
        *ok = false;
    // QMetaMethod::invoke takes at most ten arguments, and the arrays below have that size.
    if (!object || args.size() > 10)
        return {};
    const QMetaObject* meta = object->metaObject();
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != member || method.parameterCount() != args.size()
            || method.methodType() == QMetaMethod::Signal)
            continue;
        std::array<QVariant, 10> converted;
        std::array<QGenericArgument, 10> generic;
        std::array<QByteArray, 10> typeNames; // the arguments point into these
        bool convertible = true;
        for (int a = 0; a < args.size(); ++a) {
            const QMetaType type = method.parameterMetaType(a);
            converted[size_t(a)] = args[a];
            if (type.id() != QMetaType::QVariant && !converted[size_t(a)].convert(type)) {
                // An empty argument stands for the type's neutral value.
                if (args[a].isValid()) {
                    convertible = false;
                    break;
                }
                // An int parameter gets 0 this way, a QString parameter an empty string.
                converted[size_t(a)] = QVariant(type);
            }
            typeNames[size_t(a)] = method.parameterTypeName(a);
            // A QVariant parameter gets the address of the argument itself, other types the
            // address of the value inside the converted copy. Both must stay in place until invoke
            // returns.
            generic[size_t(a)] = QGenericArgument(typeNames[size_t(a)].constData(),
                type.id() == QMetaType::QVariant ? static_cast<const void*>(&args[a])
                                                 : converted[size_t(a)].constData());
        }
        if (!convertible)
            continue;
        QVariant result;
        QGenericReturnArgument ret;
        const QMetaType returnType = method.returnMetaType();
        if (returnType.id() != QMetaType::Void) {
            // The result needs its storage before the call, because invoke writes into it. For a
            // void method it stays invalid.
            result = QVariant(returnType);
            ret = QGenericReturnArgument(method.typeName(), result.data());
        }
        const bool invoked
            = method.invoke(object, Qt::DirectConnection, ret, generic[0], generic[1], generic[2],
                generic[3], generic[4], generic[5], generic[6], generic[7], generic[8], generic[9]);
        if (ok)
            *ok = invoked;
        return result;
    }
    return {};
}

QVariant GetProperty(const QObject* object, const char* name, bool* ok)
{
    const int index = object ? object->metaObject()->indexOfProperty(name) : -1;
    // *ok tells that the property exists, not that reading it worked.
    if (ok)
        *ok = index >= 0;
    return index >= 0 ? object->metaObject()->property(index).read(object) : QVariant();
}

bool SetProperty(QObject* object, const char* name, const QVariant& value)
{
    // The result is false for a null object, an unknown name or a refused write. Unlike
    // QObject::setProperty, an unknown name does not create a dynamic property.
    const int index = object ? object->metaObject()->indexOfProperty(name) : -1;
    return index >= 0 && object->metaObject()->property(index).write(object, value);
}

} // namespace platform::com
