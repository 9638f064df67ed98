#include "commands/OptionNumbers.h"

#include "platform/helpers/LeadingNumber.h"
#include "platform/helpers/mFunctionsEx.h"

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
        for (; i < n && isDigit(text[i]); ++i) {
            digits = true;
            exponent = qMin(exponent * 10 + (text[i].unicode() - '0'), 9999);
        }
        if (digits)
            value *= std::pow(10.0, negative ? -exponent : exponent);
    }
    return value;
}

std::optional<double> ReadNumberText(const QString& text)
{
    bool ok = false;
    const double v = NumberFromText(text, &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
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
