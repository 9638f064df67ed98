/*
 * Reads a number from the front of a text that may go on with other characters. LeadingNumber does
 * the scanning and reports how many characters it took; LeadingInt rounds and clamps its result,
 * LeadingInt64 rereads just those characters in integers, and ValueOfText looks for an exponent
 * right after them. A text without digits is no failure: its value is 0.
 */
#include "platform/helpers/LeadingNumber.h"

#include <cmath>
#include <limits>

double LeadingNumber(const QString& text, qsizetype* consumed)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto isBlank = [&](qsizetype k) {
        return k < n && (text[k] == QLatin1Char(' ') || text[k] == QLatin1Char('\t'));
    };
    while (isBlank(i))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    double value = 0;
    double scale = 0; // 0 before the decimal point, then 0.1, 0.01 ...
    bool seenPoint = false;
    bool seenDigit = false;
    // Moves only past a digit, so a trailing point or blank is not consumed: "12 34. x" gives 1234
    // and a count of 5.
    qsizetype end = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            const int d = c.unicode() - '0';
            if (seenPoint) {
                value += d * scale;
                scale /= 10;
            } else {
                value = value * 10 + d;
            }
            seenDigit = true;
            ++i;
            end = i;
        } else if (c == QLatin1Char('.') && !seenPoint) {
            seenPoint = true;
            scale = 0.1;
            ++i;
        } else if (isBlank(i) && seenDigit) {
            ++i; // blanks between digits
        } else {
            break;
        }
    }
    if (consumed)
        *consumed = seenDigit ? end : 0;
    if (!seenDigit)
        return 0;
    return negative ? -value : value;
}

qint32 LeadingInt(const QString& text)
{
    // nearbyint rounds half to even in the default rounding mode: 2.5 gives 2, 3.5 gives 4. The
    // clamping comes before the cast, since converting an out-of-range double to qint32 is
    // undefined.
    const double v = std::nearbyint(LeadingNumber(text));
    if (v >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (v <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(v);
}

bool LeadingInt64(const QString& text, qint64* value)
{
    *value = 0;
    qsizetype consumed = 0;
    LeadingNumber(text, &consumed);
    if (consumed == 0)
        return true;
    // The characters the rule took: blanks, a sign, digits, blanks between
    // them and at most one point.
    bool negative = false;
    bool seenPoint = false;
    quint64 magnitude = 0;
    constexpr quint64 kLimit = quint64(std::numeric_limits<qint64>::max());
    for (qsizetype i = 0; i < consumed; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('-')) {
            negative = true;
        } else if (c == QLatin1Char('.')) {
            seenPoint = true;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && !seenPoint) {
            const quint64 d = quint64(c.unicode() - '0');
            // Keeps magnitude * 10 + d within 2^63 without overflowing. That is one more than the
            // largest qint64, because a negative number may reach it; the sign is settled after
            // the loop.
            if (magnitude > (kLimit + 1 - d) / 10)
                return false;
            magnitude = magnitude * 10 + d;
        }
    }
    // 2^63 itself fits only with a minus sign; 0 - magnitude then wraps to the smallest qint64.
    if (magnitude > kLimit + (negative ? 1 : 0))
        return false;
    *value = negative ? qint64(0 - magnitude) : qint64(magnitude);
    return true;
}

double ValueOfText(const QString& text)
{
    qsizetype consumed = 0;
    double value = LeadingNumber(text, &consumed);
    if (consumed == 0)
        return 0;
    // The leading number, scaled by an exponent that has at least one digit.
    qsizetype i = consumed;
    const qsizetype n = text.size();
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        bool negative = false;
        if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
            negative = text[i++] == QLatin1Char('-');
        int exponent = 0;
        bool digits = false;
        for (; i < n && (text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')); ++i) {
            digits = true;
            // The cap keeps a long run of digits from overflowing the int.
            exponent = qMin(exponent * 10 + (text[i].unicode() - '0'), 9999);
        }
        // "1e" has no exponent digit and stays 1; "25e-1" is 25 times 10 to the -1, so 2.5.
        if (digits)
            value *= std::pow(10.0, negative ? -exponent : exponent);
    }
    return value;
}
