#pragma once
// Stands in for the program's prompts while the engine runs inside a test:
// the engine finds it below the application object by name.

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

#include "platform/com/ComHost.h"

class HostPromptsRecorder : public QObject {
    Q_OBJECT
public:
    HostPromptsRecorder()
        : QObject(QCoreApplication::instance())
    {
        setObjectName(QLatin1String(platform::com::kHostPromptsName));
    }
    QStringList messages;
    int beeps = 0;
    Q_INVOKABLE void messageBox(const QString&, const QString& text) { messages.append(text); }
    Q_INVOKABLE void beep() { ++beeps; }
};
