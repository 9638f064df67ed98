/*
 * Keeps the pie chart's appearance in globals and turns stored texts into usable values.
 * LoadPieAppearance parses each setting into its global; CurrentPieLook later copies the globals
 * into a PieLook and limits them again, because other code can write to them directly in between.
 * The parsers and CurrentPieLook share the clamp helpers for all but the colours.
 */
#include "panel/PieAppearance.h"

#include <algorithm>
#include <cmath>

#include "platform/helpers/mFunctionsEx.h"
#include "platform/registry/SettingsStore.h"

std::array<qint64, 12> gPieColours = kPieDefaultColours;
qint32 gPieGradients = kPieDefaultGradients;
float gPieDecline = kPieDefaultDecline;
qint32 gPieLineStyle = kPieDefaultLineStyle;

namespace {

constexpr float kMaxDecline = 256.0f;

qint32 clampGradients(double v)
{
    // Rounding comes first, so 0.4 becomes 0 and is then lifted to 1; 500 is held to 200.
    return qint32(std::clamp(std::round(v), 1.0, double(kPieMaxGradients)));
}

float clampDecline(double v)
{
    return float(std::clamp(v, 0.0, double(kMaxDecline)));
}

qint32 clampLineStyle(double v)
{
    const double r = std::round(v);
    // An unknown style is not moved to the nearest one: 5.4 rounds to 5, but 7 gives the default.
    return r >= 0 && r <= 5 ? qint32(r) : kPieDefaultLineStyle;
}

quint32 clampColour(qint64 v, int n)
{
    if (v < 0 || v > 0xFFFFFF)
        v = kPieDefaultColours[size_t(n)];
    return quint32(v);
}

} // namespace

qint32 PieGradientsFromText(const QString& text)
{
    bool ok = false;
    const double v = NumberFromText(text, &ok);
    return ok ? clampGradients(v) : kPieDefaultGradients;
}

float PieDeclineFromText(const QString& text)
{
    bool ok = false;
    const double v = NumberFromText(text, &ok);
    return ok ? clampDecline(v) : kPieDefaultDecline;
}

qint32 PieLineStyleFromText(const QString& text)
{
    bool ok = false;
    const double v = NumberFromText(text, &ok);
    return ok ? clampLineStyle(v) : kPieDefaultLineStyle;
}

qint64 PieColourFromText(const QString& text, int n)
{
    // The slot is checked before it indexes the default table.
    if (n < 1 || n > 11)
        return 0;
    bool ok = false;
    const double v = NumberFromText(text, &ok);
    // Colours are not rounded, as a fraction has no meaning in packed channels: 12.5 gives the
    // default. The range test also keeps the cast below exact.
    if (!ok || v != std::floor(v) || v < 0 || v > 0xFFFFFF)
        return kPieDefaultColours[size_t(n)];
    return qint64(v);
}

PieLook CurrentPieLook()
{
    PieLook look;
    for (int n = 1; n <= 11; ++n)
        look.colours[size_t(n)] = clampColour(gPieColours[size_t(n)], n);
    look.gradients = clampGradients(gPieGradients);
    // std::clamp lets NaN through, so finiteness is tested first.
    look.decline = std::isfinite(gPieDecline) ? clampDecline(gPieDecline) : kPieDefaultDecline;
    look.lineStyle = clampLineStyle(gPieLineStyle);
    return look;
}

void LoadPieAppearance()
{
    gPieDecline = PieDeclineFromText(ReadSettingText(kPieDeclineValueName, QStringLiteral("0.12")));
    gPieGradients = PieGradientsFromText(
        ReadSettingText(kPieGradientsValueName, QString::number(kPieDefaultGradients)));
    gPieLineStyle = PieLineStyleFromText(
        ReadSettingText(kPieLineStyleValueName, QString::number(kPieDefaultLineStyle)));
    for (int n = 1; n <= 11; ++n) {
        // The default goes in as text, so a missing value takes the same path through the parser
        // as a stored one.
        const QString fallback = QString::number(kPieDefaultColours[size_t(n)]);
        gPieColours[size_t(n)]
            = PieColourFromText(ReadSettingText(PieColourValueName(n), fallback), n);
    }
}
