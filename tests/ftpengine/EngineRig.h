#pragma once
// The engine tests' common set-up: the test's own settings and program
// folder, a loopback server with the user anna, the site "Local" seeded for
// it, and queue records written as the FTP panel writes them.

#include <QDir>
#include <QString>

#include <memory>

#include "ftpengine/CTransfer.h"
#include "ftpengine/CWorkers.h"
#include "platform/propertybag/QueueFile.h"
#include "platform/registry/SettingsStore.h"
#include "tests/ftpengine/EngineSite.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/TestEnvironment.h"

// Fills a transfer record's site, direction, remote folder, name and local folder.
inline void SetTransfer(CTransfer& t, const QString& site, const QString& type,
    const QString& remotePath, const QString& name, const QString& folder)
{
    t.setSiteKey(site);
    t.setTransferType(type);
    t.setRemotePath(remotePath);
    t.setFileName(name);
    t.setFilePath(folder);
}

struct EngineRig {
    static inline const QString kSite = QStringLiteral("Local");

    // Declared in this order so that the server stops before its folders go.
    TestEnvironment env;
    FtpServerFixture server;
    QString app; // the program folder, with its FtpCache

    EngineRig()
        : app(env.folder(QStringLiteral("home")))
    {
        QDir().mkpath(app + QStringLiteral("/FtpCache"));
        server.addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    }

    // Starts the server unless it runs, and seeds the site for it.
    bool startSite()
    {
        if (!server.isRunning() && !server.start())
            return false;
        SeedEngineSite(kSite, server.port(), QStringLiteral("anna"), QStringLiteral("s3cret"));
        return true;
    }

    // One of the site's stored values, e.g. "44PASV Mode".
    void setSite(const QString& name, const QString& value) const
    {
        RegWriteValue(HKEY_CURRENT_USER, EngineSiteKeyPath(kSite), name, value, false);
    }

    // Worker 0 alone, working the list itself.
    void noExtraWorkers() const
    {
        setSite(QStringLiteral("43Maximum Workers"), QStringLiteral("0"));
    }

    // Writes a waiting record for the site into FtpTmpB; returns its file, or
    // an empty text when it could not be written.
    QString queue(const QString& type, const QString& remotePath, const QString& name,
        const QString& folder, int index = 1, const QString& length = QString(),
        const QString& date = QString()) const
    {
        CTransfer t;
        SetTransfer(t, kSite, type, remotePath, name, folder);
        t.setFileLength(length);
        t.setFileDate(date);
        return platform::WriteQueueFile(app, t, index);
    }

    void connect(CWorkers& pool) const
    {
        pool.setAppPath(app);
        pool.Connect(kSite);
    }
};
