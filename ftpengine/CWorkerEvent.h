#pragma once
// The relay every worker of a pool reports through; the pool handles its
// events and raises them again as its own. Each Raise method raises the event
// of its name; the client's events are those of ftpengine/SkelvoEvents.h.

#include <QObject>
#include <QString>

#include "ftpengine/SkelvoEvents.h"

// WorkerEvent codes.
enum WorkerEventCode : qint32 {
    WorkerEventMaxWorkers = 43, // the site's maximum number of transfer workers (slot 43)
};

class CWorkerEvent : public QObject {
    Q_OBJECT
public:
    explicit CWorkerEvent(QObject* parent = nullptr);

#define SKELVO_RAISE(name, parameters, arguments)                                                  \
    Q_INVOKABLE void Raise##name parameters                                                        \
    {                                                                                              \
        emit name arguments;                                                                       \
    }
    SKELVO_EVENTS(SKELVO_RAISE)
#undef SKELVO_RAISE
    Q_INVOKABLE void RaiseWorkerEvent(qint16 WorkerIndex, qint32 lEvent, const QString& sMsg)
    {
        emit WorkerEvent(WorkerIndex, lEvent, sMsg);
    }
    Q_INVOKABLE void RaiseTerminateWorker(qint16 WorkerIndex)
    {
        emit TerminateWorker(WorkerIndex);
    }

signals:
    SKELVO_EVENT_SIGNALS
    void TerminateWorker(qint16 WorkerIndex);
    void WorkerEvent(qint16 WorkerIndex, qint32 lEvent, const QString& sMsg);
};
