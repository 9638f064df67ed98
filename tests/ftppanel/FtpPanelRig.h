#pragma once
// A panel with its FTP form, as the FTP panel tests make it: laid out at a
// fixed size, with the built engine library registered when it is to have
// an engine object; and the loopback site it connects to. The test target
// defines CORVANE_SKELVO_LIBRARY.

#include <QString>
#include <memory>

#include "panel/fPanel.h"
#include "platform/com/ComObjects.h"
#include "tests/ftpengine/EngineSite.h"
#include "tests/support/FtpServerFixture.h"

inline std::unique_ptr<fPanel> MakeFtpPanel(
    PanelHost& host, bool withEngine, const QString& tag = QString())
{
    if (withEngine)
        platform::com::RegisterServerLibrary(QStringLiteral(CORVANE_SKELVO_LIBRARY));
    auto p = std::make_unique<fPanel>(&host);
    if (!tag.isEmpty())
        p->setTag(tag);
    p->resize(900, 600);
    p->setbFtp(true);
    p->Form_Resize();
    return p;
}

// Serves `root` to anna on the fixture's server and seeds the site Work\Home
// for it; false when the server does not start (its errorText says why).
inline bool ServeWorkHome(FtpServerFixture& server, const QString& root)
{
    server.setRoot(root);
    server.addUser(QStringLiteral("anna"), QStringLiteral("secret"));
    if (!server.start())
        return false;
    SeedEngineSite(QStringLiteral("Work\\Home"), server.port(), QStringLiteral("anna"),
        QStringLiteral("secret"));
    return true;
}
