/*
 * Turns each progress call of a transfer into three short texts: statistics, fraction done and the
 * fraction one block makes. A call that moved bytes goes into a ring of timed entries, whose sum
 * and time span give the rate; the rate then gives the remaining time. The number writer samples
 * the locale's output once and afterwards builds decimals from the stored digits, point and
 * grouping, so it must read the locale again when the format changes.
 */
#include "ftpengine/TransferGauge.h"

#include <QLocale>
#include <cmath>
#include <vector>

namespace {

qint64 kilobytes(qint64 bytes)
{
    return qint64(std::llround(double(bytes) / 1024.0));
}

// As QString::number, padded on the left with '0' to `width`.
void appendInteger(QString& out, qint64 value, int width = 0)
{
    char buffer[24];
    int n = 0;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the lowest qint64, whose positive value does
    // not fit the signed type.
    quint64 v = negative ? 0 - quint64(value) : quint64(value);
    do {
        buffer[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    // The zeros go before the sign: -5 at width 3 gives "0-5".
    for (int pad = width - n - (negative ? 1 : 0); pad > 0; --pad)
        out += QLatin1Char('0');
    if (negative)
        out += QLatin1Char('-');
    while (n > 0)
        out += QLatin1Char(buffer[--n]);
}

} // namespace

void GaugeNumbers::readLocale()
{
    const QLocale locale;
    m_asciiDigits = true;
    for (int d = 0; d < 10; ++d) {
        m_digits[size_t(d)] = locale.toString(qlonglong(d));
        m_asciiDigits = m_asciiDigits && m_digits[size_t(d)] == QString(QLatin1Char(char('0' + d)));
    }
    const QString half = locale.toString(0.5, 'f', 1);
    // What lies between the digit 0 and the digit 5 is the decimal point, whatever its length.
    m_point = half.mid(m_digits[0].size(), half.size() - m_digits[0].size() - m_digits[5].size());

    // The grouping, read from a number long enough to show every kind of group.
    const auto runsOf = [this](const QString& text, QString* separator) {
        // Counts the digits in each unbroken run; "1,234" gives 1 and 4 - 1 = 3. The separator is
        // collected only between the first two runs, so it is taken once even when it has several
        // characters.
        std::vector<int> runs(1, 0);
        for (qsizetype i = 0; i < text.size();) {
            bool digit = false;
            for (const QString& d : m_digits) {
                if (!d.isEmpty() && QStringView(text).mid(i).startsWith(d)) {
                    ++runs.back();
                    i += d.size();
                    digit = true;
                    break;
                }
            }
            if (digit)
                continue;
            if (runs.back() != 0)
                runs.push_back(0);
            if (separator && runs.size() == 2)
                *separator += text[i];
            ++i;
        }
        if (runs.back() == 0)
            runs.pop_back();
        return runs;
    };
    m_group.clear();
    const std::vector<int> runs = runsOf(locale.toString(1234567890123.0, 'f', 0), &m_group);
    if (runs.size() < 2) {
        m_group.clear();
        return;
    }
    // The last run is the lowest group and the one before it the repeating size. A locale that
    // writes 12,34,56,78,90,123 gives 3 and 2.
    m_first = runs.back();
    m_higher = runs.size() >= 3 ? runs[runs.size() - 2] : m_first;
    m_least = 1;
    for (int extra = 1; extra < 10; ++extra) {
        // Tries 1000, then 10000 and so on (for a first group of 3) until a separator appears. A
        // locale that writes 1000 plain but groups 10000 ends with m_least = 2.
        if (runsOf(locale.toString(std::pow(10.0, m_first + extra - 1), 'f', 0), nullptr).size()
            > 1) {
            m_least = extra;
            break;
        }
    }
}

void GaugeNumbers::appendGrouped(QString& out, quint64 whole) const
{
    char buffer[24];
    int n = 0;
    do {
        buffer[n++] = char(whole % 10);
        whole /= 10;
    } while (whole != 0);
    const bool grouped = !m_group.isEmpty();
    for (int i = n - 1; i >= 0; --i) {
        if (m_asciiDigits)
            out += QLatin1Char(char('0' + buffer[i]));
        else
            out += m_digits[size_t(buffer[i])];
        // i digits follow this one: a boundary after m_first, then every
        // m_higher, each only with at least m_least digits before it.
        if (grouped && i > 0 && n - i >= m_least
            && (i == m_first || (i > m_first && (i - m_first) % m_higher == 0)))
            out += m_group;
    }
}

void GaugeNumbers::appendDecimal(QString& out, double value, int places) const
{
    static constexpr quint64 kScale[] = { 1, 10, 100, 1000 };
    const quint64 scale = kScale[places];
    const double scaled = std::round(value * double(scale));
    // Written as a negated test so that NaN, which fails every comparison, also takes this way out
    // and never reaches the integer conversion.
    if (!(std::fabs(scaled) < 9.0e15)) { // beyond exact integers: the locale's own way
        out += QLocale().toString(scaled / double(scale), 'f', places);
        return;
    }
    // Tested after rounding, so -0.001 at two places is written as zero without a sign.
    if (scaled < 0)
        out += QLocale().negativeSign();
    const quint64 n = quint64(std::fabs(scaled));
    appendGrouped(out, n / scale);
    if (places == 0)
        return;
    out += m_point;
    quint64 fraction = n % scale;
    // Going down by units keeps leading zeros: 0.05 at two places leaves fraction 5, written as 0
    // and then 5.
    for (quint64 unit = scale / 10; unit > 0; unit /= 10) {
        const int d = int(fraction / unit);
        fraction %= unit;
        if (m_asciiDigits)
            out += QLatin1Char(char('0' + d));
        else
            out += m_digits[size_t(d)];
    }
}

void TransferGauge::clear()
{
    // Zero bytes marks an entry as unused. m_rate is left alone, so lastRate() still answers after
    // a finished transfer has cleared the ring.
    m_ring.fill({});
    m_next = 0;
}

const QString& TransferGauge::sizeText(qint64 size)
{
    if (size != m_sizeOf) {
        m_sizeOf = size;
        m_sizeText.resize(0);
        appendInteger(m_sizeText, kilobytes(size));
    }
    return m_sizeText;
}

std::optional<TransferGauge::Texts> TransferGauge::update(
    qint64 bytes, qint64 done, qint64 size, qint64 blockSize, float now)
{
    m_rate = 0;
    if (bytes != 0) {
        const int previous = m_next == 0 ? kRing - 1 : m_next - 1;
        int current = m_next;
        Entry& last = m_ring[size_t(previous)];
        // Calls within one slot add to one entry: at loopback speed the ring
        // then spans the last second or so, not the last few milliseconds.
        if (last.bytes != 0 && now >= last.start && now - last.start < kSlotSeconds) {
            last.bytes += bytes;
            last.time = now;
            current = previous;
        } else {
            m_ring[size_t(m_next)] = { now, now, bytes };
            m_next = (m_next + 1) % kRing;
        }
        int oldest = (current + 1) % kRing;
        // In a full ring the entry after the current one is the oldest. If it is unused the ring
        // has not wrapped yet, and filling began at index 0.
        if (m_ring[size_t(oldest)].bytes == 0)
            oldest = 0;
        if (oldest != current) {
            qint64 sum = 0;
            // The oldest entry only supplies the starting time, so its bytes are left out. Three
            // entries of 1024 bytes at 10.0, 10.5 and 11.0 seconds give 2048 bytes over 1 second.
            for (int i = (oldest + 1) % kRing;; i = (i + 1) % kRing) {
                sum += m_ring[size_t(i)].bytes;
                if (i == current)
                    break;
            }
            // Each entry's bytes moved up to its time, after the one before it.
            const double span
                = double(m_ring[size_t(current)].time) - double(m_ring[size_t(oldest)].time);
            // Without a positive span, as across midnight, the rate stays 0, which below means
            // unknown.
            if (span > 0)
                m_rate = std::round(double(sum) / span * 100.0) / 100.0;
        }
    } else {
        clear();
    }

    // Built in place: resize(0) keeps each text's buffer for the next call.
    Texts& t = m_texts;
    t.sStats.resize(0);
    t.sProgress.resize(0);
    t.sIncrement.resize(0);
    // Tested first, so an empty transfer with both values 0 is reported as done.
    if (done == size) {
        t.sStats += sizeText(size);
        t.sStats += QLatin1String("kB t-0 Done.");
        t.sProgress += QLatin1Char('1');
        t.sIncrement += QLatin1Char('0');
        clear();
        return t;
    }
    // With bytes done but a size of 0 there is no fraction to show, and the divisions by size
    // below are never reached.
    if (done != 0 && size == 0) {
        clear();
        return std::nullopt;
    }
    // Also keeps a zero rate away from the division that gives the remaining time.
    if (done != 0 && m_rate == 0) {
        t.sStats += sizeText(size);
        t.sStats += QLatin1String("kB t-? ");
        m_numbers.appendDecimal(t.sStats, 0.0, 1);
        t.sStats += QLatin1String("kb/s");
        t.sProgress += QLatin1Char('0');
        t.sIncrement += QLatin1Char('0');
        return t;
    }
    if (done != 0) {
        // For 524288 of 1048576 bytes at 2048 bytes per second, 256 seconds remain, written
        // "04:16". Progress is then 0.50, and a block of 65536 makes an increment of 0.06. Minutes
        // are not split into hours: 7200 seconds gives "120:00".
        const qint64 remaining = qint64(std::llround(double(size - done) / m_rate));
        appendInteger(t.sStats, kilobytes(done));
        t.sStats += QLatin1Char('/');
        t.sStats += sizeText(size);
        t.sStats += QLatin1String("kB t-");
        appendInteger(t.sStats, remaining / 60, 2);
        t.sStats += QLatin1Char(':');
        appendInteger(t.sStats, remaining % 60, 2);
        t.sStats += QLatin1Char(' ');
        m_numbers.appendDecimal(t.sStats, m_rate / 1024.0, 1);
        t.sStats += QLatin1String("kb/s");
        m_numbers.appendDecimal(t.sProgress, double(done) / double(size), 2);
        m_numbers.appendDecimal(t.sIncrement, double(blockSize) / double(size), 2);
        return t;
    }
    t.sStats += sizeText(size);
    t.sStats += QLatin1String("kB t-? New.");
    t.sProgress += QLatin1Char('0');
    t.sIncrement += QLatin1Char('0');
    return t;
}
