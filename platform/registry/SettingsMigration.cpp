#include "platform/registry/SettingsMigration.h"

#include <QtEndian>
#include <algorithm>
#include <iterator>

#include "platform/registry/SettingsStore.h"

namespace {

// The version as stored: none is 0 (a store from before versions were kept),
// a number the number, a text of decimal digits (a hand's edit) the number it
// spells; anything else is no version this program knows (-1).
qint32 storedVersion()
{
    platform::RegistryStore& store = platform::RegistryStore::current();
    HKEY key = 0;
    RegValue value;
    if (store.openKey(HKEY_CURRENT_USER, kCorvaneSettingsKey, &key) != ERROR_SUCCESS
        || store.queryValue(key, kSettingsVersionValueName, &value) != ERROR_SUCCESS)
        return 0;
    if (value.type == REG_DWORD && value.data.size() <= 4) {
        QByteArray bytes = value.data;
        bytes.resize(4, '\0');
        return qMax(-1, qFromLittleEndian<qint32>(bytes.constData()));
    }
    if (value.type != REG_SZ)
        return -1;
    const qsizetype nul = value.data.indexOf('\0');
    const QByteArray text = nul < 0 ? value.data : value.data.left(nul);
    const bool decimal = !text.isEmpty() && text.size() <= 9
        && std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; });
    return decimal ? text.toInt() : -1;
}

// Version 0 to 1. Earlier builds seeded "*.txt" as the FTP defaults' ASCII
// files; on Linux type A rewrites the line ends of such files, so the seed is
// now empty. A pattern the user set, and a site's own value, stay.
bool emptyOldAsciiFilesSeed()
{
    const QString value
        = RegReadValue(HKEY_CURRENT_USER, kSkelvoDefaultKey, kAsciiFilesValueName, QString(), false)
              .toString();
    if (value != QLatin1String("*.txt"))
        return true;
    return RegWriteValue(
               HKEY_CURRENT_USER, kSkelvoDefaultKey, kAsciiFilesValueName, QString(), false)
        == 0;
}

// Step n takes a store from version n to n + 1; a changed default adds a
// step here.
using MigrationStep = bool (*)();
constexpr MigrationStep kSteps[] = { emptyOldAsciiFilesSeed };

} // namespace

qint32 CurrentSettingsVersion()
{
    return qint32(std::size(kSteps));
}

qint32 MigrateSettings()
{
    qint32 version = storedVersion();
    while (version >= 0 && version < CurrentSettingsVersion()) {
        if (!kSteps[version]()
            || RegWriteValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, kSettingsVersionValueName,
                   version + 1, true)
                != ERROR_SUCCESS)
            break;
        ++version;
    }
    return version;
}
