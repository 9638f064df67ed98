#pragma once
// How the pie chart looks: its eleven colours, the gradient rings of each
// slice, how much lighter each ring gets and the style of its outlines. The
// Pie Chart command loads them from the settings each time a chart is
// switched on; the colours dialog may change them; the chart reads them.

#include <QString>
#include <array>

// Colours as stored numbers 0x00BBGGRR, elements 1 to 11 (0 unused):
// 1 background, 2 drive roots, 3 folders, 4 read-only, hidden or system
// folders and special items, 5 files, 6 slack, 7 free space, 8 the small
// slice, 9 the disc and boundaries, 10 leader lines, 11 texts.
extern std::array<qint64, 12> gPieColours;
extern qint32 gPieGradients; // rings per slice
extern float gPieDecline; // brightening per ring
extern qint32 gPieLineStyle; // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none

inline constexpr std::array<qint64, 12> kPieDefaultColours
    = { 0, 4352, 10309455, 8388608, 15073280, 7171382, 196, 65535, 6598949, 0, 4605510, 16777215 };
inline constexpr qint32 kPieDefaultGradients = 40;
inline constexpr float kPieDefaultDecline = 0.12f;
inline constexpr qint32 kPieDefaultLineStyle = 0;
// More rings than this cannot be told apart, and each costs a paint.
inline constexpr qint32 kPieMaxGradients = 200;

// The appearance as a build uses it: every value within its range, whatever
// the globals or the stored texts held.
struct PieLook {
    std::array<quint32, 12> colours {}; // 0x00BBGGRR
    qint32 gradients = kPieDefaultGradients; // 1 .. kPieMaxGradients
    float decline = kPieDefaultDecline; // 0 or more, finite
    qint32 lineStyle = kPieDefaultLineStyle; // 0 .. 5
};
PieLook CurrentPieLook();

// Stored texts read with "." or ",": a value that is no number gives the
// default; gradients are held to 1 .. kPieMaxGradients, the decline to 0 or
// more (and below 256, where every ring is white anyway), the line style to 0 .. 5.
qint32 PieGradientsFromText(const QString& text);
float PieDeclineFromText(const QString& text);
qint32 PieLineStyleFromText(const QString& text);
// A colour text: a whole number 0 .. 0xFFFFFF, else the default of slot n.
qint64 PieColourFromText(const QString& text, int n);

// The appearance's values, texts under the program's settings; the colours
// are "PieColours1" to "PieColours11".
inline const QString kPieDeclineValueName = QStringLiteral("PieDecline");
inline const QString kPieGradientsValueName = QStringLiteral("PieGradients");
inline const QString kPieLineStyleValueName = QStringLiteral("PieLineStyle");
inline QString PieColourValueName(int n)
{
    return QStringLiteral("PieColours%1").arg(n);
}

// Reads the stored appearance into the globals.
void LoadPieAppearance();
