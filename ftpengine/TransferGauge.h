#pragma once
// The progress texts of a transfer: a ring of the last 20 progress calls
// gives the rate, the rate the remaining time. Pure apart from the time the
// caller passes in (seconds since midnight).

#include <QString>
#include <array>
#include <optional>

class TransferGauge {
public:
    struct Texts {
        QString sStats;
        QString sProgress;
        QString sIncrement;
    };

    // `bytes` just moved; `done` and `size` of the whole transfer. Nothing when
    // no event is to be raised.
    std::optional<Texts> update(
        qint64 bytes, qint64 done, qint64 size, qint64 blockSize, float now);
    void clear();
    double lastRate() const { return m_rate; }

private:
    struct Entry {
        float time = 0;
        qint64 bytes = 0;
    };
    std::array<Entry, 20> m_ring {};
    int m_next = 0;
    double m_rate = 0;
};
