#pragma once
// In-process COM servers: classes registered under HKCU\Software\Classes by the
// server library's exported DllRegisterServer, created by ProgID or CLSID from
// that library's exported factory, and driven late-bound through Qt's
// meta-object system (Q_INVOKABLE members, Q_PROPERTYs, signals as events).
//
// A server library exports (extern "C"):
//   int DllRegisterServer();   int DllUnregisterServer();   // 0 on success
//   QObject* DllCreateObject(const char* clsid);              // caller owns

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

namespace platform::com {

inline constexpr int S_OK = 0;
inline constexpr int SELFREG_E_CLASS = static_cast<int>(0x80040201u);

struct ComClass {
    QString progId; // "Skelvo.CWorkers"
    QString clsid; // "{4FCEF558-...}"
};

// Writes <ProgID>\CLSID and CLSID\{guid}\InprocServer32 (= libraryPath) and
// CLSID\{guid}\ProgID for each class. Returns S_OK or SELFREG_E_CLASS.
int RegisterClasses(const QString& libraryPath, const QList<ComClass>& classes);
int UnregisterClasses(const QList<ComClass>& classes);

// Empty when not registered.
QString ClsidFromProgId(const QString& progId);
QString ServerPathOfClsid(const QString& clsid);

// Loads the registered library and asks its factory. Null when the class is not
// registered, the library is missing or does not load, or it makes no object.
std::unique_ptr<QObject> CreateObject(const QString& progIdOrClsid);

// Runs a library's DllRegisterServer / DllUnregisterServer. Returns its result,
// or SELFREG_E_CLASS when the library cannot be loaded.
int RegisterServerLibrary(const QString& libraryPath);
int UnregisterServerLibrary(const QString& libraryPath);

// For the program at start: registers libraryPath (the engine beside the
// program) when progId is not registered, or registered to a file that is
// gone or is another file; a missing libraryPath leaves the registration as
// it is. True when the ProgID then resolves.
bool EnsureRegistered(const QString& progId, const QString& libraryPath);

// Late-bound calls. `member` is a method name (overloads are told apart by the
// number of arguments); the arguments are converted to the parameter types.
// *ok is false when there is no such member or a conversion fails.
QVariant CallByName(
    QObject* object, const QByteArray& member, const QVariantList& args = {}, bool* ok = nullptr);
QVariant GetProperty(const QObject* object, const char* name, bool* ok = nullptr);
bool SetProperty(QObject* object, const char* name, const QVariant& value);

} // namespace platform::com
