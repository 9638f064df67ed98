#pragma once
// What a shell verb came to: done; failed, with what the user is to be told
// (possibly nothing, as for an item the user chose to keep); or stopped by
// the user, who needs no word about it.

#include <QString>

class VerbResult {
public:
    static VerbResult Done() { return VerbResult(State::Done, QString()); }
    static VerbResult Failed(const QString& error = QString())
    {
        return VerbResult(State::Failed, error);
    }
    static VerbResult Cancelled() { return VerbResult(State::Cancelled, QString()); }

    bool ok() const { return m_state == State::Done; }
    bool cancelled() const { return m_state == State::Cancelled; }
    // What the user is to be told; empty unless the verb failed with a reason.
    const QString& error() const { return m_error; }

private:
    enum class State { Done, Failed, Cancelled };
    VerbResult(State state, const QString& error)
        : m_state(state)
        , m_error(error)
    {
    }

    State m_state;
    QString m_error;
};
