#pragma once
// A hierarchical key/value store on SQLite, shaped like the Windows registry
// the program was designed around: two roots, case-insensitive and
// case-preserving names, values in creation order, subkeys in name order.
// File: $CORVANE_REGISTRY, else $XDG_CONFIG_HOME/bellwick/registry.db.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

using HKEY = qint64; // a root constant or an opened key

inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001LL;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002LL;

enum RegType : qint32 {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
};

enum RegStatus : qint32 {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_INVALID_DATA = 13,
    ERROR_KEY_DELETED = 1018,
    ERROR_CANTWRITE = 1013,
    ERROR_CANTREAD = 1012,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_NO_MORE_ITEMS = 259,
};

struct RegValue {
    QString name;
    qint32 type = REG_NONE;
    QByteArray data; // REG_SZ: UTF-8 text plus one NUL; REG_DWORD: 4 bytes little-endian
};

namespace platform {

// The XDG autostart entry that mirrors a value of HKLM\...\CurrentVersion\Run.
QString AutostartEntryPath(const QString& valueName);

class RegistryStore {
public:
    // The store for the current environment's file (reopened when the path changes).
    static RegistryStore& current();
    static QString defaultPath();

    explicit RegistryStore(const QString& path);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    bool isOpen() const;
    QString path() const { return m_path; }

    // What opening the file found. Locked: another program holds its write
    // lock (values are read, nothing can be saved). ReadOnly: values are read,
    // nothing is saved. Broken: not a store we can read (corrupt, not SQLite,
    // or unopenable); the file is left as it is and callers get their defaults.
    enum class Health { Ok, Locked, ReadOnly, Broken };
    Health health() const { return m_health; }
    // One line for the user about a store that is not Ok, naming its file; empty when Ok.
    QString healthText() const;

    // Keys. `parent` is a root constant or a key from openKey/createKey.
    qint32 openKey(HKEY parent, const QString& subPath, HKEY* key);
    qint32 createKey(HKEY parent, const QString& subPath, HKEY* key);
    // Deletes a key that has no subkeys (with its values).
    qint32 deleteKey(HKEY parent, const QString& subPath);
    // The same by handle, whatever its name (even an empty one).
    qint32 deleteKey(HKEY key);
    qint32 subKeys(HKEY key, QStringList* names);
    // Gives a key another name below the same parent, with all its values and
    // subkeys, in one step. A name that differs only in letter case renames in
    // place; ERROR_ALREADY_EXISTS when another sibling has the name.
    qint32 renameKey(HKEY key, const QString& newName);
    // The first subkey in enumeration order; ERROR_NO_MORE_ITEMS when none.
    qint32 firstSubKey(HKEY key, HKEY* child);

    // Values.
    qint32 queryValue(HKEY key, const QString& name, RegValue* value);
    qint32 setValue(HKEY key, const QString& name, qint32 type, const QByteArray& data);
    qint32 deleteValue(HKEY key, const QString& name);
    qint32 values(HKEY key, QList<RegValue>* values);

private:
    struct Impl;
    Impl* d;
    QString m_path;
    Health m_health = Health::Ok;
    QString m_problem; // what went wrong, for healthText()
};

} // namespace platform
