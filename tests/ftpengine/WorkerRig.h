#pragma once
// One worker built by hand around a relay, its sockets the scripted twin: for
// tests that drive the queue and time-out ticks themselves.

#include <QList>
#include <QPointer>
#include <memory>

#include "ftpengine/CWorker.h"
#include "ftpengine/CWorkerEvent.h"
#include "tests/ftpengine/EngineRecorder.h"
#include "tests/support/ScriptedWinsock.h"

struct WorkerRig {
    ScopedWinsockFactory factory { [this](QObject* parent, const QString& role) {
        auto* s = new ScriptedWinsock(parent);
        if (role == QLatin1String("ws21"))
            ws21 = s;
        else if (role == QLatin1String("ws20List"))
            ws20List = s;
        else
            ws20 = s;
        return s;
    } };
    QPointer<ScriptedWinsock> ws21;
    QPointer<ScriptedWinsock> ws20;
    QPointer<ScriptedWinsock> ws20List;
    CWorkerEvent relay;
    EngineRecorder rec { &relay };
    QList<qint16> terminated;
    std::unique_ptr<CWorker> worker;

    explicit WorkerRig(qint16 index, const QString& appPath = QString())
        : worker(std::make_unique<CWorker>())
    {
        QObject::connect(
            &relay, &CWorkerEvent::TerminateWorker, [this](qint16 i) { terminated.append(i); });
        worker->setWorkerIndex(index);
        worker->setWorkerEvent(&relay);
        worker->setSiteKey(QStringLiteral("Home"));
        worker->setAppPath(appPath);
    }
    CWorker* operator->() const { return worker.get(); }

    // Connects ws21 (scripted at once) so that lines can be sent and replies come.
    bool connectControl()
    {
        ws21->acceptConnect();
        ws21->setRemoteHost(QStringLiteral("127.0.0.1"));
        ws21->setRemotePort(21);
        if (!ws21->Connect())
            return false;
        QDeadlineTimer deadline(5000);
        while (ws21->State() != SckConnected && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return ws21->State() == SckConnected;
    }
};
