#pragma once
// Seeds the registry with a default site and one site pointing at a loopback
// server, as the FTP panel would have stored them.

#include <QString>

#include "platform/dataprotect/DataProtect.h"
#include "platform/registry/SettingsStore.h"

inline const QString kEngineDefaultKey = QStringLiteral("Software\\Bellwick\\Skelvo\\Default");

inline QString EngineSiteKeyPath(const QString& site)
{
    return QStringLiteral("Software\\Bellwick\\Skelvo\\Ftp Settings\\") + site;
}

inline void SeedEngineSite(
    const QString& site, quint16 port, const QString& user, const QString& password)
{
    const auto def = [](const char* name, const QString& value) {
        RegWriteValue(
            HKEY_CURRENT_USER, kEngineDefaultKey, QString::fromLatin1(name), value, false);
    };
    def("1USER", QStringLiteral("anonymous"));
    def("2PASS", platform::ProtectText(QStringLiteral("guest@")));
    def("15Resume Mode", QStringLiteral("1"));
    def("39Command Timeout", QStringLiteral("30"));
    def("41Connect Retries", QStringLiteral("2"));
    def("42Retry Delay", QStringLiteral("0"));
    def("43Maximum Workers", QStringLiteral("2"));
    def("44PASV Mode", QStringLiteral("1"));
    def("45Rapid Fire Mode", QStringLiteral("0"));
    def("46Worker Timeout", QStringLiteral("60"));
    def("47Stay Connected", QStringLiteral("NOOP"));
    def("65ASCII Files", QString()); // as the FTP panel seeds it
    def("81PORT", QStringLiteral("21"));
    def("94Auto-Reconnect", QStringLiteral("1"));
    def("95Reconnect Attempts", QStringLiteral("2"));
    const QString key = EngineSiteKeyPath(site);
    RegWriteValue(HKEY_CURRENT_USER, key, QString(), QStringLiteral("127.0.0.1"), false);
    RegWriteValue(HKEY_CURRENT_USER, key, QStringLiteral("81PORT"), QString::number(port), false);
    RegWriteValue(HKEY_CURRENT_USER, key, QStringLiteral("1USER"), user, false);
    RegWriteValue(
        HKEY_CURRENT_USER, key, QStringLiteral("2PASS"), platform::ProtectText(password), false);
}
