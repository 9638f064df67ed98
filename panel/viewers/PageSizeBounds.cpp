/*
 * Keeps a QTextDocument within set sizes before it is laid out. First the numbers in its frame,
 * cell, paragraph and character formats are clamped; then the page's height is estimated from font
 * metrics, without running Qt's layout, and whatever lies beyond kMaxPageHeight is removed and a
 * closing line added. The estimate leans high: narrowing settings are ignored and text in cells
 * counts one character a line. Clamping has to come first, because the estimate adds up the
 * clamped values. A limit below 0 means "measure only" throughout, and a cutAt of -1 means that
 * nothing has to go.
 */
#include "panel/viewers/PageSizeBounds.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <array>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "panel/viewers/HtmlBounds.h"

namespace {

constexpr qreal kMaxPercent = 100;
constexpr qreal kMaxLineHeightPercent = 1000;
constexpr qreal kMaxSpacingPercent = 1000;
constexpr int kMaxIndent = 64;

// A size from the page; Qt reads "nan" and "inf" as numbers too.
qreal boundedSize(qreal v, qreal most = kMaxElementSide)
{
    // NaN has to be caught first, as comparisons with it are all false and qBound could not place
    // it. An infinity ends up at the nearer limit.
    return std::isnan(v) ? 0 : qBound(-most, v, most);
}

// Fixed and percentage lengths can't be negative here: -5 becomes 0. A variable length carries no
// size to bound and passes unchanged.
QTextLength boundedLength(const QTextLength& length)
{
    if (length.type() == QTextLength::FixedLength)
        return QTextLength(
            QTextLength::FixedLength, qMax<qreal>(0, boundedSize(length.rawValue())));
    if (length.type() == QTextLength::PercentageLength)
        return QTextLength(QTextLength::PercentageLength,
            qBound<qreal>(0, boundedSize(length.rawValue()), kMaxPercent));
    return length;
}

// Bounds the given properties of f where it holds them: numbers to `most`
// either way, lengths as above. True when one changed.
bool boundProperties(QTextFormat& f, std::initializer_list<int> keys, qreal most = kMaxElementSide)
{
    bool changed = false;
    for (const int key : keys) {
        // A property the format lacks is left absent, since setting it would override what Qt uses
        // by default.
        if (!f.hasProperty(key))
            continue;
        const QVariant v = f.property(key);
        QVariant bounded = v;
        // An int goes back as an int, since QTextFormat's typed getters look at the stored type.
        // Values of a type not listed here stay as they are.
        if (v.userType() == QMetaType::Int)
            bounded = int(boundedSize(v.toInt(), most));
        else if (v.userType() == QMetaType::Double || v.userType() == QMetaType::Float)
            bounded = boundedSize(v.toDouble(), most);
        else if (v.userType() == qMetaTypeId<QTextLength>())
            bounded = QVariant::fromValue(boundedLength(v.value<QTextLength>()));
        else if (v.userType() == qMetaTypeId<QList<QTextLength>>()) {
            QList<QTextLength> lengths = v.value<QList<QTextLength>>();
            for (QTextLength& l : lengths)
                l = boundedLength(l);
            bounded = QVariant::fromValue(lengths);
        }
        // Only a real difference is written, so callers can skip formats that were fine already.
        if (bounded != v) {
            f.setProperty(key, bounded);
            changed = true;
        }
    }
    return changed;
}

bool boundFrameFormat(QTextFrameFormat& f)
{
    // The column constraints are a list of lengths, and boundProperties bounds each entry of it.
    bool changed = boundProperties(f,
        { QTextFormat::FrameBorder, QTextFormat::FrameMargin, QTextFormat::FrameTopMargin,
            QTextFormat::FrameBottomMargin, QTextFormat::FrameLeftMargin,
            QTextFormat::FrameRightMargin, QTextFormat::FramePadding, QTextFormat::FrameWidth,
            QTextFormat::FrameHeight, QTextFormat::TableCellSpacing, QTextFormat::TableCellPadding,
            QTextFormat::TableColumnWidthConstraints });
    return changed;
}

bool boundCellFormat(QTextCharFormat& f)
{
    return boundProperties(f,
        { QTextFormat::TableCellTopPadding, QTextFormat::TableCellBottomPadding,
            QTextFormat::TableCellLeftPadding, QTextFormat::TableCellRightPadding,
            QTextFormat::TableCellTopBorder, QTextFormat::TableCellBottomBorder,
            QTextFormat::TableCellLeftBorder, QTextFormat::TableCellRightBorder });
}

bool boundBlockFormat(QTextBlockFormat& f)
{
    bool changed = boundProperties(f,
        { QTextFormat::BlockTopMargin, QTextFormat::BlockBottomMargin, QTextFormat::BlockLeftMargin,
            QTextFormat::BlockRightMargin, QTextFormat::TextIndent,
            QTextFormat::BlockTrailingHorizontalRulerWidth });
    // The call stands before "|| changed"; the other way round it would be skipped whenever an
    // earlier property had changed.
    changed = boundProperties(f, { QTextFormat::BlockIndent }, kMaxIndent) || changed;
    if (f.hasProperty(QTextFormat::LineHeight)) {
        // The same number is a percentage or a distance depending on the type. 5000 percent comes
        // down to 1000 and -20 percent goes up to 0, while a distance is bounded by size alone and
        // may stay negative.
        const bool percent = f.lineHeightType() == QTextBlockFormat::ProportionalHeight;
        const qreal v = f.lineHeight();
        const qreal bounded = percent
            ? qBound<qreal>(0, boundedSize(v, kMaxLineHeightPercent), kMaxLineHeightPercent)
            : boundedSize(v);
        if (bounded != v) {
            f.setLineHeight(bounded, f.lineHeightType());
            changed = true;
        }
    }
    return changed;
}

bool boundCharFormat(QTextCharFormat& f)
{
    bool changed = boundProperties(f, { QTextFormat::FontWordSpacing });
    if (f.hasProperty(QTextFormat::FontLetterSpacing)) {
        // As with the line height, the type decides the range. Only the value is set again; the
        // type is a separate property and stays.
        const bool percent = f.fontLetterSpacingType() == QFont::PercentageSpacing;
        const qreal v = f.fontLetterSpacing();
        const qreal bounded = percent
            ? qBound<qreal>(0, boundedSize(v, kMaxSpacingPercent), kMaxSpacingPercent)
            : boundedSize(v);
        if (bounded != v) {
            f.setFontLetterSpacing(bounded);
            changed = true;
        }
    }
    return changed;
}

// What a font gives a line and a character, taken as Qt's layout takes it.
struct Metrics {
    explicit Metrics(const QFont& font)
        : fm(font)
    {
        // -1 can mark "not measured" because a width of 0 is a valid answer and must be kept apart
        // from it.
        ascii.fill(-1);
    }
    QFontMetricsF fm;
    qreal lineHeight = 0;
    qreal letterSpacing = 0; // added to each character
    qreal letterScale = 1; // of each character
    qreal wordSpacing = 0; // added to each blank
    std::array<qreal, 128> ascii; // -1 until asked
    std::unordered_map<char32_t, qreal> others;
};

// Works on one document, which it doesn't own and which must outlive it. boundFormats is to be
// called before boundHeight. Measuring and cutting share the same walk: fitItems goes through a
// frame's items, fitTable through a table's rows, and the two call each other for nested content.
class PageBounder {
public:
    // A tab is counted as one whole tab stop, and as no less than 80, wherever in the line it
    // stands.
    explicit PageBounder(QTextDocument* doc)
        : m_doc(doc)
        , m_tabWidth(qMax<qreal>(80, doc->defaultTextOption().tabStopDistance()))
    {
    }

    void boundFormats();
    bool boundHeight();

private:
    struct Measure {
        qreal height = 0;
        int cutAt = -1; // where in the block the height passes the limit
    };

    QSizeF pictureSize(const QTextImageFormat& f);
    Metrics& metrics(int formatIndex);
    qreal advance(Metrics& m, char32_t c);
    qreal lineWidth(const QTextBlock& block) const;
    Measure measureBlock(const QTextBlock& block, qreal width, qreal limit);
    struct Fit {
        qreal height = 0;
        int cutAt = -1; // the document's position from which the rest is to go
    };
    Fit fitItems(QTextFrame::iterator it, bool inCell, qreal limit);
    Fit fitTable(QTextTable* table, qreal limit);
    void removeBetween(int from, int to);

    QTextDocument* m_doc;
    qreal m_tabWidth;
    std::unordered_map<int, std::unique_ptr<Metrics>> m_metrics;
};

// The size Qt lays a picture out at: the size given, the other side in the
// picture's own proportions, or the picture's own size.
QSizeF PageBounder::pictureSize(const QTextImageFormat& f)
{
    // With a width of 200 given for a picture of 400 by 100, the height becomes 200 * 100 / 400 =
    // 50. A picture that can't be found as an image counts as 16 by 16. The result can still be
    // larger than kMaxElementSide; boundFormats does the scaling down.
    const bool hasWidth = f.hasProperty(QTextFormat::ImageWidth);
    const bool hasHeight = f.hasProperty(QTextFormat::ImageHeight);
    // Far beyond any bound, yet finite once scaled by the picture's shape.
    constexpr qreal kHuge = 1e12;
    qreal width = hasWidth ? boundedSize(f.width(), kHuge) : 0;
    qreal height = hasHeight ? boundedSize(f.height(), kHuge) : 0;
    if (!hasWidth || !hasHeight) {
        const QVariant resource = m_doc->resource(QTextDocument::ImageResource, QUrl(f.name()));
        const QImage image = resource.value<QImage>();
        const QSizeF own = image.isNull() ? QSizeF(16, 16) : QSizeF(image.size());
        // The side divided by is tested first, so a picture without extent gives 0 and not an
        // infinity.
        if (hasWidth)
            height = own.width() > 0 ? width * own.height() / own.width() : 0;
        else if (hasHeight)
            width = own.height() > 0 ? height * own.width() / own.height() : 0;
        else
            return own;
    }
    return QSizeF(qMax<qreal>(0, width), qMax<qreal>(0, height));
}

// Runs in two steps: it collects the changed formats while walking, then applies them. Setting
// formats during the walk could split or merge the fragments being iterated. The noted positions
// stay right, because a change of format moves no characters.
void PageBounder::boundFormats()
{
    QList<std::pair<QTextFrame*, QTextFrameFormat>> frames;
    QList<std::pair<QTextTableCell, QTextCharFormat>> cells;
    // A list of frames still to visit replaces recursion, so deeply nested frames don't use up the
    // stack here.
    QList<QTextFrame*> pending { m_doc->rootFrame() };
    while (!pending.isEmpty()) {
        QTextFrame* frame = pending.takeLast();
        QTextFrameFormat f = frame->frameFormat();
        if (boundFrameFormat(f))
            frames.append({ frame, f });
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            for (int r = 0; r < table->rows(); ++r) {
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    // cellAt gives the same cell for every grid place it spans. A cell over rows 0
                    // and 1 answers row 0 at (1, 0), so it is handled once, at its top left place.
                    if (cell.row() != r || cell.column() != c)
                        continue;
                    QTextCharFormat cf = cell.format();
                    if (boundCellFormat(cf))
                        cells.append({ cell, cf });
                }
            }
        }
        pending += frame->childFrames();
    }

    QList<std::pair<int, QTextBlockFormat>> blocks;
    QList<std::pair<std::pair<int, int>, QTextCharFormat>> fragments;
    for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat bf = block.blockFormat();
        if (boundBlockFormat(bf))
            blocks.append({ block.position(), bf });
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat cf = fragment.charFormat();
            bool changed = boundCharFormat(cf);
            if (cf.isImageFormat()) {
                QTextImageFormat image = cf.toImageFormat();
                const QSizeF size = pictureSize(image);
                const qreal side = qMax(size.width(), size.height());
                // A size given that is no number, or negative, is given anew.
                const auto odd = [&](int key) {
                    return image.hasProperty(key)
                        && !(image.doubleProperty(key) >= 0
                            && image.doubleProperty(key) <= kMaxElementSide);
                };
                // The side alone is not enough: a width of NaN is measured as 0, which is within
                // bounds, yet the format would still hold the NaN. The test in odd is written as a
                // negation so that NaN fails it too.
                if (side > kMaxElementSide || odd(QTextFormat::ImageWidth)
                    || odd(QTextFormat::ImageHeight)) {
                    // Scaled down whole, keeping its shape.
                    const qreal scale = side > kMaxElementSide ? kMaxElementSide / side : 1;
                    // Both sides are written even if the page gave one. A picture twice the limit
                    // wide and as high as the limit gets scale 0.5 and comes out at the limit wide
                    // and half of it high.
                    image.setWidth(size.width() * scale);
                    image.setHeight(size.height() * scale);
                    cf = image;
                    changed = true;
                }
            }
            if (changed)
                fragments.append({ { fragment.position(), fragment.length() }, cf });
        }
    }

    for (auto& [frame, f] : frames)
        frame->setFrameFormat(f);
    for (auto& [cell, f] : cells)
        cell.setFormat(f);
    QTextCursor cursor(m_doc);
    for (const auto& [position, f] : blocks) {
        cursor.setPosition(position);
        cursor.setBlockFormat(f);
    }
    // Each format is the fragment's own with the bounded values put in, so replacing the whole
    // format keeps its other properties.
    for (const auto& [range, f] : fragments) {
        cursor.setPosition(range.first);
        cursor.setPosition(range.first + range.second, QTextCursor::KeepAnchor);
        cursor.setCharFormat(f);
    }
}

// Builds the measurements for one of the document's formats once and keeps them by format index,
// since many fragments share a format.
Metrics& PageBounder::metrics(int formatIndex)
{
    auto found = m_metrics.find(formatIndex);
    if (found != m_metrics.end())
        return *found->second;
    const QTextCharFormat f = m_doc->allFormats().value(formatIndex).toCharFormat();
    QFont font = f.font().resolve(m_doc->defaultFont());
    // Qt scales the document's font by the HTML size (up to 2.4 times) at
    // the layout, over a size of the format's own: the larger counts.
    if (f.hasProperty(QTextFormat::FontSizeAdjustment)) {
        // With a default font of 10 points the size becomes at least 24; a format that asks for 30
        // keeps 30. A default font set in pixels goes the same way, rounded to whole pixels.
        const QFont base = m_doc->defaultFont();
        if (base.pointSizeF() > 0)
            font.setPointSizeF(qMax(font.pointSizeF(), base.pointSizeF() * 2.4));
        else if (base.pixelSize() > 0)
            font.setPixelSize(qMax(font.pixelSize(), qRound(base.pixelSize() * 2.4)));
    }
    auto m = std::make_unique<Metrics>(font);
    // Qt's layout rounds each line's height up to a whole pixel, with or
    // without the font's leading.
    m->lineHeight = std::ceil(qMax(m->fm.height(), m->fm.lineSpacing()));
    // Spacing that draws characters together is ignored: 50 percent counts as 1 and a negative
    // distance as 0, so widths are not underestimated. 150 percent gives a scale of 1.5.
    if (f.hasProperty(QTextFormat::FontLetterSpacing)) {
        if (f.fontLetterSpacingType() == QFont::PercentageSpacing)
            m->letterScale = qMax<qreal>(1, f.fontLetterSpacing() / 100);
        else
            m->letterSpacing = qMax<qreal>(0, f.fontLetterSpacing());
    }
    m->wordSpacing = qMax<qreal>(0, f.fontWordSpacing());
    return *m_metrics.emplace(formatIndex, std::move(m)).first->second;
}

qreal PageBounder::advance(Metrics& m, char32_t c)
{
    // ASCII is looked up in the flat array and other characters in the map, so the font is
    // normally asked once for each character and format.
    qreal* known = nullptr;
    if (c < 128) {
        known = &m.ascii[c];
    } else {
        auto found = m.others.find(c);
        if (found != m.others.end())
            return found->second;
    }
    if (known && *known >= 0)
        return *known;
    // A tab takes neither the letter scale nor the letter spacing. Word spacing is added for the
    // plain blank only.
    qreal a = c == U'\t'
        ? m_tabWidth
        : m.fm.horizontalAdvance(QString::fromUcs4(&c, 1)) * m.letterScale + m.letterSpacing;
    if (c == U' ')
        a += m.wordSpacing;
    if (known)
        *known = a;
    else
        m.others.emplace(c, a);
    return a;
}

// How wide a paragraph of the page's own is laid out at the least.
qreal PageBounder::lineWidth(const QTextBlock& block) const
{
    // Starts from the narrowest page and takes off the root frame's edges, the paragraph's margins
    // and its indents. An indent of 2 in a list of indent 1 takes off 3 times the indent width.
    // Negative paragraph margins narrow the line here as well. The result may be 0 or less, which
    // measureBlock accepts.
    const QTextFrameFormat root = m_doc->rootFrame()->frameFormat();
    const QTextBlockFormat f = block.blockFormat();
    qreal indent = f.indent();
    if (const QTextList* list = block.textList())
        indent += list->format().indent();
    return kMinPageWidth - root.leftMargin() - root.rightMargin() - 2 * root.padding()
        - 2 * root.border() - qAbs(f.leftMargin()) - qAbs(f.rightMargin())
        - indent * m_doc->indentWidth();
}

// A paragraph's height with its lines width wide (0 or less: a character
// each, blanks aside); where the height passes limit (when not negative),
// cutAt says where.
PageBounder::Measure PageBounder::measureBlock(const QTextBlock& block, qreal width, qreal limit)
{
    const QTextBlockFormat f = block.blockFormat();
    // Every line is counted as high as the tallest font in the paragraph. The paragraph's own
    // character format comes first, so an empty one has a height too.
    qreal lineHeight = metrics(block.charFormatIndex()).lineHeight;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        lineHeight = qMax(lineHeight, metrics(it.fragment().charFormatIndex()).lineHeight);
    qreal scale = 1;
    qreal extra = 0;
    // Proportions under 100 percent count as 100. The other kinds are added to the font's height,
    // not put in its place: a line height of 20 with a 16 pixel font counts 36.
    if (f.hasProperty(QTextFormat::LineHeight)) {
        if (f.lineHeightType() == QTextBlockFormat::ProportionalHeight)
            scale = qMax<qreal>(1, f.lineHeight() / 100);
        else if (f.lineHeightType() != QTextBlockFormat::SingleHeight)
            extra = qMax<qreal>(0, f.lineHeight());
    }
    const qreal perLine = lineHeight * scale + extra;
    const qreal margins = qAbs(f.topMargin()) + qAbs(f.bottomMargin());
    const bool oneLinePerBreak = f.nonBreakableLines();
    const int indentLine = f.textIndent() > 0 ? 1 : 0;

    qint64 items = 0;
    qint64 breaks = 0;
    qreal advanceSum = 0;
    qreal pictures = 0;
    // Takes the lower of two counts: one item a line, or the lines that wrapping can fill. When
    // words wrap, two neighbouring lines together hold more than one width, hence the factor 2. An
    // advance of 3000 at width 600 without breaks gives 1 + 2 * 3000 / 600 = 11 lines, even for
    // 100 characters. A positive text indent adds a line, and picture heights are added in full.
    const auto height = [&] {
        qreal lines = qreal(qMax<qint64>(1, items) + breaks);
        if (oneLinePerBreak)
            lines = qreal(breaks + 1);
        else if (width > 0)
            lines = qMin(lines, qreal(breaks + 1) + 2 * advanceSum / width);
        return margins + (lines + indentLine) * perLine + pictures * scale;
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat cf = fragment.charFormat();
        Metrics& m = metrics(fragment.charFormatIndex());
        const QString text = fragment.text();
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t c = text.at(i).unicode();
            // Remembers the first half of a surrogate pair, so a cut there takes the whole
            // character and doesn't split it.
            const qsizetype at = i;
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                c = QChar::surrogateToUcs4(text.at(at), text.at(++i));
            if (c == QChar::LineSeparator) {
                ++breaks;
            } else if (c == QChar::ObjectReplacementCharacter && cf.isImageFormat()) {
                const QSizeF size = pictureSize(cf.toImageFormat());
                ++items;
                advanceSum += size.width();
                pictures += size.height();
            } else if (c != U' ' || width > 0) {
                // A blank where a line breaks stays at its end.
                ++items;
                advanceSum += advance(m, c);
            }
            // Checked after each character, so reading stops as soon as the limit is passed. In a
            // paragraph at 100, the sixth character of a fragment at 120 gives 120 - 100 + 5 = 25.
            if (limit >= 0 && height() > limit)
                return { height(), int(fragment.position() - block.position() + at) };
        }
    }
    // An empty paragraph still takes its line: a million of them (the line
    // ends of preformatted text) pass the limit with no character to cut at.
    if (limit >= 0 && height() > limit)
        return { height(), 0 };
    return { height(), -1 };
}

qreal frameExtras(const QTextFrameFormat& f)
{
    // A fixed frame height is added to the content's height, not compared with it, so the sum may
    // exceed what the frame really takes. Signs are dropped, so a negative margin can't shorten
    // the page.
    qreal h = 2 * qAbs(f.border()) + qAbs(f.topMargin()) + qAbs(f.bottomMargin())
        + 2 * qAbs(f.padding());
    if (f.height().type() == QTextLength::FixedLength)
        h += qMax<qreal>(0, f.height().rawValue());
    return h;
}

// What lies between a cell's edges and its content, top and bottom.
qreal cellExtras(const QTextTableFormat& table, const QTextTableCellFormat& cell)
{
    // The table's padding and the cell's own are both counted, and so are both kinds of border.
    return 2 * qAbs(table.cellPadding()) + qAbs(cell.topPadding()) + qAbs(cell.bottomPadding())
        + 2 * qAbs(table.border()) + qAbs(cell.topBorder()) + qAbs(cell.bottomBorder());
}

// The items from it on, the page's own paragraphs at least kMinPageWidth
// wide, a cell's one item a line. Where their height passes limit (when not
// negative), what follows cutAt is to go: a table's rows after the one that
// passes are taken out at once, and what its cells hold from where it
// passes.
PageBounder::Fit PageBounder::fitItems(QTextFrame::iterator it, bool inCell, qreal limit)
{
    qreal h = 0;
    for (; !it.atEnd(); ++it) {
        // Held at 0, because a negative remainder would be read further down as "no limit". With
        // 900 of 1000 used, the next item gets 100.
        const qreal left = limit < 0 ? -1 : qMax<qreal>(0, limit - h);
        if (QTextFrame* frame = it.currentFrame()) {
            // Tables are tested first because a QTextTable is a QTextFrame too. Only tables are
            // cut inside; they may already be shortened when fitTable returns.
            if (auto* table = qobject_cast<QTextTable*>(frame)) {
                const Fit t = fitTable(table, left);
                h += t.height;
                if (t.cutAt >= 0)
                    return { h, t.cutAt };
                continue;
            }
            // Any other frame is measured whole, one character a line, and kept or dropped whole.
            // The position before its first one holds the mark that opens the frame, so a cut
            // there takes the frame with it.
            const Fit f = fitItems(frame->begin(), true, -1);
            const qreal fh = frameExtras(frame->frameFormat()) + f.height;
            if (limit >= 0 && h + fh > limit)
                return { h, frame->firstPosition() - 1 };
            h += fh;
            continue;
        }
        const QTextBlock block = it.currentBlock();
        const Measure m = measureBlock(block, inCell ? 0 : lineWidth(block), left);
        h += m.height;
        // Turns the offset within the paragraph into a position in the document.
        if (m.cutAt >= 0)
            return { h, block.position() + m.cutAt };
    }
    return { h, -1 };
}

// A table's rows are as tall as their tallest cell (a cell that spans rows
// counts in its first).
PageBounder::Fit PageBounder::fitTable(QTextTable* table, qreal limit)
{
    const QTextTableFormat f = table->format();
    const qreal spacing = qAbs(f.cellSpacing());
    // One spacing lies above the first row; each row then brings its own height and the spacing
    // below it.
    qreal h = frameExtras(f) + spacing;
    for (int r = 0; r < table->rows(); ++r) {
        qreal row = 0;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;
            const qreal extras = cellExtras(f, cell.format().toTableCellFormat());
            // Measured without a limit, so finding the row's height changes nothing in the cell.
            row = qMax(row, extras + fitItems(cell.begin(), true, -1).height);
        }
        // With a negative limit each row is accepted here, so a call that only measures never
        // reaches the removals below.
        if (limit < 0 || h + row + spacing <= limit) {
            h += row + spacing;
            continue;
        }
        // This row is the last, its cells cut where they pass; from the
        // end back, so that what is still to cut keeps its positions.
        if (r + 1 < table->rows())
            table->removeRows(r + 1, table->rows() - r - 1);
        for (int c = table->columns() - 1; c >= 0; --c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;
            const qreal extras = cellExtras(f, cell.format().toTableCellFormat());
            // Each cell gets the same room, less its own edges: limit 1000 with 900 used and 10 of
            // edges leaves 90.
            const Fit inside = fitItems(cell.begin(), true, qMax<qreal>(0, limit - h - extras));
            // The cell's end is looked up afresh, because fitItems may have shortened a table
            // nested in this cell and so moved it.
            if (inside.cutAt >= 0)
                removeBetween(inside.cutAt, table->cellAt(r, c).lastPosition());
        }
        // The shortened table stays and counts as filling the limit. The cut lies just behind it,
        // so the caller removes what follows.
        return { limit, table->lastPosition() + 1 };
    }
    return { h, -1 };
}

void PageBounder::removeBetween(int from, int to)
{
    // Nothing is left to remove when the cut falls at the very end of a cell.
    if (to <= from)
        return;
    QTextCursor cursor(m_doc);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

bool PageBounder::boundHeight()
{
    // The root frame's own edges are taken off the limit first, as fitItems counts only what lies
    // inside the frame.
    QTextFrame* root = m_doc->rootFrame();
    const qreal extras = frameExtras(root->frameFormat());
    const Fit fit = fitItems(root->begin(), false, qMax<qreal>(0, kMaxPageHeight - extras));
    if (fit.cutAt < 0)
        return false;
    // The page ends there, and a last line says that it was cut.
    QTextCursor cursor(m_doc);
    cursor.setPosition(fit.cutAt);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.movePosition(QTextCursor::End);
    // A block's length includes its end mark, so 1 means empty. A last block with text, or one in
    // a table, gets a new block after it; an empty one is reused with its formats reset, so the
    // line doesn't inherit the page's styling. The height of this line is not counted against the
    // limit.
    if (cursor.block().length() > 1 || cursor.currentTable()) {
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    } else {
        cursor.setBlockFormat(QTextBlockFormat());
        cursor.setBlockCharFormat(QTextCharFormat());
    }
    cursor.insertText(PageCutLine(), QTextCharFormat());
    return true;
}

} // namespace

// True when the page's end was cut; formats that were merely bounded don't count. Undo is off
// meanwhile so that the removed content isn't kept in the undo history. Switching it off also
// clears the history the document had, and the setting itself is restored at the end.
bool BoundPageSizes(QTextDocument* doc)
{
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    PageBounder bounder(doc);
    bounder.boundFormats();
    const bool cut = bounder.boundHeight();
    doc->setUndoRedoEnabled(undo);
    return cut;
}
