/*
 * Translates between QVariant values and the store's typed bytes, and finds keys by path so that
 * callers hold no handle. Text is written as UTF-8 with one NUL, a number as four little-endian
 * bytes. No state is kept here between calls: a key is looked up anew, and a failure comes back as
 * a status or, for reads, as the default or an empty list. The setting functions at the end fix
 * the root and key for the general read and write.
 */
#include "platform/registry/SettingsStore.h"

#include <QtEndian>
#include <cfenv>
#include <cmath>

using platform::RegistryStore;

namespace {

RegistryStore& store()
{
    // Asked for on each use, since current() reopens the store when its path changes; a kept
    // reference could go stale.
    return RegistryStore::current();
}

// Text ends at its first NUL, as every reader of a text value sees it; the
// stored terminator is that NUL.
QString textToFirstNul(const QByteArray& data)
{
    const qsizetype nul = data.indexOf('\0');
    return QString::fromUtf8(data.constData(), nul < 0 ? data.size() : nul);
}

// The number as stored: absolute value, rounded half to even.
bool toStoredNumber(const QVariant& value, qint32* out)
{
    bool ok = false;
    // True enters as -1 and leaves as 1 once fabs has dropped the sign.
    double v
        = value.typeId() == QMetaType::Bool ? (value.toBool() ? -1.0 : 0.0) : value.toDouble(&ok);
    if (value.typeId() == QMetaType::Bool)
        ok = true;
    if (!ok || !std::isfinite(v))
        return false;
    const int oldMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    // nearbyint follows the thread's rounding mode, hence the switch and the restore around it:
    // 2.5 gives 2, 3.5 gives 4, -7 gives 7.
    v = std::nearbyint(std::fabs(v));
    std::fesetround(oldMode);
    // Tested after rounding: 2147483647.4 still fits, 2147483647.5 becomes 2147483648 and is
    // refused.
    if (v > 2147483647.0)
        return false;
    *out = qint32(v);
    return true;
}

QString toStoredText(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

} // namespace

QVariant RegReadValue(HKEY root, const QString& keyPath, const QString& valueName,
    const QVariant& defaultValue, bool asNumber)
{
    HKEY key = 0;
    if (store().openKey(root, keyPath, &key) != ERROR_SUCCESS)
        return defaultValue;
    RegValue value;
    if (store().queryValue(key, valueName, &value) != ERROR_SUCCESS)
        return defaultValue;
    // A value of the other kind does not give the default: text read as a number is 0, a number
    // read as text is empty.
    if (value.type == REG_SZ)
        return asNumber ? QVariant(qint32(0)) : QVariant(textToFirstNul(value.data));
    if (value.type == REG_DWORD) {
        if (value.data.size() > 4)
            return defaultValue;
        QByteArray bytes = value.data;
        // Short data is filled with zero high bytes, so the single byte 05 reads as 5 and empty
        // data as 0.
        bytes.resize(4, '\0');
        const qint32 number = qFromLittleEndian<qint32>(bytes.constData());
        return asNumber ? QVariant(number) : QVariant(QString());
    }
    return defaultValue;
}

qint32 RegWriteValue(HKEY root, const QString& keyPath, const QString& valueName,
    const QVariant& value, bool asNumber)
{
    QByteArray data;
    qint32 type = REG_SZ;
    if (asNumber) {
        qint32 number = 0;
        // Converted before createKey, so a refused number leaves no new key behind.
        if (!toStoredNumber(value, &number))
            return ERROR_INVALID_DATA;
        data.resize(4);
        qToLittleEndian<qint32>(number, data.data());
        type = REG_DWORD;
    } else {
        data = toStoredText(value).toUtf8();
        data.append('\0');
    }
    HKEY key = 0;
    if (const qint32 st = store().createKey(root, keyPath, &key))
        return st;
    return store().setValue(key, valueName, type, data);
}

RegValueList RegListValues(HKEY root, const QString& keyPath)
{
    RegValueList list;
    HKEY key = 0;
    if (store().openKey(root, keyPath, &key) != ERROR_SUCCESS)
        return list;
    QList<RegValue> values;
    if (store().values(key, &values) != ERROR_SUCCESS)
        return list;
    for (const RegValue& v : values)
        if (v.type == REG_SZ)
            list.append({ v.name, textToFirstNul(v.data) });
    return list;
}

qint32 RegRemoveValue(HKEY root, const QString& keyPath, const QString& valueName)
{
    if (valueName.isEmpty())
        return ERROR_SUCCESS;
    HKEY key = 0;
    if (const qint32 st = store().openKey(root, keyPath, &key))
        return st;
    return store().deleteValue(key, valueName);
}

qint32 RegRemoveKeyTree(HKEY root, const QString& keyPath)
{
    // A path of separators alone names no key either: never a whole root.
    if (keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts).isEmpty())
        return ERROR_SUCCESS;
    HKEY key = 0;
    if (const qint32 st = store().openKey(root, keyPath, &key))
        return st;
    // Depth first by handle, so any stored name (even an empty one) is reached;
    // every pass deletes a key or descends, so it ends on any stored tree.
    QList<HKEY> path { key };
    while (!path.isEmpty()) {
        HKEY child = 0;
        // The last handle in path is the key being emptied. For A holding B and C the passes are:
        // enter B, delete B, enter C, delete C, delete A. An error midway returns at once, and
        // what was deleted by then stays deleted.
        const qint32 st = store().firstSubKey(path.last(), &child);
        if (st == ERROR_SUCCESS) {
            path.append(child);
            continue;
        }
        if (st != ERROR_NO_MORE_ITEMS)
            return st;
        if (const qint32 del = store().deleteKey(path.last()))
            return del;
        path.removeLast();
    }
    return ERROR_SUCCESS;
}

QStringList RegListSubKeys(HKEY root, const QString& keyPath)
{
    QStringList names;
    HKEY key = 0;
    if (store().openKey(root, keyPath, &key) != ERROR_SUCCESS)
        return {};
    store().subKeys(key, &names);
    return names;
}

qint32 RegRenameKey(HKEY root, const QString& keyPath, const QString& newName)
{
    HKEY key = 0;
    if (const qint32 st = store().openKey(root, keyPath, &key))
        return st;
    return store().renameKey(key, newName);
}

QString ReadSettingText(const QString& name, const QString& defaultValue)
{
    return RegReadValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, name, defaultValue, false)
        .toString();
}

qint64 ReadSettingNumber(const QString& name, qint64 defaultValue)
{
    // The default travels as a qint64, so it may exceed the 32 bits of a stored number.
    return RegReadValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, name, defaultValue, true)
        .toLongLong();
}

void WriteSettingText(const QString& name, const QString& value)
{
    RegWriteValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, name, value, false);
}

void WriteSettingNumber(const QString& name, qint64 value)
{
    // The sign is lost: -5 reads back as 5. A number too large to store leaves the old value
    // standing.
    RegWriteValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, name, value, true);
}
