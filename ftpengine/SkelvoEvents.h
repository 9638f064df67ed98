#pragma once
// The events of the engine object (CWorkers) to its client, declared once.
// The relay every worker raises them on, the pool that raises them again and
// the client's typed view, which links no engine code, all declare their
// signals from this list: the pool joins the relay's by it at compile time,
// the client joins the engine object's by it at run time, by the signatures.
//
// SKELVO_EVENTS(X) expands X(name, parameters, arguments) once per event.

#include <QString>
#include <QtGlobal>

// clang-format off
#define SKELVO_EVENTS(X)                                                                         \
    X(AddToLog, (qint16 WorkerIndex, const QString& sMsg, qint32 Colour),                        \
        (WorkerIndex, sMsg, Colour))                                                             \
    X(Status, (qint16 WorkerIndex, const QString& sMsg), (WorkerIndex, sMsg))                    \
    X(TransferProgress, (qint16 WorkerIndex, const QString& sTransferType,                       \
        const QString& sFileName, const QString& sStats, const QString& sProgress,               \
        const QString& sIncrement),                                                              \
        (WorkerIndex, sTransferType, sFileName, sStats, sProgress, sIncrement))                  \
    X(TransferComplete, (qint16 WorkerIndex, const QString& sMsg), (WorkerIndex, sMsg))          \
    X(FtpEvent, (qint16 WorkerIndex, qint32 lEvent, const QString& sParam),                      \
        (WorkerIndex, lEvent, sParam))                                                           \
    X(Closed, (qint16 WorkerIndex), (WorkerIndex))
// clang-format on

// The declarations for a class's signals section.
#define SKELVO_EVENT_SIGNAL(name, parameters, arguments) void name parameters;
#define SKELVO_EVENT_SIGNALS SKELVO_EVENTS(SKELVO_EVENT_SIGNAL)
