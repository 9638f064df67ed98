#pragma once
// The program's answer to the FTP engine's message boxes and beeps: the engine
// finds this object under the application by name and calls it late-bound.

#include <QObject>
#include <QString>

class HostPrompts : public QObject {
    Q_OBJECT
public:
    explicit HostPrompts(QObject* parent);

    Q_INVOKABLE void messageBox(const QString& title, const QString& text);
    Q_INVOKABLE void beep();
};
