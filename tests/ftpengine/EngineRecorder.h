#pragma once
// Records every event a CWorkers raises, for the engine's tests.

#include <QDebug>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "ftpengine/CWorkers.h"

struct EngineRecorder : QObject {
    struct Log {
        qint16 worker;
        QString text;
        qint32 colour;
    };
    struct Event {
        qint16 worker;
        qint32 code;
        QString param;
    };
    QList<Log> logs;
    QList<Event> events;
    QList<QPair<qint16, QString>> statuses;
    QList<qint16> closed;
    QStringList completed;

    explicit EngineRecorder(CWorkers* pool)
    {
        connect(pool, &CWorkers::AddToLog, this,
            [this](qint16 w, const QString& t, qint32 c) {
                logs.append({ w, t, c });
                if (qEnvironmentVariableIsSet("ENGINE_LOG")) // to follow a failing test
                    qDebug().noquote() << "w" << w << "." << t;
            });
        connect(pool, &CWorkers::FtpEvent, this,
            [this](qint16 w, qint32 c, const QString& p) { events.append({ w, c, p }); });
        connect(pool, &CWorkers::Status, this,
            [this](qint16 w, const QString& s) { statuses.append({ w, s }); });
        connect(pool, &CWorkers::Closed, this, [this](qint16 w) { closed.append(w); });
        connect(pool, &CWorkers::TransferComplete, this,
            [this](qint16, const QString& s) { completed.append(s); });
    }
    QStringList logTexts() const
    {
        QStringList out;
        for (const Log& l : logs)
            out.append(l.text);
        return out;
    }
    QString allLogText() const { return logTexts().join(QLatin1Char('\n')); }
    int countLogs(const QString& text, qint32 colour = -1) const
    {
        int n = 0;
        for (const Log& l : logs)
            n += l.text == text && (colour < 0 || l.colour == colour);
        return n;
    }
    QList<Event> eventsWithCode(qint32 code) const
    {
        QList<Event> out;
        for (const Event& e : events) {
            if (e.code == code)
                out.append(e);
        }
        return out;
    }
};
