#pragma once
// The progress texts of a transfer: a ring of the last 20 progress calls
// (calls within 50 ms counting as one, so that at high rates the ring spans
// about the last second) gives the rate, the rate the remaining time. Pure
// apart from the time the caller passes in (seconds since midnight) and the
// locale's number format, read once per transfer: the texts are built for
// every block.

#include <QString>
#include <array>
#include <optional>

// Decimal numbers written as QLocale writes them ('f' format, half away
// from zero), from the locale's digits, decimal point and grouping read once.
class GaugeNumbers {
public:
    GaugeNumbers() { readLocale(); }
    // The default locale's format, as it is now.
    void readLocale();
    // `value` rounded to `places` decimals (0 to 3) appended to `out`.
    void appendDecimal(QString& out, double value, int places) const;
    QString decimal(double value, int places) const
    {
        QString out;
        appendDecimal(out, value, places);
        return out;
    }

private:
    void appendGrouped(QString& out, quint64 whole) const;

    std::array<QString, 10> m_digits;
    QString m_point;
    QString m_group; // empty: no grouping
    int m_first = 3; // digits of the lowest group
    int m_higher = 3; // digits of each further group
    int m_least = 1; // digits a separator needs before it
    bool m_asciiDigits = true;
};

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
    // At the start of a transfer: the user's number format may have changed.
    void readLocale() { m_numbers.readLocale(); }
    double lastRate() const { return m_rate; }

private:
    // The size in kilobytes as text: it does not change during a transfer.
    const QString& sizeText(qint64 size);

    static constexpr int kRing = 20;
    // Calls closer than this to an entry's first add to it.
    static constexpr float kSlotSeconds = 0.05f;
    struct Entry {
        float start = 0; // the first call's time
        float time = 0; // the last call's time
        qint64 bytes = 0;
    };
    std::array<Entry, kRing> m_ring {};
    int m_next = 0;
    double m_rate = 0;
    GaugeNumbers m_numbers;
    Texts m_texts; // reused: built in place for every call
    qint64 m_sizeOf = -1;
    QString m_sizeText;
};
