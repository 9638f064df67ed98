#pragma once
// Seeds the registry with a default site and one site pointing at a loopback
// server, as the FTP panel would have stored them: the default site as a
// first FTP panel writes it, with the few values the tests need otherwise.

#include <QString>

#include "ftpengine/SkelvoTypes.h"
#include "platform/dataprotect/DataProtect.h"
#include "platform/registry/SettingsKeys.h"
#include "platform/registry/SettingsStore.h"

inline const QString kEngineDefaultKey = kSkelvoDefaultKey;

inline QString EngineSiteKeyPath(const QString& site)
{
    return FtpSiteKeyPath(site);
}

inline void SeedEngineSite(
    const QString& site, quint16 port, const QString& user, const QString& password)
{
    const auto def = [](ParamSlot slot, const QString& value) {
        RegWriteValue(HKEY_CURRENT_USER, kEngineDefaultKey, SiteSettingName(slot), value, false);
    };
    for (const auto& [name, value] : SiteSettingDefaults())
        RegWriteValue(HKEY_CURRENT_USER, kEngineDefaultKey, name, value, false);
    // Resume without a probe, a retry at once, a smaller pool.
    def(SlotResumeMode, QStringLiteral("1"));
    def(SlotConnectRetries, QStringLiteral("2"));
    def(SlotRetryDelay, QStringLiteral("0"));
    def(SlotMaxWorkers, QStringLiteral("2"));
    def(SlotReconnectAttempts, QStringLiteral("2"));
    const QString key = EngineSiteKeyPath(site);
    RegWriteValue(HKEY_CURRENT_USER, key, QString(), QStringLiteral("127.0.0.1"), false);
    RegWriteValue(HKEY_CURRENT_USER, key, SiteSettingName(SlotPort), QString::number(port), false);
    RegWriteValue(HKEY_CURRENT_USER, key, SiteSettingName(SlotUser), user, false);
    RegWriteValue(HKEY_CURRENT_USER, key, SiteSettingName(SlotPassword),
        platform::ProtectText(password), false);
}
