#include "platform/registry/SettingsMigration.h"

#include <iterator>

#include "platform/registry/SettingsStore.h"

namespace {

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
    qint32 version = qint32(ReadSettingNumber(kSettingsVersionValueName, 0));
    while (version >= 0 && version < CurrentSettingsVersion()) {
        if (!kSteps[version]())
            break;
        ++version;
        WriteSettingNumber(kSettingsVersionValueName, version);
    }
    return version;
}
