#include "ftpengine/TransferGauge.h"

#include <QLocale>
#include <cmath>

namespace {

qint64 kilobytes(qint64 bytes)
{
    return qint64(std::llround(double(bytes) / 1024.0));
}

QString decimals(double value, int places)
{
    const double scale = std::pow(10.0, places);
    return QLocale().toString(std::round(value * scale) / scale, 'f', places);
}

} // namespace

void TransferGauge::clear()
{
    m_ring.fill({});
    m_next = 0;
}

std::optional<TransferGauge::Texts> TransferGauge::update(
    qint64 bytes, qint64 done, qint64 size, qint64 blockSize, float now)
{
    m_rate = 0;
    if (bytes != 0) {
        const int previous = m_next == 0 ? 19 : m_next - 1;
        int current = m_next;
        if (m_ring[size_t(previous)].time != now) {
            m_ring[size_t(m_next)] = { now, bytes };
        } else {
            m_ring[size_t(previous)].bytes += bytes;
            current = previous;
        }
        int oldest = (current + 1) % 20;
        if (m_ring[size_t(oldest)].bytes == 0)
            oldest = 0;
        if (oldest != current) {
            qint64 sum = 0;
            for (int i = (oldest + 1) % 20;; i = (i + 1) % 20) {
                sum += m_ring[size_t(i)].bytes;
                if (i == current)
                    break;
            }
            const double span
                = double(m_ring[size_t(current)].time) - double(m_ring[size_t(oldest)].time);
            if (span > 0)
                m_rate = std::round(double(sum) / span * 100.0) / 100.0;
        }
        m_next = (m_next + 1) % 20;
    } else {
        clear();
    }

    Texts t;
    if (done == size) {
        t.sStats = QString::number(kilobytes(size)) + QStringLiteral("kB t-0 Done.");
        t.sProgress = QStringLiteral("1");
        t.sIncrement = QStringLiteral("0");
        clear();
        return t;
    }
    if (done != 0 && size == 0) {
        clear();
        return std::nullopt;
    }
    if (done != 0 && m_rate == 0) {
        t.sStats = QString::number(kilobytes(size)) + QStringLiteral("kB t-? ")
            + QLocale().toString(0.0, 'f', 1) + QStringLiteral("kb/s");
        t.sProgress = QStringLiteral("0");
        t.sIncrement = QStringLiteral("0");
        return t;
    }
    if (done != 0) {
        const qint64 remaining = qint64(std::llround(double(size - done) / m_rate));
        t.sStats = QString::number(kilobytes(done)) + QLatin1Char('/')
            + QString::number(kilobytes(size)) + QStringLiteral("kB t-")
            + QString::number(remaining / 60).rightJustified(2, QLatin1Char('0')) + QLatin1Char(':')
            + QString::number(remaining % 60).rightJustified(2, QLatin1Char('0')) + QLatin1Char(' ')
            + decimals(m_rate / 1024.0, 1) + QStringLiteral("kb/s");
        t.sProgress = decimals(double(done) / double(size), 2);
        t.sIncrement = decimals(double(blockSize) / double(size), 2);
        return t;
    }
    t.sStats = QString::number(kilobytes(size)) + QStringLiteral("kB t-? New.");
    t.sProgress = QStringLiteral("0");
    t.sIncrement = QStringLiteral("0");
    return t;
}
