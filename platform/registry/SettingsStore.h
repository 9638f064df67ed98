#pragma once
// The settings store: the only code above the registry. Reads never fail
// (they give the caller's default), writes return a status the callers ignore.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/registry/RegistryStore.h"
#include "platform/registry/SettingsKeys.h"

// Pairs of (value name, text) in the registry's enumeration order. Empty means
// "empty" in the callers' sense: no key, or no text value.
using RegValueList = QList<QPair<QString, QString>>;

QVariant RegReadValue(HKEY root, const QString& keyPath, const QString& valueName,
    const QVariant& defaultValue, bool asNumber);
// As number: the absolute value rounded half-to-even; a value that is not a
// number or above 2,147,483,647 writes nothing and returns ERROR_INVALID_DATA.
qint32 RegWriteValue(HKEY root, const QString& keyPath, const QString& valueName,
    const QVariant& value, bool asNumber);
RegValueList RegListValues(HKEY root, const QString& keyPath);
qint32 RegRemoveValue(HKEY root, const QString& keyPath, const QString& valueName);
qint32 RegRemoveKeyTree(HKEY root, const QString& keyPath);
QStringList RegListSubKeys(HKEY root, const QString& keyPath);
// The key gets the new last name, with all it holds; ERROR_ALREADY_EXISTS when
// a sibling already has that name (other than itself in another letter case).
qint32 RegRenameKey(HKEY root, const QString& keyPath, const QString& newName);

// The program's own settings (kCorvaneSettingsKey of the current user): a
// read gives the default when the value is missing; writes ignore failures,
// as every caller does.
QString ReadSettingText(const QString& name, const QString& defaultValue);
qint64 ReadSettingNumber(const QString& name, qint64 defaultValue);
void WriteSettingText(const QString& name, const QString& value);
void WriteSettingNumber(const QString& name, qint64 value);
