#include "panel/PieLabelLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// The labels of one side, top to bottom, moved apart; those that find no
// line stay empty.
void layOutSide(const QList<PieLabelWanted>& labels, const QList<qsizetype>& side,
    const PieLabelRoom& room, QList<QRectF>& out)
{
    const double h = room.lineHeight;
    const double bottom = room.canvas.height();
    const qsizetype lines
        = h > 0 && bottom > room.top ? qsizetype(std::floor((bottom - room.top) / h)) : 0;
    QList<qsizetype> kept = side;
    if (kept.size() > lines) {
        std::stable_sort(kept.begin(), kept.end(),
            [&](qsizetype a, qsizetype b) { return labels[a].share > labels[b].share; });
        kept.resize(lines);
    }
    const auto wantedTop = [&](qsizetype i) { return labels[i].at.y(); };
    std::stable_sort(kept.begin(), kept.end(),
        [&](qsizetype a, qsizetype b) { return wantedTop(a) < wantedTop(b); });

    // Down from the top, each below the one before; then up from the bottom,
    // each above the one after. The lines are enough, so the first stays
    // below the top.
    QList<double> tops(kept.size());
    double next = room.top;
    for (qsizetype k = 0; k < kept.size(); ++k) {
        tops[k] = std::max(wantedTop(kept[k]), next);
        next = tops[k] + h;
    }
    double limit = bottom;
    for (qsizetype k = kept.size() - 1; k >= 0; --k) {
        tops[k] = std::min(tops[k], limit - h);
        limit = tops[k];
    }
    for (qsizetype k = 0; k < kept.size(); ++k) {
        QRectF& r = out[kept[k]];
        r = QRectF(r.left(), tops[k], r.width(), h);
    }
}

} // namespace

QList<QRectF> LayOutPieLabels(const QList<PieLabelWanted>& labels, const PieLabelRoom& room)
{
    QList<QRectF> out(labels.size());
    QList<qsizetype> sides[2];
    const double w = room.canvas.width();
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const PieLabelWanted& l = labels[i];
        // Across: cut at the canvas's edge.
        double from = 0;
        double to = 0;
        if (l.left) {
            to = std::min(l.at.x(), w);
            from = std::max(0.0, to - l.width);
        } else {
            from = std::max(0.0, l.at.x());
            to = std::min(w, from + l.width);
        }
        if (to - from < 1 || l.width <= 0)
            continue;
        out[i] = QRectF(from, 0, to - from, 0);
        sides[l.left ? 0 : 1] << i;
    }
    for (const QList<qsizetype>& side : sides)
        layOutSide(labels, side, room, out);
    // A label that found no line has no height.
    for (QRectF& r : out) {
        if (r.height() <= 0)
            r = QRectF();
    }
    return out;
}
