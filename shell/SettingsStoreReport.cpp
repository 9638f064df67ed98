/*
 * Shows the settings store's health text as a warning, remembering reported store paths for the
 * life of the process.
 */
#include "shell/SettingsStoreReport.h"

#include <QSet>
#include <QString>

#include "platform/prompts/Prompts.h"
#include "platform/registry/RegistryStore.h"

bool ReportSettingsStoreProblem()
{
    static QSet<QString> reported;
    const platform::RegistryStore& store = platform::RegistryStore::current();
    const QString text = store.healthText();
    if (text.isEmpty() || reported.contains(store.path()))
        return false;
    // Recorded before the box opens, so a call made meanwhile shows no second one.
    reported.insert(store.path());
    Prompts::instance().messageBox(
        nullptr, QMessageBox::Warning, QStringLiteral("Corvane Settings"), text);
    return true;
}
