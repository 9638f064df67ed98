#pragma once
// A panel with its FTP form, as the FTP panel tests make it: laid out at a
// fixed size, with the built engine library registered when it is to have
// an engine object. The test target defines CORVANE_SKELVO_LIBRARY.

#include <QString>
#include <memory>

#include "panel/fPanel.h"
#include "platform/com/ComObjects.h"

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
