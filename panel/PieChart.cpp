/*
 * Computes the geometry of a panel's pie chart and answers which slice a point lies in. setCanvas
 * must come first, since InitPieCanvas derives the circle from its sizes. BuildPieChart then walks
 * the listing and hands each large enough item to DrawPieSlice, which continues at sngPieAngle,
 * takes its text from sPieLabel and appends to the slices and the hit table. Hit turns a point
 * into an angle and searches that table.
 */
#include "panel/PieChart.h"

#include <algorithm>
#include <cmath>

#include "platform/helpers/LeadingNumber.h"
#include "platform/helpers/mFunctionsEx.h"
#include "platform/shell/ShellFormat.h"

namespace {

constexpr float kTwoPi = 2 * PieChart::kPi;
// The circle's last sliver; a slice never ends past it.
constexpr float kEndGap = 0.005f;
constexpr float kLastAngle = 6.2781854f; // 2 pi - 0.005
constexpr float kFullTurn = 6.2831855f;

// Characters of a label and the label's offsets from the leader's end.
constexpr double kCharTwips = 71;
constexpr double kLabelRaise = 70;
constexpr double kLabelRight = 20;

// Format's rounding: halves away from zero.
qint64 roundAway(double v)
{
    return qint64(std::round(v));
}

// "#,###,##0.0" (grouped) or "#0.0".
QString oneDecimal(double v, bool grouped)
{
    // Rounding to whole tenths before splitting carries into the integer part: 9.96 becomes 100
    // tenths and prints as "10.0". A value that rounds to 0 gets no minus sign.
    const qint64 tenths = roundAway(v * 10);
    const qint64 whole = std::llabs(tenths) / 10;
    const QString sign = tenths < 0 ? QStringLiteral("-") : QString();
    const QString digits = grouped ? ShellFormat::GroupDigits(whole) : QString::number(whole);
    return sign + digits + u'.' + QString::number(std::llabs(tenths) % 10);
}

// Colour of an item's slice, by the first rule that applies.
int itemColour(const QString& type, const QString& path, const PieSources& sources)
{
    // A folder is settled here, so the drive root test below does not see it.
    if (type == QLatin1String("File Folder"))
        return sources.isRestricted && sources.isRestricted(path) ? 4 : 3;
    if (type == QLatin1String("My Documents") || type == QLatin1String("Recycle Bin"))
        return 4;
    if (sources.isDriveRoot && sources.isDriveRoot(path))
        return 2;
    if (path.endsWith(QLatin1String(" Folder")) || path.endsWith(u'/'))
        return 4;
    return 5;
}

// A drive's size text read as a number with every "," and "." dropped
// ("465.7 GB" gives 4657): above 0 when the drive holds a medium.
double sizeTextValue(const QString& text)
{
    QString t = text;
    t.remove(u',');
    t.remove(u'.');
    return LeadingNumber(t);
}

} // namespace

double PieThreshold(const QString& text)
{
    bool ok = false;
    const double v = NumberFromText(text, &ok);
    return ok ? v : 0.0;
}

QString PieSizeText(const QString& labelFormat, qint64 sizeKB, qint64 totalKB)
{
    // Format "2" changes unit at 512 KB: 511 gives "511KB" and 512 gives "0.5MB".
    const bool kb
        = labelFormat == QLatin1String("1") || (labelFormat == QLatin1String("2") && sizeKB < 512);
    if (kb)
        return ShellFormat::GroupDigits(sizeKB) + QStringLiteral("KB");
    if (labelFormat == QLatin1String("2") || labelFormat == QLatin1String("3"))
        return oneDecimal(double(sizeKB) / 1024.0, true) + QStringLiteral("MB");
    // An empty total would divide by zero below.
    if (totalKB == 0)
        return QStringLiteral("0%");
    return QString::number(roundAway(100.0 * double(sizeKB) / double(totalKB)))
        + QStringLiteral("%");
}

QString PieSmallLabel(double threshold, const QString& sizeText)
{
    return u'<' + oneDecimal(threshold * 100, false) + QStringLiteral("% [") + sizeText + u']';
}

void PieChart::setCanvas(double width, double height, double pixel)
{
    widthTwips = std::max(width, 0.0);
    heightTwips = std::max(height, 0.0);
    pixelTwips = pixel > 0 ? pixel : 15;
}

void PieChart::InitPieCanvas(const QString& folderPath)
{
    sngPieAngle = kStartAngle;
    sngPieCenterX = float(widthTwips / 2);
    sngPieCenterY = float(heightTwips / 2);
    // The diameter is four fifths of the shorter side, which leaves a margin for leaders and
    // labels: 3000 twips give a radius of 1200.
    sngPieRadius = float(std::min(widthTwips, heightTwips) / 2.5);
    folderText = folderPath;
    sPieLabel.clear();
    lLastSliceColour = 0;
    slices.clear();
    colPieKeys.clear();
    colPieAngles.clear();
}

bool PieChart::BuildPieChart(const PieListing& listing, const PieSources& sources,
    const PieOptions& options, qint64& lPieTotalKB, qint64 lSlackKB, PieDiskSpace& udtDiskSpace)
{
    InitPieCanvas(listing.folderPath);
    // The captions at 1 and 2 are read below, so a shorter list ends here with an empty chart.
    if (listing.captions.size() < 3)
        return false;
    lLastSliceColour = 0;

    const auto cell = [](const PieListItem& item, int column) {
        return column < item.cells.size() ? item.cells.at(column) : QString();
    };
    const auto diskTotal = [&](const QString& path) {
        // Besides returning the total, this overwrites the caller's drive facts, which therefore
        // keep those of the last drive asked.
        udtDiskSpace = sources.diskSpace ? sources.diskSpace(path) : PieDiskSpace {};
        return udtDiskSpace.TotalKB;
    };

    int typeColumn = 0;
    const bool computer = listing.captions.at(2) == QLatin1String("Total Size");
    if (computer) {
        typeColumn = 1;
        lPieTotalKB = 0;
        // The total must be complete before the first slice, since each angle is a share of it.
        // Drives whose size text gives no positive number are not asked.
        for (const PieListItem& item : listing.items) {
            if (sizeTextValue(cell(item, 2)) > 0)
                lPieTotalKB += diskTotal(item.path);
        }
    } else if (listing.captions.at(1) == QLatin1String("Size")) {
        typeColumn = 2;
    } else {
        return false;
    }

    const double threshold = PieThreshold(options.smallPercent);
    for (const PieListItem& item : listing.items) {
        const QString& path = item.path;
        qint64 size = 0;
        const qint64 cached = sources.folderKB ? sources.folderKB(path) : -2;
        if (computer) {
            if (cached != -2) {
                size = cached;
            } else {
                const double v = sizeTextValue(cell(item, 2));
                size = v > 0 ? diskTotal(path) : qint64(v);
            }
        } else if (!path.isEmpty()) {
            size = cached != -2 ? cached : (sources.fileKB ? sources.fileKB(path) : 0);
        }
        // Nothing can be a share of 0; the chart keeps its bare disc, yet the list counts as
        // usable.
        if (lPieTotalKB == 0)
            return true;
        // Items at or below the threshold get no slice: 0.01 of 10000 KB drops 100 KB and keeps
        // 101 KB. In a listed folder their angle stays open for the small slice.
        if (threshold * double(lPieTotalKB) >= double(size))
            continue;
        const int colour = itemColour(cell(item, typeColumn), path, sources);
        sPieLabel = item.name + QStringLiteral(" [")
            + PieSizeText(options.labelFormat, size, lPieTotalKB) + u']';
        DrawPieSlice(lPieTotalKB, path, size, colour);
    }

    if (listing.folderPath.isEmpty())
        return true;
    const qint64 total = lPieTotalKB;
    // Slack and free space come after the items, so the small slice below takes only what all of
    // them leave.
    if (sources.isDriveRoot && sources.isDriveRoot(listing.folderPath)) {
        sPieLabel
            = QStringLiteral("Slack [") + PieSizeText(options.labelFormat, lSlackKB, total) + u']';
        DrawPieSlice(total, QString(), lSlackKB, 6);
        const qint64 free = udtDiskSpace.TotalFreeKB;
        if (free >= 1) {
            sPieLabel = QStringLiteral("Free Space [")
                + PieSizeText(options.labelFormat, free, total) + u']';
            DrawPieSlice(total, QString(), free, 7);
        }
    }
    // The rest of the circle is turned back into KB: with nine tenths used and a total of 1000 KB,
    // the small slice gets 100 KB. A rest of 0.005 radians or less stays empty.
    if (sngPieAngle < kLastAngle && total >= 1) {
        const qint64 size
            = qint64(std::nearbyint((kFullTurn - sngPieAngle) / kFullTurn * double(total)));
        sPieLabel = PieSmallLabel(threshold, PieSizeText(options.labelFormat, size, total));
        DrawPieSlice(total, QStringLiteral("Small"), size, 8);
    }
    return true;
}

void PieChart::DrawPieSlice(qint64 totalKB, const QString& key, qint64 sizeKB, int colour)
{
    if (sizeKB <= 0 || totalKB <= 0)
        return;
    PieSlice s;
    s.key = key;
    s.label = sPieLabel;
    s.colour = colour;
    s.start = sngPieAngle;
    // A quarter of the total adds about 1.5708 radians. The cap just short of a full turn stops
    // sizes that add up to more than the total from running round the circle again.
    const double turn = double(kTwoPi) * double(sizeKB) / double(totalKB);
    sngPieAngle = float(std::min(double(s.start) + turn, double(kTwoPi - kStartAngle)));
    s.end = sngPieAngle;

    // A slice of the previous slice's colour lies on that slice's painting.
    s.painted = !(colour == lLastSliceColour && s.start != kStartAngle);
    // A painted slice first reaches to the end of the circle; the next painted one cuts it back to
    // its own start. With colours 3, 3 and 5, the first ends where the third begins and the second
    // is not painted.
    s.paintEnd = kTwoPi - kEndGap;
    if (s.painted) {
        // Unpainted slices may lie in between, so the search goes back to the last painted one.
        for (qsizetype i = slices.size() - 1; i >= 0; --i) {
            if (slices[i].painted) {
                slices[i].paintEnd = s.start;
                break;
            }
        }
        lLastSliceColour = colour;
    }

    const float mid = (s.start + s.end) / 2;
    const float cx = sngPieCenterX;
    const float cy = sngPieCenterY;
    const float r = sngPieRadius;
    // Angles run counter-clockwise while y grows downwards, hence the minus.
    s.rim = QPointF(cx + r * std::cos(mid), cy - r * std::sin(mid));
    const float px = float(s.rim.x()) + 0.1f * r * std::cos(mid);
    const float py = float(s.rim.y()) - 0.2f * r * std::sin(mid);
    s.leaderEnd = QPointF(px, py);
    // Left of the centre the text must end near the leader, so it starts 71 twips per character
    // further left: 10 characters move it by 710.
    const double dx = (px < cx && py != cy) ? -kCharTwips * double(sPieLabel.size()) : kLabelRight;
    s.labelAt = QPointF(px + dx, py - kLabelRaise);
    slices.append(s);

    if (key.isEmpty())
        return;
    // The angle's text is the table's key: a second slice ending at the same
    // angle stays out of it.
    for (const float a : colPieAngles) {
        if (a == sngPieAngle)
            return;
    }
    // Both lists grow together, so an index means the same slice in each. The end angles only
    // rise, which the search in Hit relies on.
    colPieKeys.append(key);
    colPieAngles.append(sngPieAngle);
}

PieHit PieChart::Hit(double x, double y) const
{
    PieHit hit;
    double dx = x - sngPieCenterX;
    double dy = sngPieCenterY - y;
    // The quadrant tests below are strict and d is a divisor, so a point on an axis or the centre
    // is moved off zero.
    if (dx == 0)
        dx = 0.00000001;
    if (dy == 0)
        dy = 0.00000001;
    const double d = std::sqrt(dx * dx + dy * dy);
    // A point exactly on the rim counts as outside.
    if (d >= sngPieRadius) {
        hit.outside = true;
        return hit;
    }
    double theta = 0;
    // asin and acos each cover half a turn, so the signs choose the formula. dx = dy = -1 gives pi
    // + 0.785 = 3.927, and dx = 1 with dy = -1 gives 2 pi - 0.785 = 5.498.
    if (dx > 0 && dy > 0)
        theta = std::asin(dy / d);
    else if (dx < 0 && dy > 0)
        theta = std::acos(dx / d);
    else if (dx < 0 && dy < 0)
        theta = kPi - std::asin(dy / d);
    else
        theta = kTwoPi - std::acos(dx / d);
    // The first end angle beyond theta names the slice: with ends at 1.57 and 3.14, an angle of 2
    // takes the second key. Past the last end the key stays empty.
    for (qsizetype i = 0; i < colPieAngles.size(); ++i) {
        if (colPieAngles.at(i) > theta) {
            hit.key = colPieKeys.at(i);
            break;
        }
    }
    return hit;
}
