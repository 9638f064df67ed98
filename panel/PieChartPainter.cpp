/*
 * Paints a chart whose geometry is already worked out in twips, scaling it to device pixels
 * through one small helper. What is painted later covers what came before: background, folder text
 * and bare disc, then slice by slice the gradient rings followed by boundary and leader, and the
 * labels last. Labels are measured here, placed by LayOutPieLabels and matched back to their
 * slices by index alone.
 */
#include "panel/PieChartPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "panel/PieAppearance.h"
#include "panel/PieChart.h"
#include "panel/PieLabelLayout.h"

namespace {

constexpr double kTwoPi = 2 * double(PieChart::kPi);
constexpr double kEndGap = 0.005;

// The lowest byte is red and the third is blue, the reverse of Qt's own packed order, so the value
// can't go straight into QColor: 0x0000FF gives pure red.
QColor colourOf(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

Qt::PenStyle penStyle(int lineStyle)
{
    switch (lineStyle) {
    case 1:
        return Qt::DashLine;
    case 2:
        return Qt::DotLine;
    case 3:
        return Qt::DashDotLine;
    case 4:
        return Qt::DashDotDotLine;
    case 5:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

// Qt's angles: sixteenths of a degree, counter-clockwise.
int sixteenths(double radians)
{
    return int(std::lround(radians * 180.0 / M_PI * 16.0));
}

class Canvas {
public:
    Canvas(QPainter& p, const PieChart& chart)
        : m_p(p)
        , m_t(chart.pixelTwips)
        , m_cx(chart.sngPieCenterX)
        , m_cy(chart.sngPieCenterY)
    {
    }
    QPointF px(const QPointF& twips) const { return twips / m_t; }
    QRectF circle(double r) const
    {
        // The square around the circle, as drawPie and drawEllipse take it: centre 3000, radius
        // 1500 and 15 twips a pixel give a left edge of 100 and a width of 200.
        return QRectF((m_cx - r) / m_t, (m_cy - r) / m_t, 2 * r / m_t, 2 * r / m_t);
    }
    void wedge(double r, double from, double to, const QColor& fill, Qt::PenStyle outline)
    {
        if (to <= from)
            return;
        m_p.setBrush(fill);
        m_p.setPen(outline == Qt::NoPen ? QPen(Qt::NoPen) : QPen(fill, 0, outline));
        // At least one sixteenth of a degree, since a very thin slice would round to a span of 0
        // and vanish.
        m_p.drawPie(circle(r), sixteenths(from), std::max(1, sixteenths(to - from)));
    }
    void disc(double r, const QColor& fill, Qt::PenStyle outline)
    {
        m_p.setBrush(fill);
        m_p.setPen(outline == Qt::NoPen ? QPen(Qt::NoPen) : QPen(fill, 0, outline));
        m_p.drawEllipse(circle(r));
    }
    double pixel() const { return m_t; }

private:
    QPainter& m_p;
    double m_t;
    double m_cx;
    double m_cy;
};

void paintGradient(Canvas& c, const PieChart& chart, const PieSlice& s, const PieLook& look)
{
    const quint32 bgr = look.colours[size_t(std::clamp(s.colour, 1, 11))];
    int red = int(bgr & 0xFF);
    int green = int((bgr >> 8) & 0xFF);
    int blue = int((bgr >> 16) & 0xFF);
    const Qt::PenStyle style = penStyle(look.lineStyle);
    const double radius = chart.sngPieRadius;
    const double step = radius / std::max(1, look.gradients);
    // The slice at the start angle fills the whole disc at each ring. Later slices paint over it,
    // so a sliver left open by their rounded angles shows this colour; that slice must therefore
    // be painted first.
    const bool first = s.start == PieChart::kStartAngle;
    // Rings from the rim inwards, each a little lighter; at most
    // kPieMaxGradients of them, however the radius and step came out.
    double r = radius - c.pixel();
    for (int k = 0; r > 0 && k <= kPieMaxGradients; ++k) {
        const QColor fill(red, green, blue);
        if (first)
            c.disc(r, fill, style);
        // A slice starting within the last 0.01 radian of the turn also gets a wedge reaching the
        // full turn: for a start of 6.275, 6.278 - 6.275 = 0.003 is below kEndGap.
        if ((kTwoPi - kEndGap) - s.start < kEndGap)
            c.wedge(r, kTwoPi - kEndGap, kTwoPi, fill, style);
        c.wedge(r, s.start, s.paintEnd, fill, style);
        r -= step;
        // The growth itself rises from ring to ring, with ties rounded to even: a decline of 0.5
        // adds 1, 1, 2, 3. The extra 1 keeps the rings lightening even with a decline of 0.
        const int grow = int(std::nearbyint(double(k) * double(look.decline))) + 1;
        red = std::min(255, red + grow);
        green = std::min(255, green + grow);
        blue = std::min(255, blue + grow);
    }
}

} // namespace

void PaintPieChart(QPainter& p, const PieChart& chart, const PieLook& look)
{
    const auto colour = [&](int n) { return colourOf(look.colours[size_t(n)]); };
    const Qt::PenStyle style = penStyle(look.lineStyle);
    Canvas c(p, chart);
    const double t = chart.pixelTwips;

    p.save();
    p.fillRect(QRectF(0, 0, chart.widthTwips / t, chart.heightTwips / t), colour(1));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(7);
    p.setFont(font);
    p.setPen(colour(11));
    const QFontMetricsF metrics(font, p.device());
    const QSizeF canvas(chart.widthTwips / t, chart.heightTwips / t);
    // The folder line, cut at the canvas's edge.
    const QPointF folderAt = c.px(QPointF(50, 100));
    p.drawText(folderAt + QPointF(0, metrics.ascent()),
        metrics.elidedText(chart.folderText, Qt::ElideRight, canvas.width() - folderAt.x()));

    c.disc(chart.sngPieRadius, colour(9), Qt::SolidLine);
    for (const PieSlice& s : chart.slices) {
        if (s.painted)
            paintGradient(c, chart, s, look);
        // Comes after the slice's own rings, which would cover the boundary; a slice that isn't
        // painted still gets both lines.
        if (style != Qt::NoPen) {
            p.setPen(QPen(colour(9), 0, style));
            const double a = s.start;
            const QPointF centre(chart.sngPieCenterX, chart.sngPieCenterY);
            const QPointF rim(chart.sngPieCenterX + chart.sngPieRadius * std::cos(a),
                chart.sngPieCenterY - chart.sngPieRadius * std::sin(a));
            p.drawLine(c.px(centre), c.px(rim));
            p.setPen(QPen(colour(10), 0, style));
            p.drawLine(c.px(s.rim), c.px(s.leaderEnd));
        }
    }

    // The labels last, where none covers another.
    QList<PieLabelWanted> wanted;
    for (const PieSlice& s : chart.slices) {
        // Left of the circle the chart's place guesses the text's width; the
        // label ends at its leader instead.
        const bool left = s.leaderEnd.x() < chart.sngPieCenterX;
        const QPointF at = c.px(s.labelAt);
        // One entry per slice, none skipped, because the drawing loop reads wanted, places and
        // chart.slices by the same index. The slice's angle serves as its share.
        wanted.append({ left ? QPointF(c.px(s.leaderEnd).x(), at.y()) : at, left,
            metrics.horizontalAdvance(s.label), double(s.end) - double(s.start) });
    }
    PieLabelRoom room;
    room.canvas = canvas;
    room.lineHeight = metrics.height();
    room.top = folderAt.y() + metrics.height();
    const QList<QRectF> places = LayOutPieLabels(wanted, room);
    p.setPen(colour(11));
    for (qsizetype i = 0; i < places.size(); ++i) {
        const QRectF& r = places[i];
        if (r.isEmpty())
            continue;
        const Qt::Alignment across = wanted[i].left ? Qt::AlignRight : Qt::AlignLeft;
        p.drawText(r, across | Qt::AlignTop | Qt::TextSingleLine,
            metrics.elidedText(chart.slices[i].label, Qt::ElideRight, r.width()));
    }
    p.restore();
}

QImage RenderPieChart(const PieChart& chart, const PieLook& look, const QSize& pixels)
{
    // A QImage without pixels can't be painted on, hence at least 1 by 1. Its pixels start unset,
    // and PaintPieChart's background fills them only over the chart's own size.
    QImage image(pixels.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter p(&image);
    PaintPieChart(p, chart, look);
    return image;
}
