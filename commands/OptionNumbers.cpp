#include "commands/OptionNumbers.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The C locale without group separators: "1,000" is no number.
const QLocale& plainC()
{
    static const QLocale c = [] {
        QLocale l = QLocale::c();
        l.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
        return l;
    }();
    return c;
}

} // namespace

double ValueOfText(const QString& text)
{
    // Collect the characters of the number and let the C locale convert them.
    QString number;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        number += text[i++];
    bool digits = false;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (isDigit(c)) {
            number += c;
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            number += c;
            point = true;
        } else if (c == QLatin1Char(' ') && digits) {
            continue; // blanks between digits
        } else {
            break;
        }
    }
    if (!digits)
        return 0;
    // An exponent counts only with at least one digit after it.
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        QString exponent = QStringLiteral("e");
        if (j < n && (text[j] == QLatin1Char('-') || text[j] == QLatin1Char('+')))
            exponent += text[j++];
        const qsizetype first = j;
        while (j < n && isDigit(text[j]))
            exponent += text[j++];
        if (j > first)
            number += exponent;
    }
    bool ok = false;
    const double v = plainC().toDouble(number, &ok);
    return ok && std::isfinite(v) ? v
                                  : (number.startsWith(QLatin1Char('-')) ? -HUGE_VAL : HUGE_VAL);
}

std::optional<double> ReadNumberText(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // One decimal comma reads as a point; a comma beside a point is not a number.
    if (t.count(QLatin1Char(',')) == 1 && !t.contains(QLatin1Char('.')))
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = plainC().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString SingleText(double value)
{
    return plainC().toString(double(float(value)), 'g', 7);
}

std::optional<QString> TextBoxLimitFromAnswer(const QString& answer)
{
    if (answer.isEmpty())
        return std::nullopt;
    const double n = std::nearbyint(ValueOfText(answer));
    if (!(n >= double(std::numeric_limits<qint32>::min())
            && n <= double(std::numeric_limits<qint32>::max())))
        return std::nullopt;
    return n >= 32000 ? QString::number(qint32(n)) : QStringLiteral("32000");
}

QString SmallPercentDefaultAnswer(const QString& tag)
{
    const double share = ReadNumberText(tag).value_or(0);
    return SingleText(float(share) * 100.0f) + QLatin1Char('%');
}

std::optional<QString> SmallPercentFromAnswer(const QString& answer)
{
    QString text = answer;
    if (text.endsWith(QLatin1Char('%')))
        text.chop(1);
    const std::optional<double> v = ReadNumberText(text);
    if (!v || *v < 0 || *v > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    if (*v == 0)
        return QStringLiteral("0");
    return SingleText(float(*v) / 100.0f);
}
