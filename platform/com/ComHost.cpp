/*
 * Both functions look up the prompt object below the application at each call and run its method
 * directly, so HostMessageBox returns after the host's own messageBox has.
 */
#include "platform/com/ComHost.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QtDebug>

namespace platform::com {

namespace {
QObject* hostPrompts()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app
        ? app->findChild<QObject*>(QLatin1String(kHostPromptsName), Qt::FindDirectChildrenOnly)
        : nullptr;
}
} // namespace

void HostBeep()
{
    if (QObject* host = hostPrompts())
        QMetaObject::invokeMethod(host, "beep", Qt::DirectConnection);
}

void HostMessageBox(const QString& title, const QString& text)
{
    QObject* host = hostPrompts();
    // invokeMethod is also false when the host has no matching messageBox, and the text then goes
    // to the log.
    if (host
        && QMetaObject::invokeMethod(
            host, "messageBox", Qt::DirectConnection, Q_ARG(QString, title), Q_ARG(QString, text)))
        return;
    qWarning().noquote() << title << ":" << text;
}

} // namespace platform::com
