/*
 * Connects to the signals of a pool or relay and appends what each one carries to public lists, in
 * the order the signals arrive. All connections are made in the constructor, so a signal raised
 * before it is missed, and nothing empties the lists afterwards. The query helpers only read them
 * and return counts or copies.
 */
#pragma once
// Records every event a CWorkers raises, for the engine's tests.

#include <QDebug>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "ftpengine/CWorkerEvent.h"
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
    QStringList progress; // sStats of each TransferProgress

    // A pool, or a relay of workers built by hand.
    template <typename Source> explicit EngineRecorder(Source* pool)
    {
        // The recorder is the context object of each connection, so Qt drops them when it is
        // destroyed and a source that lives longer cannot call into it.
        connect(pool, &Source::AddToLog, this, [this](qint16 w, const QString& t, qint32 c) {
            logs.append({ w, t, c });
            if (qEnvironmentVariableIsSet("ENGINE_LOG")) // to follow a failing test
                qDebug().noquote() << "w" << w << "." << t;
        });
        connect(pool, &Source::FtpEvent, this, [this](qint16 w, qint32 c, const QString& p) {
            events.append({ w, c, p });
        });
        connect(pool, &Source::Status, this, [this](qint16 w, const QString& s) {
            statuses.append({ w, s });
        });
        connect(pool, &Source::Closed, this, [this](qint16 w) { closed.append(w); });
        connect(pool, &Source::TransferProgress, this,
            [this](qint16, const QString&, const QString&, const QString& stats, const QString&,
                const QString&) { progress.append(stats); });
        connect(pool, &Source::TransferComplete, this,
            [this](qint16, const QString& s) { completed.append(s); });
    }
    QStringList logTexts() const
    {
        QStringList out;
        for (const Log& l : logs)
            out.append(l.text);
        return out;
    }
    // A negative colour matches every colour; otherwise text and colour must both fit. Each match
    // adds the bool as 1.
    int countLogsStarting(const QString& text, qint32 colour = -1) const
    {
        int n = 0;
        for (const Log& l : logs)
            n += l.text.startsWith(text) && (colour < 0 || l.colour == colour);
        return n;
    }
    QString allLogText() const { return logTexts().join(QLatin1Char('\n')); }
    // Needs the whole text to be equal, where countLogsStarting is content with a prefix.
    int countLogs(const QString& text, qint32 colour = -1) const
    {
        int n = 0;
        for (const Log& l : logs)
            n += l.text == text && (colour < 0 || l.colour == colour);
        return n;
    }
    // Returns copies, so the result does not grow when later events arrive.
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
