#pragma once
// Records the workers' state changes from their debug channel while it lives,
// for the engine's tests. Other messages go on to the handler before it.

#include <QLoggingCategory>
#include <QStringList>

#include "ftpengine/WorkerStates.h"

class StateLog {
public:
    StateLog()
    {
        s_current = this;
        QLoggingCategory::setFilterRules(QLatin1String(kWorkerStatesChannel) + ".debug=true");
        m_previous = qInstallMessageHandler(&StateLog::handle);
    }
    ~StateLog()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        s_current = nullptr;
    }
    StateLog(const StateLog&) = delete;
    StateLog& operator=(const StateLog&) = delete;

    // Every change, as "w0 session: closed -> connecting".
    const QStringList& changes() const { return m_changes; }
    // The changes of one worker and state ("w0 session"), as "from -> to".
    QStringList of(const QString& prefix) const
    {
        QStringList out;
        for (const QString& change : m_changes) {
            if (change.startsWith(prefix + QLatin1String(": ")))
                out.append(change.mid(prefix.size() + 2));
        }
        return out;
    }
    // The states one worker's state went through, the first one included.
    QStringList path(const QString& prefix) const
    {
        QStringList out;
        for (const QString& change : of(prefix)) {
            const QStringList ends = change.split(QLatin1String(" -> "));
            if (out.isEmpty())
                out.append(ends.first());
            out.append(ends.last());
        }
        return out;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (s_current && qstrcmp(context.category, kWorkerStatesChannel) == 0) {
            s_current->m_changes.append(text);
            return;
        }
        if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, text);
    }

    static inline StateLog* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_changes;
};
