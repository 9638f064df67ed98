/*
 * Holds one replaceable service for the process and builds the systemctl one on first use, or
 * again after set() was given null.
 */
#include "shell/ShutdownService.h"

#include <QProcess>
#include <QStringList>

namespace {

std::unique_ptr<ShutdownService>& slot()
{
    static std::unique_ptr<ShutdownService> service;
    return service;
}

} // namespace

ShutdownService& ShutdownService::instance()
{
    if (!slot())
        slot() = std::make_unique<SystemctlShutdownService>();
    return *slot();
}

void ShutdownService::set(std::unique_ptr<ShutdownService> service)
{
    // The previous service is destroyed here, so references from instance() must not be kept.
    slot() = std::move(service);
}

bool SystemctlShutdownService::request(Action action)
{
    const QString verb
        = action == Action::Reboot ? QStringLiteral("reboot") : QStringLiteral("poweroff");
    // True means systemctl was started, not that it succeeded.
    return QProcess::startDetached(QStringLiteral("systemctl"), { verb });
}
