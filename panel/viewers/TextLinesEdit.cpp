/*
 * Shows and edits the text held in TextLines, laying out just the rows that painting, caret moves
 * or the mouse ask for. row() keeps a QTextLayout per row in m_rows until forgetRows() drops it,
 * which must follow whatever moves text or changes its look. The caret and the selection are two
 * text positions, m_cursor and m_anchor. User edits go through replace(), which changes the text,
 * records a Step and derives the modified state from the number of undo steps; undo() and redo()
 * play steps back through apply(). The scroll bars' values are the view's place in the text.
 */
#include "panel/viewers/TextLinesEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <climits>

namespace {

// Pixels left free around the rows; painting, cursorRect() and positionAt() must use the same
// value, or clicks land beside the caret they set.
constexpr int kMargin = 4;
// Rows laid out are kept while there are fewer than this many.
constexpr qsizetype kKeptRows = 2048;
// Undo keeps steps up to this many characters in all; a larger change cannot
// be undone and ends the steps before it.
constexpr qint64 kUndoChars = qint64(16) << 20;
// The vertical bar counts in steps of several rows beyond this many rows.
constexpr qint64 kBarRows = qint64(1) << 30;

// Characters that the layout would take for a line break of its own, shown as
// a mark of the same length so that positions stay those of the text.
QString shownRowText(QString text)
{
    // One character for one: a longer mark would shift the layout's positions against the text's.
    // The stored text keeps the original character, so copying gives it back.
    for (QChar& c : text) {
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == QLatin1Char('\r'))
            c = QChar(0x21B5);
    }
    return text;
}

// A pasted text ends its lines in "\n" like the box.
QString boxLines(QString text)
{
    // The pairs go first; the other way round "\r\n" would become two line ends. "a\r\nb\rc" ends
    // as "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

TextLinesEdit::TextLinesEdit(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    horizontalScrollBar()->setSingleStep(20);
    // Sets the row height, which visibleRows() and positionAt() divide by, before anything is laid
    // out or painted.
    remeasure();
}

TextLinesEdit::~TextLinesEdit() = default;

// ------------------------------------------------------------------ text

void TextLinesEdit::setPlainText(const QString& text)
{
    // The text is taken as it is, without boxLines(), so a "\r" in it stays there and is shown as
    // a mark.
    m_lines.clear();
    m_lines.append(text);
    m_cursor = m_anchor = 0;
    m_desiredX = -1;
    clearMark();
    m_undo.clear();
    m_redo.clear();
    m_undoChars = 0;
    // Zero matches the empty undo list: the text as set counts as the unmodified one, and undoing
    // back to no steps returns to it.
    m_cleanDepth = 0;
    m_sealed = true;
    forgetRows();
    // The widest row belongs to the old text; left standing, it would keep the horizontal range
    // too long for the new one.
    m_widest = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    setModifiedFlag(false);
    updateScrollBars();
    viewport()->update();
    emit cursorPositionChanged();
}

void TextLinesEdit::appendText(QStringView text)
{
    // Adds at the end without touching the caret, the undo steps or the modified flag. Positions
    // in the steps stay right, since nothing before the old end moves.
    if (text.isEmpty())
        return;
    // Taken before the append: the new text may continue this row, while the rows above it keep
    // their start and length, so that their layouts can stay.
    const qint64 lastRow = m_lines.rowCount() - 1;
    m_lines.append(text);
    forgetRows(lastRow);
    updateScrollBars();
    // Text added well below the view changes the scroll range but nothing on screen, so a long
    // load does not repaint at each slice.
    if (lastRow <= firstVisibleRow() + visibleRows())
        viewport()->update();
}

void TextLinesEdit::clear()
{
    // setPlainText() empties the lists but a cleared vector keeps its memory; the swaps give that
    // back as well.
    setPlainText(QString());
    std::vector<Step>().swap(m_undo);
    std::vector<Step>().swap(m_redo);
}

QString TextLinesEdit::selectedText() const
{
    return m_lines.mid(selectionStart(), selectionEnd() - selectionStart());
}

void TextLinesEdit::setReadOnly(bool readOnly)
{
    // The undo steps are kept, but undo() and redo() refuse to run while the text is read-only.
    // restartBlink() stops the caret's timer in that case.
    m_readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    restartBlink();
    viewport()->update();
}

// m_cleanDepth is the number of undo steps at which the text equals the saved one, or -1 when no
// number does. Saved with 3 steps, two further steps make 5 and set the flag; two undos return to
// 3 and clear it.
void TextLinesEdit::setModified(bool modified)
{
    // The state now is the one a save left behind.
    m_cleanDepth = modified ? -1 : qint64(m_undo.size());
    setModifiedFlag(modified);
}

void TextLinesEdit::setModifiedFlag(bool modified)
{
    // The signal goes out on a change alone, so callers may set the flag after each edit without a
    // flood of signals.
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modificationChanged(modified);
}

// ---------------------------------------------------------------- layout

void TextLinesEdit::remeasure()
{
    const QFontMetricsF metrics(font());
    // All rows share this height, rounded up to whole pixels, so a row's place is a multiplication
    // and needs no layout of the rows above it. It is at least 1 because it is a divisor.
    m_rowHeight = std::max(1, int(std::ceil(metrics.lineSpacing())));
    // Eight blanks wide; paintEvent() divides it by 8 again to get the width of one blank.
    m_tabStop = metrics.horizontalAdvance(QLatin1Char(' ')) * 8;
    forgetRows();
    m_widest = 0;
    updateScrollBars();
}

// Drops the layouts of row `from` and those after it. References that row() gave out for them are
// dead afterwards.
void TextLinesEdit::forgetRows(qint64 from)
{
    if (from <= 0) {
        m_rows.clear();
        return;
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it->first >= from)
            it = m_rows.erase(it);
        else
            ++it;
    }
}

// Returns the row's layout, made on first use. The reference lasts until the rows are forgotten or
// a later call finds the store full, so take what is needed from one row before asking for
// another. The index is clamped, and an empty text still has row 0.
const TextLinesEdit::Row& TextLinesEdit::row(qint64 index) const
{
    index = std::clamp<qint64>(index, 0, m_lines.rowCount() - 1);
    const auto found = m_rows.find(index);
    if (found != m_rows.end())
        return found->second;
    // The whole store is emptied instead of its oldest rows; the few in view are soon laid out
    // again.
    if (m_rows.size() >= kKeptRows)
        m_rows.clear();
    Row r;
    r.start = m_lines.rowStart(index);
    r.length = m_lines.rowLength(index);
    // The layout counts from the row's start, so a text position is r.start plus the layout's.
    // Rows are no longer than a piece of TextLines, which keeps these offsets well inside an int.
    r.layout = std::make_unique<QTextLayout>(shownRowText(m_lines.mid(r.start, r.length)), font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(m_tabStop);
    // Without this the natural width leaves out blanks at the row's end, and the scroll range
    // would fall short of a caret standing behind them.
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    r.layout->setTextOption(option);
    // Keeps the shaped glyphs after the layout ends, so that repainting a kept row does not shape
    // its text again.
    r.layout->setCacheEnabled(true);
    // The mark changes the letters' widths when bold, so it is laid out too.
    const qint64 from = std::max(m_markStart, r.start);
    // The part of the mark inside this row. With a mark from 95 to 110 and a row that starts at
    // 100 and is 40 long, from is 100 and to is 110, giving a format at 0 of length 10.
    const qint64 to = std::min(m_markStart + m_markLength, r.start + r.length);
    if (m_markStart >= 0 && from < to) {
        QTextLayout::FormatRange mark;
        mark.start = int(from - r.start);
        mark.length = int(to - from);
        mark.format.setForeground(m_markColour);
        mark.format.setFontWeight(m_markBold ? QFont::Bold : QFont::Normal);
        r.layout->setFormats({ mark });
    }
    r.layout->beginLayout();
    // Just one line is made for a row. Text behind a line break inside the layout would not be
    // shown, which is why shownRowText() replaces such characters first.
    QTextLine line = r.layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(qreal(1 << 24));
        line.setPosition(QPointF(0, 0));
    }
    r.layout->endLayout();
    const int width = line.isValid() ? int(std::ceil(line.naturalTextWidth())) : 0;
    // Grows here and goes back to zero in setPlainText() and remeasure() alone; taking out the
    // widest row does not narrow the range.
    if (width > m_widest) {
        m_widest = width;
        // The bar grows as wider rows come into view.
        const_cast<TextLinesEdit*>(this)->updateScrollBars();
    }
    return m_rows.emplace(index, std::move(r)).first->second;
}

qint64 TextLinesEdit::firstVisibleRow() const
{
    // The bar's value times the rows per step: at value 10 with a scale of 3 the view starts at
    // row 30.
    return qint64(verticalScrollBar()->value()) * m_barScale;
}

int TextLinesEdit::visibleRows() const
{
    // Counts whole rows and is at least 1, even in a view too low for one. paintEvent() draws one
    // row more for the part left at the bottom.
    return std::max(1, (viewport()->height() - kMargin) / m_rowHeight);
}

void TextLinesEdit::updateScrollBars()
{
    const qint64 rows = m_lines.rowCount();
    // Rounded up, so that the bar's range fits an int: 2,500,000,000 rows over 2^30 give a scale
    // of 3.
    m_barScale = rows > kBarRows ? (rows + kBarRows - 1) / kBarRows : 1;
    const qint64 top = std::max<qint64>(0, rows - visibleRows());
    QScrollBar* v = verticalScrollBar();
    // Rounded up, so that the end can be reached: with top 10 and a scale of 3 the maximum is 4,
    // which is row 12. Rounding down would stop at row 9.
    v->setRange(0, int((top + m_barScale - 1) / m_barScale));
    v->setPageStep(std::max(1, int(visibleRows() / m_barScale)));
    QScrollBar* h = horizontalScrollBar();
    const int width = viewport()->width();
    // A widest row of 1000 pixels in a view of 600 gives 1000 + 8 + 2 - 600 = 410 pixels to
    // scroll.
    h->setRange(0, std::max(0, m_widest + 2 * kMargin + 2 - width));
    h->setPageStep(std::max(1, width));
}

void TextLinesEdit::textChanged()
{
    // Rows after a change may have moved: all of them are laid out anew.
    forgetRows(0);
    updateScrollBars();
    viewport()->update();
}

// ---------------------------------------------------------------- paint

void TextLinesEdit::paintEvent(QPaintEvent* e)
{
    QPainter p(viewport());
    const QPalette& pal = palette();
    p.setPen(pal.color(QPalette::Text));
    p.setFont(font());
    const qint64 top = firstVisibleRow();
    const qint64 rows = m_lines.rowCount();
    const int x0 = kMargin - horizontalScrollBar()->value();
    const qint64 selFrom = selectionStart();
    const qint64 selTo = selectionEnd();
    const bool caret = m_blinkOn && hasFocus() && !m_readOnly;
    const QRect area = e->rect();
    // The rows start at the view's top and run one past the whole ones. Those outside the area to
    // repaint are skipped before row() is called, so they cost no layout.
    for (qint64 i = top; i < rows && i <= top + visibleRows(); ++i) {
        const int y = kMargin + int(i - top) * m_rowHeight;
        if (y > area.bottom())
            break;
        if (y + m_rowHeight < area.top())
            continue;
        const Row& r = row(i);
        QList<QTextLayout::FormatRange> selection;
        // The selection's part in this row, as offsets into its layout. It is handed to draw() and
        // not kept in the layout, so changing the selection needs no new layout.
        const qint64 from = std::max(selFrom, r.start);
        const qint64 to = std::min(selTo, r.start + r.length);
        if (from < to) {
            QTextLayout::FormatRange range;
            range.start = int(from - r.start);
            range.length = int(to - from);
            range.format.setBackground(pal.brush(QPalette::Highlight));
            range.format.setForeground(pal.brush(QPalette::HighlightedText));
            selection << range;
        }
        r.layout->draw(&p, QPointF(x0, y), selection);
        // A selection that goes on past the row's end shows a blank's width.
        if (selTo > r.start + r.length && selFrom <= r.start + r.length
            && r.start + r.length < m_lines.size()) {
            const QTextLine line = r.layout->lineAt(0);
            const qreal end = line.isValid() ? line.naturalTextWidth() : 0;
            p.fillRect(
                QRectF(x0 + end, y, m_tabStop / 8, m_rowHeight), pal.brush(QPalette::Highlight));
        }
        // Where a very long line is split into rows, the end of one row and the start of the next
        // are the same position. Asking rowOf() as well draws the caret in the next row only, not
        // twice.
        if (caret && m_cursor >= r.start && m_cursor <= r.start + r.length
            && m_lines.rowOf(m_cursor) == i)
            r.layout->drawCursor(&p, QPointF(x0, y), int(m_cursor - r.start), 1);
    }
}

void TextLinesEdit::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // The number of rows in view and the width both enter the ranges and page steps.
    updateScrollBars();
}

void TextLinesEdit::scrollContentsBy(int, int)
{
    // The distances are not needed: the next paint reads the place from the bars' values.
    viewport()->update();
}

void TextLinesEdit::changeEvent(QEvent* e)
{
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        // The kept layouts, the row height and the tab stops all come from the old font.
        remeasure();
        viewport()->update();
    } else if (e->type() == QEvent::PaletteChange) {
        // Text and selection colours are read from the palette at each paint, so the layouts can
        // stay.
        viewport()->update();
    }
}

// ------------------------------------------------------------- positions

qint64 TextLinesEdit::positionAt(const QPoint& point) const
{
    const qint64 rows = m_lines.rowCount();
    // The division rounds towards zero, so a point above the first row needs one row less. With
    // rows of 20 pixels, y = -10 gives -14 / 20 = 0 and then -1, the row above the view; a drag
    // out of the top relies on that.
    const qint64 index = std::clamp<qint64>(
        firstVisibleRow() + (point.y() - kMargin) / m_rowHeight - (point.y() < kMargin ? 1 : 0), 0,
        rows - 1);
    const Row& r = row(index);
    const QTextLine line = r.layout->lineAt(0);
    if (!line.isValid())
        return r.start;
    // From the viewport to the layout: the margin comes off and the scrolled distance is added. A
    // point right of the text gives the row's end, before its line end.
    const qreal x = point.x() - kMargin + horizontalScrollBar()->value();
    return r.start + line.xToCursor(x);
}

// In viewport coordinates, and so outside the viewport when the caret is scrolled out of view.
// Laying out the caret's row may be part of the call.
QRect TextLinesEdit::cursorRect() const
{
    const qint64 index = m_lines.rowOf(m_cursor);
    const Row& r = row(index);
    const QTextLine line = r.layout->lineAt(0);
    const int x = line.isValid() ? int(line.cursorToX(int(m_cursor - r.start))) : 0;
    const int y = kMargin + int(index - firstVisibleRow()) * m_rowHeight;
    return QRect(kMargin + x - horizontalScrollBar()->value(), y, 1, m_rowHeight);
}

// The layout decides where a caret may stand, so a surrogate pair or a letter with combining marks
// is passed in one step.
qint64 TextLinesEdit::nextPosition(qint64 position, bool words) const
{
    if (position >= m_lines.size())
        return m_lines.size();
    const qint64 index = m_lines.rowOf(position);
    const Row& r = row(index);
    const qint64 local = position - r.start;
    // At the seam of a split line rowOf() names the next row, with local 0. So local equals the
    // length only before a "\n", and the single step below passes exactly that.
    if (local < r.length) {
        return r.start
            + r.layout->nextCursorPosition(
                int(local), words ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
    }
    // At a row's end: over its line end.
    return position + 1;
}

qint64 TextLinesEdit::previousPosition(qint64 position, bool words) const
{
    if (position <= 0)
        return 0;
    const qint64 index = m_lines.rowOf(position);
    const Row& r = row(index);
    const qint64 local = position - r.start;
    if (local > 0) {
        return r.start
            + r.layout->previousCursorPosition(
                int(local), words ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
    }
    // At a row's start the step goes back over the line end before it, also when moving by words.
    if (m_lines.at(position - 1) == u'\n')
        return position - 1;
    // No line end lies between: this is a seam inside a very long line. Its two sides are one
    // position, so the step has to go a character into the row before. That row exists, because
    // the position is above 0.
    const Row& before = row(index - 1);
    return before.start
        + before.layout->previousCursorPosition(int(before.length), QTextLayout::SkipCharacters);
}

// Needs m_desiredX to be set, as keyPressEvent() does first. With no row left in the direction it
// goes to the start or the end of the text; a page that is cut short lands on the first or last
// row at the same x.
qint64 TextLinesEdit::verticalMove(qint64 position, qint64 rows) const
{
    const qint64 from = m_lines.rowOf(position);
    const qint64 to = std::clamp<qint64>(from + rows, 0, m_lines.rowCount() - 1);
    if (to == from)
        return rows < 0 ? 0 : m_lines.size();
    const Row& target = row(to);
    const QTextLine line = target.layout->lineAt(0);
    return line.isValid() ? target.start + line.xToCursor(m_desiredX) : target.start;
}

// Moves the caret, and the anchor with it unless a selection is being extended. It does not
// scroll; callers that want the caret in view call ensureCursorVisible() afterwards.
void TextLinesEdit::setCursorPosition(qint64 position, bool keepAnchor)
{
    position = m_lines.snap(position);
    const bool hadSelection = hasSelection();
    m_cursor = position;
    if (!keepAnchor)
        m_anchor = position;
    // Ends the run of typing, so that text typed after a caret move is an undo step of its own.
    m_sealed = true;
    restartBlink();
    // A read-only box shows no caret, so without a selection before or after the move nothing on
    // screen differs.
    if (hadSelection || hasSelection() || !m_readOnly)
        viewport()->update();
    emit cursorPositionChanged();
}

// The view stays where it is, although the caret goes to the end of the text.
void TextLinesEdit::selectAll()
{
    m_anchor = 0;
    m_cursor = m_lines.size();
    m_sealed = true;
    viewport()->update();
    emit cursorPositionChanged();
}

void TextLinesEdit::ensureCursorVisible()
{
    const qint64 index = m_lines.rowOf(m_cursor);
    const qint64 top = firstVisibleRow();
    QScrollBar* v = verticalScrollBar();
    // Rounds down going up and up going down, so that the row is in view also when a bar step is
    // several rows. For row 100 with 30 rows in view and a scale of 3, the second case gives 73 /
    // 3 = 24: rows 72 to 101.
    if (index < top)
        v->setValue(int(index / m_barScale));
    else if (index >= top + visibleRows())
        v->setValue(int((index - visibleRows() + 1 + m_barScale - 1) / m_barScale));
    // Laying the row out may widen the horizontal range; that has to happen before the bar is set,
    // or the old maximum would cut the value.
    const Row& r = row(index);
    const QTextLine line = r.layout->lineAt(0);
    const int x = line.isValid() ? int(line.cursorToX(int(m_cursor - r.start))) : 0;
    QScrollBar* h = horizontalScrollBar();
    const int width = viewport()->width() - 2 * kMargin;
    // The view jumps so that the caret stands a quarter of the width inside the edge. In 400
    // pixels scrolled to 500, a caret at 450 scrolls to 350 and one at 1000 to 700.
    if (x < h->value())
        h->setValue(std::max(0, x - width / 4));
    else if (x > h->value() + width)
        h->setValue(x - width + width / 4);
}

// Marks a stretch of text by its look alone; text and selection are untouched. The positions do
// not follow edits, so replace() and apply() clear the mark.
void TextLinesEdit::setMark(qint64 start, qint64 length, const QColor& colour, bool bold)
{
    m_markStart = start;
    m_markLength = std::max<qint64>(0, length);
    m_markColour = colour;
    m_markBold = bold;
    forgetRows();
    viewport()->update();
}

void TextLinesEdit::clearMark()
{
    // Returning early keeps the laid-out rows when there is no mark to take away; a negative start
    // means none.
    if (m_markStart < 0)
        return;
    m_markStart = -1;
    m_markLength = 0;
    forgetRows();
    viewport()->update();
}

// --------------------------------------------------------------- editing

void TextLinesEdit::replace(qint64 at, qint64 count, const QString& text, bool typing)
{
    // The one way in for user edits, and it does not look at m_readOnly: callers check that. The
    // step needs the removed text and the old caret, so it is filled before anything changes.
    Step step;
    step.at = at;
    step.removed = m_lines.mid(at, count);
    step.inserted = text;
    step.cursorBefore = m_cursor;
    step.anchorBefore = m_anchor;
    step.typing = typing;
    m_lines.remove(at, count);
    m_lines.insert(at, text);
    m_cursor = m_anchor = at + text.size();
    if (m_markStart >= 0)
        clearMark();
    // Before the two settings that follow: pushStep() still reads m_sealed as the previous edit or
    // caret move left it, and the modified flag is judged by the new number of steps.
    pushStep(std::move(step));
    m_sealed = !typing;
    m_desiredX = -1;
    setModifiedFlag(m_cleanDepth != qint64(m_undo.size()));
    textChanged();
    restartBlink();
    ensureCursorVisible();
    emit cursorPositionChanged();
}

void TextLinesEdit::pushStep(Step step)
{
    // A new edit makes the undone steps worthless, as their positions belong to a text that no
    // longer comes about.
    m_redo.clear();
    // The saved state lay among the steps just dropped. Saved at 5 steps, undone to 3 and then
    // edited, no number of undos or redos leads back to it.
    if (m_cleanDepth > qint64(m_undo.size()))
        m_cleanDepth = -1;
    const qint64 chars = step.removed.size() + step.inserted.size();
    if (chars > kUndoChars) {
        // Too large to keep: what came before can no longer be undone either.
        m_undo.clear();
        m_undoChars = 0;
        m_cleanDepth = -1;
        return;
    }
    Step* last = m_undo.empty() ? nullptr : &m_undo.back();
    // Typing joins the last step when it goes on right behind it: "a" at 10, then "b" at 11,
    // become "ab" at 10. It must not join at the saved depth, since the number of steps would stay
    // the same and the changed text would pass for the saved one.
    if (step.typing && last && last->typing && !m_sealed && last->removed.isEmpty()
        && step.removed.isEmpty() && last->at + last->inserted.size() == step.at
        && m_cleanDepth != qint64(m_undo.size())) {
        last->inserted += step.inserted;
        m_undoChars += chars;
    } else {
        m_undo.push_back(std::move(step));
        m_undoChars += chars;
    }
    // The oldest steps go until the rest fits. The saved depth falls by one with each; when it was
    // 0, the saved state can no longer be reached and it becomes -1.
    while (m_undoChars > kUndoChars && !m_undo.empty()) {
        m_undoChars -= m_undo.front().removed.size() + m_undo.front().inserted.size();
        m_undo.erase(m_undo.begin());
        m_cleanDepth = m_cleanDepth > 0 ? m_cleanDepth - 1 : -1;
    }
}

// Swaps the step's one text for its other at step.at. That position fits only while steps are
// undone newest first and redone in the opposite order. The modified flag is left to the caller,
// whose lists are not yet complete here.
void TextLinesEdit::apply(const Step& step, bool backwards)
{
    const QString& out = backwards ? step.inserted : step.removed;
    const QString& in = backwards ? step.removed : step.inserted;
    m_lines.remove(step.at, out.size());
    m_lines.insert(step.at, in);
    // Undoing brings back the caret and the selection from before the edit; redoing puts the caret
    // behind the inserted text.
    if (backwards) {
        m_cursor = step.cursorBefore;
        m_anchor = step.anchorBefore;
    } else {
        m_cursor = m_anchor = step.at + in.size();
    }
    clearMark();
    m_sealed = true;
    textChanged();
    ensureCursorVisible();
    emit cursorPositionChanged();
}

// Replaces the selection, or inserts at the caret when there is none; an empty text deletes the
// selection. Each call is a separate undo step.
void TextLinesEdit::insertText(const QString& text)
{
    if (m_readOnly)
        return;
    const qint64 from = selectionStart();
    replace(from, selectionEnd() - from, text, false);
}

void TextLinesEdit::undo()
{
    if (m_readOnly || m_undo.empty())
        return;
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    // m_undoChars counts the steps in m_undo alone, so a step's size leaves with it and returns in
    // redo().
    m_undoChars -= step.removed.size() + step.inserted.size();
    apply(step, true);
    m_redo.push_back(std::move(step));
    setModifiedFlag(m_cleanDepth != qint64(m_undo.size()));
}

void TextLinesEdit::redo()
{
    if (m_readOnly || m_redo.empty())
        return;
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
    apply(step, false);
    // No trimming is needed: the step fitted beside the same earlier ones before it was undone,
    // and a new edit would have cleared m_redo.
    m_undoChars += step.removed.size() + step.inserted.size();
    m_undo.push_back(std::move(step));
    setModifiedFlag(m_cleanDepth != qint64(m_undo.size()));
}

void TextLinesEdit::copy() const
{
    // Without a selection the clipboard keeps what it holds.
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void TextLinesEdit::cut()
{
    if (m_readOnly || !hasSelection())
        return;
    copy();
    insertText(QString());
}

void TextLinesEdit::paste()
{
    if (m_readOnly)
        return;
    const QString text = QGuiApplication::clipboard()->text();
    // A clipboard without text, such as one holding a picture, must not delete the selection.
    if (!text.isEmpty())
        insertText(boxLines(text));
}

// ------------------------------------------------------------------ keys

bool TextLinesEdit::handlesKey(QKeyEvent* e) const
{
    // Keys the box acts on are its own, also where the window has a shortcut
    // on them (Delete must never reach the list's delete).
    static const QKeySequence::StandardKey always[] = { QKeySequence::Copy, QKeySequence::SelectAll,
        QKeySequence::MoveToNextChar, QKeySequence::MoveToPreviousChar,
        QKeySequence::MoveToNextLine, QKeySequence::MoveToPreviousLine,
        QKeySequence::MoveToStartOfLine, QKeySequence::MoveToEndOfLine,
        QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
        QKeySequence::MoveToNextPage, QKeySequence::MoveToPreviousPage,
        QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord,
        QKeySequence::SelectNextChar, QKeySequence::SelectPreviousChar,
        QKeySequence::SelectNextLine, QKeySequence::SelectPreviousLine,
        QKeySequence::SelectStartOfLine, QKeySequence::SelectEndOfLine,
        QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument,
        QKeySequence::SelectNextPage, QKeySequence::SelectPreviousPage,
        QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord };
    // These are claimed only while the text can be edited; in a read-only box they stay free for
    // the window's shortcuts.
    static const QKeySequence::StandardKey editing[] = { QKeySequence::Cut, QKeySequence::Paste,
        QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Delete, QKeySequence::Backspace,
        QKeySequence::DeleteEndOfWord, QKeySequence::DeleteStartOfWord,
        QKeySequence::InsertParagraphSeparator, QKeySequence::InsertLineSeparator };
    for (const QKeySequence::StandardKey key : always) {
        if (e->matches(key))
            return true;
    }
    if (m_readOnly)
        return false;
    for (const QKeySequence::StandardKey key : editing) {
        if (e->matches(key))
            return true;
    }
    // Backspace with a modifier may match no standard key, and the text of Tab is not printable,
    // so the tests around this one would miss both.
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Tab)
        return true;
    const QString text = e->text();
    return !text.isEmpty() && text.at(0).isPrint()
        && !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

bool TextLinesEdit::event(QEvent* e)
{
    // Qt asks with this event before it runs a shortcut; accepting it makes the key arrive as a
    // normal key press here instead.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (handlesKey(key)) {
            key->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void TextLinesEdit::keyPressEvent(QKeyEvent* e)
{
    // Left or right without Shift ends a selection at its edge.
    const auto step = [&](bool forward, bool select) {
        qint64 to = forward ? nextPosition(m_cursor, false) : previousPosition(m_cursor, false);
        if (!select && hasSelection())
            to = forward ? selectionEnd() : selectionStart();
        setCursorPosition(to, select);
        ensureCursorVisible();
    };
    // The length leaves out the line end, so End stops before the "\n".
    const auto rowEdge = [&](bool end) {
        const qint64 index = m_lines.rowOf(m_cursor);
        const qint64 start = m_lines.rowStart(index);
        return end ? start + m_lines.rowLength(index) : start;
    };
    // The x that up and down aim for, in text coordinates so that scrolling does not alter it: a
    // caret drawn at 54 with 100 scrolled is 54 - 4 + 100 = 150. It is taken once and then kept
    // through shorter rows.
    const auto keepX = [&] {
        if (m_desiredX < 0)
            m_desiredX = cursorRect().x() - kMargin + horizontalScrollBar()->value();
    };
    // One row less than the view holds, so that a row stays in sight as a landmark.
    const int page = std::max(1, visibleRows() - 1);

    if (e->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (e->matches(QKeySequence::Copy)) {
        copy();
    } else if (e->matches(QKeySequence::MoveToNextChar)
        || e->matches(QKeySequence::SelectNextChar)) {
        m_desiredX = -1;
        step(true, e->matches(QKeySequence::SelectNextChar));
    } else if (e->matches(QKeySequence::MoveToPreviousChar)
        || e->matches(QKeySequence::SelectPreviousChar)) {
        m_desiredX = -1;
        step(false, e->matches(QKeySequence::SelectPreviousChar));
    } else if (e->matches(QKeySequence::MoveToNextWord)
        || e->matches(QKeySequence::SelectNextWord)) {
        m_desiredX = -1;
        setCursorPosition(nextPosition(m_cursor, true), e->matches(QKeySequence::SelectNextWord));
        ensureCursorVisible();
    } else if (e->matches(QKeySequence::MoveToPreviousWord)
        || e->matches(QKeySequence::SelectPreviousWord)) {
        m_desiredX = -1;
        setCursorPosition(
            previousPosition(m_cursor, true), e->matches(QKeySequence::SelectPreviousWord));
        ensureCursorVisible();
    } else if (e->matches(QKeySequence::MoveToNextLine) || e->matches(QKeySequence::SelectNextLine)
        || e->matches(QKeySequence::MoveToPreviousLine)
        || e->matches(QKeySequence::SelectPreviousLine) || e->matches(QKeySequence::MoveToNextPage)
        || e->matches(QKeySequence::SelectNextPage) || e->matches(QKeySequence::MoveToPreviousPage)
        || e->matches(QKeySequence::SelectPreviousPage)) {
        // The other caret moves set m_desiredX to -1; this branch leaves it set, so a series of
        // vertical moves keeps to one column.
        keepX();
        const bool down = e->matches(QKeySequence::MoveToNextLine)
            || e->matches(QKeySequence::SelectNextLine) || e->matches(QKeySequence::MoveToNextPage)
            || e->matches(QKeySequence::SelectNextPage);
        const bool byPage = e->matches(QKeySequence::MoveToNextPage)
            || e->matches(QKeySequence::SelectNextPage)
            || e->matches(QKeySequence::MoveToPreviousPage)
            || e->matches(QKeySequence::SelectPreviousPage);
        const bool select = e->matches(QKeySequence::SelectNextLine)
            || e->matches(QKeySequence::SelectPreviousLine)
            || e->matches(QKeySequence::SelectNextPage)
            || e->matches(QKeySequence::SelectPreviousPage);
        const int desired = m_desiredX;
        const qint64 rows = (byPage ? page : 1) * (down ? 1 : -1);
        // The view moves along with the caret, so the caret keeps about its height on screen. What
        // the division by the scale loses is made up by ensureCursorVisible() below.
        if (byPage) {
            QScrollBar* v = verticalScrollBar();
            v->setValue(int(v->value() + rows / m_barScale));
        }
        setCursorPosition(verticalMove(m_cursor, rows), select);
        m_desiredX = desired;
        ensureCursorVisible();
    } else if (e->matches(QKeySequence::MoveToStartOfLine)
        || e->matches(QKeySequence::SelectStartOfLine)) {
        m_desiredX = -1;
        setCursorPosition(rowEdge(false), e->matches(QKeySequence::SelectStartOfLine));
        ensureCursorVisible();
    } else if (e->matches(QKeySequence::MoveToEndOfLine)
        || e->matches(QKeySequence::SelectEndOfLine)) {
        m_desiredX = -1;
        setCursorPosition(rowEdge(true), e->matches(QKeySequence::SelectEndOfLine));
        ensureCursorVisible();
    } else if (e->matches(QKeySequence::MoveToStartOfDocument)
        || e->matches(QKeySequence::SelectStartOfDocument)) {
        m_desiredX = -1;
        setCursorPosition(0, e->matches(QKeySequence::SelectStartOfDocument));
        ensureCursorVisible();
    } else if (e->matches(QKeySequence::MoveToEndOfDocument)
        || e->matches(QKeySequence::SelectEndOfDocument)) {
        m_desiredX = -1;
        setCursorPosition(m_lines.size(), e->matches(QKeySequence::SelectEndOfDocument));
        ensureCursorVisible();
    } else if (m_readOnly) {
        // Moving, selecting and copying are handled above, editing below; a read-only box passes
        // the remaining keys on to its parent.
        e->ignore();
        return;
    } else if (e->matches(QKeySequence::Cut)) {
        cut();
    } else if (e->matches(QKeySequence::Paste)) {
        paste();
    } else if (e->matches(QKeySequence::Undo)) {
        undo();
    } else if (e->matches(QKeySequence::Redo)) {
        redo();
    } else if (e->matches(QKeySequence::Delete) || e->matches(QKeySequence::DeleteEndOfWord)) {
        // A selection is deleted alone, whichever of the two keys it was. Without one, the stretch
        // to the next position goes, which at a row's end is its "\n" and so joins two lines.
        if (hasSelection())
            insertText(QString());
        else
            replace(m_cursor,
                nextPosition(m_cursor, e->matches(QKeySequence::DeleteEndOfWord)) - m_cursor,
                QString(), false);
    } else if (e->matches(QKeySequence::Backspace) || e->key() == Qt::Key_Backspace
        || e->matches(QKeySequence::DeleteStartOfWord)) {
        if (hasSelection()) {
            insertText(QString());
        } else {
            // The same step as the caret's move to the left, so a surrogate pair is never cut in
            // half.
            const qint64 from
                = previousPosition(m_cursor, e->matches(QKeySequence::DeleteStartOfWord));
            replace(from, m_cursor - from, QString(), false);
        }
    } else if (e->matches(QKeySequence::InsertParagraphSeparator)
        || e->matches(QKeySequence::InsertLineSeparator)) {
        // Not counted as typing, so a line break is an undo step of its own and the text typed
        // after it starts another.
        insertText(QStringLiteral("\n"));
    } else if (e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ControlModifier)) {
        const qint64 from = selectionStart();
        // Passed as typing, so a tab joins the undo step of the letters around it.
        replace(from, selectionEnd() - from, QStringLiteral("\t"), true);
    } else if (!e->text().isEmpty() && e->text().at(0).isPrint()
        && !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        const qint64 from = selectionStart();
        replace(from, selectionEnd() - from, e->text(), true);
    } else {
        e->ignore();
        return;
    }
    e->accept();
}

// ----------------------------------------------------------------- mouse

void TextLinesEdit::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    m_desiredX = -1;
    // With Shift the anchor stays and the click extends the selection from it.
    setCursorPosition(positionAt(e->position().toPoint()), e->modifiers() & Qt::ShiftModifier);
    m_dragging = true;
    m_dragPoint = e->position().toPoint();
}

void TextLinesEdit::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_dragging || !(e->buttons() & Qt::LeftButton))
        return;
    // Kept for the scroll timer: a mouse held still outside the view sends no move events.
    m_dragPoint = e->position().toPoint();
    setCursorPosition(positionAt(m_dragPoint), true);
    // Outside the rows the view scrolls on while the button is held.
    if (viewport()->rect().contains(m_dragPoint))
        m_dragScroll.stop();
    else if (!m_dragScroll.isActive())
        m_dragScroll.start(50, this);
}

void TextLinesEdit::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_dragging = false;
        m_dragScroll.stop();
        // For platforms with a separate selection clipboard, as on X11. It is filled once at the
        // release, not at each move, as the selection may be large.
        if (hasSelection() && QGuiApplication::clipboard()->supportsSelection())
            QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
    }
    QAbstractScrollArea::mouseReleaseEvent(e);
}

// Selects the word under the point within its row. In "foo bar" a click at 5 finds the boundaries
// 4 and 7, and so does one at 4, where a word starts. m_dragging stays false, so moving the mouse
// before the release leaves the word selected.
void TextLinesEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const qint64 at = positionAt(e->position().toPoint());
    const qint64 index = m_lines.rowOf(at);
    const Row& r = row(index);
    const QString text = m_lines.mid(r.start, r.length);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(int(at - r.start));
    qint64 from = words.isAtBoundary() && words.boundaryReasons() & QTextBoundaryFinder::StartOfItem
        ? words.position()
        : words.toPreviousBoundary();
    // The search backwards may have moved the finder, so it is set to the click again.
    words.setPosition(int(at - r.start));
    qint64 to = words.toNextBoundary();
    // The finder answers -1 when there is no boundary that way; the row's own edge is taken then.
    if (from < 0)
        from = 0;
    if (to < 0)
        to = r.length;
    setCursorPosition(r.start + from);
    setCursorPosition(r.start + to, true);
}

void TextLinesEdit::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == m_blink.timerId()) {
        m_blinkOn = !m_blinkOn;
        // Just the caret's strip with a pixel on either side, not the whole view twice per flash.
        viewport()->update(cursorRect().adjusted(-1, 0, 1, 0));
    } else if (e->timerId() == m_dragScroll.timerId()) {
        QScrollBar* v = verticalScrollBar();
        if (m_dragPoint.y() < 0)
            v->setValue(v->value() - 1);
        else if (m_dragPoint.y() > viewport()->height())
            v->setValue(v->value() + 1);
        QScrollBar* h = horizontalScrollBar();
        if (m_dragPoint.x() < 0)
            h->setValue(h->value() - h->singleStep());
        else if (m_dragPoint.x() > viewport()->width())
            h->setValue(h->value() + h->singleStep());
        // The point is the same, but after scrolling another part of the text lies under it; this
        // is how the selection grows while the mouse rests.
        setCursorPosition(positionAt(m_dragPoint), true);
    } else {
        QAbstractScrollArea::timerEvent(e);
    }
}

// Starts with the caret shown, so that it does not vanish while it is being moved. Half the flash
// time is on and half off, 500 ms each for 1000; a flash time of 0 leaves it lit without a timer.
void TextLinesEdit::restartBlink()
{
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    m_blinkOn = true;
    if (hasFocus() && !m_readOnly && flash > 0)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
}

// When this returns false the focus stays, and Qt passes the Tab key on to keyPressEvent().
bool TextLinesEdit::focusNextPrevChild(bool next)
{
    // Tab is a character of an editable text.
    return m_readOnly && QAbstractScrollArea::focusNextPrevChild(next);
}

void TextLinesEdit::focusInEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusInEvent(e);
    restartBlink();
    viewport()->update();
}

void TextLinesEdit::focusOutEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusOutEvent(e);
    m_blink.stop();
    // The caret may have been in its lit half; the repaint takes it away, while the selection
    // stays visible.
    m_blinkOn = false;
    viewport()->update();
}

void TextLinesEdit::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu menu(this);
    // Each entry's state is worked out once, as the menu opens. The slots test again for
    // themselves.
    const bool editable = !m_readOnly;
    menu.addAction(tr("&Undo"), this, &TextLinesEdit::undo)
        ->setEnabled(editable && isUndoAvailable());
    menu.addAction(tr("&Redo"), this, &TextLinesEdit::redo)
        ->setEnabled(editable && isRedoAvailable());
    menu.addSeparator();
    menu.addAction(tr("Cu&t"), this, &TextLinesEdit::cut)->setEnabled(editable && hasSelection());
    menu.addAction(tr("&Copy"), this, &TextLinesEdit::copy)->setEnabled(hasSelection());
    menu.addAction(tr("&Paste"), this, &TextLinesEdit::paste)
        ->setEnabled(editable && !QGuiApplication::clipboard()->text().isEmpty());
    menu.addAction(tr("Delete"), this, [this] { insertText(QString()); })
        ->setEnabled(editable && hasSelection());
    menu.addSeparator();
    menu.addAction(tr("Select All"), this, &TextLinesEdit::selectAll)
        ->setEnabled(!m_lines.isEmpty());
    menu.exec(e->globalPos());
}

// ---------------------------------------------------------- input method

void TextLinesEdit::inputMethodEvent(QInputMethodEvent* e)
{
    if (!m_readOnly && !e->commitString().isEmpty()) {
        const qint64 from = selectionStart();
        // Counts as typing, so committed text joins the undo step of the text typed right before
        // it.
        replace(from, selectionEnd() - from, e->commitString(), true);
    }
    e->accept();
}

QVariant TextLinesEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return !m_readOnly;
    case Qt::ImCursorRectangle:
        return cursorRect();
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition: {
        const qint64 index = m_lines.rowOf(m_cursor);
        // The input method is given the caret's row as its surrounding text, so caret and anchor
        // are counted from that row's start, not from the start of the whole text.
        return int(m_cursor - m_lines.rowStart(index));
    }
    case Qt::ImAnchorPosition: {
        const qint64 index = m_lines.rowOf(m_cursor);
        // An anchor in an earlier row becomes 0: with the row at 100 and the anchor at 90, the
        // difference of -10 is clamped.
        return int(std::clamp<qint64>(m_anchor - m_lines.rowStart(index), 0, INT_MAX));
    }
    case Qt::ImSurroundingText:
        return m_lines.rowText(m_lines.rowOf(m_cursor));
    case Qt::ImCurrentSelection:
        return selectedText();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}
