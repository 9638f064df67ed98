/*
 * Converts between numbers and the text the settings hold, for a text box limit and a small-slice
 * share. The two FromAnswer functions turn what the user typed into text to store, or give nullopt
 * to refuse it. SingleText writes the share as well as the default answer made from it.
 */
#include "commands/OptionNumbers.h"

#include "platform/helpers/LeadingNumber.h"
#include "platform/helpers/mFunctionsEx.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace {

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

std::optional<double> ReadNumberText(const QString& text)
{
    bool ok = false;
    const double v = NumberFromText(text, &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

QString SingleText(double value)
{
    // Going through float drops digits that single precision cannot hold; seven digits then give
    // 0.05 back as "0.05".
    return plainC().toString(double(float(value)), 'g', 7);
}

std::optional<QString> TextBoxLimitFromAnswer(const QString& answer)
{
    if (answer.isEmpty())
        return std::nullopt;
    const double n = std::nearbyint(ValueOfText(answer));
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(n >= double(std::numeric_limits<qint32>::min())
            && n <= double(std::numeric_limits<qint32>::max())))
        return std::nullopt;
    // An answer of 31999 gives "32000", while 640000 stays as it is.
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
    // The upper limit keeps the conversion to float below in range.
    if (!v || *v < 0 || *v > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    if (*v == 0)
        return QStringLiteral("0");
    return SingleText(float(*v) / 100.0f);
}
