/*
 * Passes message boxes and beeps on to the shared Prompts object.
 */
#include "shell/HostPrompts.h"

#include "platform/com/ComHost.h"
#include "platform/prompts/Prompts.h"

#include <QApplication>

HostPrompts::HostPrompts(QObject* parent)
    : QObject(parent)
{
    // This name must match the one searched for, or late-bound calls find no object.
    setObjectName(QLatin1String(platform::com::kHostPromptsName));
}

void HostPrompts::messageBox(const QString& title, const QString& text)
{
    Prompts::instance().messageBox(
        QApplication::activeWindow(), QMessageBox::Information, title, text);
}

void HostPrompts::beep()
{
    Prompts::instance().beep();
}
