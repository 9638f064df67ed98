#include "panel/viewers/HtmlBounds.h"

#include <QList>
#include <algorithm>
#include <array>
#include <vector>

#include "panel/viewers/StyleSheetBounds.h"

namespace {

// A break opportunity that shows nothing: the zero width space.
constexpr char16_t kBreakOpportunity = 0x200B;

bool isTablePart(const QString& n)
{
    return n == QLatin1String("tr") || n == QLatin1String("td") || n == QLatin1String("th")
        || n == QLatin1String("thead") || n == QLatin1String("tbody") || n == QLatin1String("tfoot")
        || n == QLatin1String("caption");
}

bool holdsRowsOrCells(const QString& n)
{
    return n == QLatin1String("table") || n == QLatin1String("tr") || n == QLatin1String("thead")
        || n == QLatin1String("tbody") || n == QLatin1String("tfoot");
}

// Elements that Qt never gives children.
bool mayNotHaveChildren(const QString& n)
{
    return n == QLatin1String("img") || n == QLatin1String("hr") || n == QLatin1String("br")
        || n == QLatin1String("meta");
}

bool isList(const QString& n)
{
    return n == QLatin1String("ul") || n == QLatin1String("ol");
}

bool notSelfNesting(const QString& n)
{
    return n == QLatin1String("p") || n == QLatin1String("li");
}

// Where Qt moves an element up out of a parent it does not allow. Only rules
// it is known to apply: moving up where Qt does not would undercount.
bool allowedIn(const QString& n, const QString& parent)
{
    if (n == QLatin1String("dd") || n == QLatin1String("dt"))
        return parent == QLatin1String("dl");
    if (n == QLatin1String("body"))
        return parent != QLatin1String("head");
    if (n == QLatin1String("tr"))
        return parent == QLatin1String("table") || parent == QLatin1String("thead")
            || parent == QLatin1String("tbody") || parent == QLatin1String("tfoot");
    if (n == QLatin1String("td") || n == QLatin1String("th"))
        return parent == QLatin1String("tr");
    if (n == QLatin1String("thead") || n == QLatin1String("tbody") || n == QLatin1String("tfoot")
        || n == QLatin1String("caption"))
        return parent == QLatin1String("table");
    return true;
}

// Elements at whose start Qt always begins a new paragraph.
bool startsParagraph(const QString& n)
{
    static const std::array<QLatin1String, 15> names { QLatin1String("p"), QLatin1String("div"),
        QLatin1String("li"), QLatin1String("dt"), QLatin1String("dd"), QLatin1String("td"),
        QLatin1String("th"), QLatin1String("h1"), QLatin1String("h2"), QLatin1String("h3"),
        QLatin1String("h4"), QLatin1String("h5"), QLatin1String("h6"), QLatin1String("pre"),
        QLatin1String("blockquote") };
    return std::find(names.begin(), names.end(), n) != names.end();
}

// Elements where Qt's search for a paragraph to close stops. Only ones it is
// known to stop at: stopping where Qt goes on would miss an escape.
bool stopsParagraphSearch(const QString& n)
{
    return startsParagraph(n) || n == QLatin1String("ul") || n == QLatin1String("ol")
        || n == QLatin1String("dl") || n == QLatin1String("center") || n == QLatin1String("caption")
        || n == QLatin1String("body") || n == QLatin1String("qt");
}

// Elements that Qt lays out nothing of, their children included.
bool hidesText(const QString& n)
{
    return n == QLatin1String("head") || n == QLatin1String("title") || n == QLatin1String("style")
        || n == QLatin1String("script");
}

// What a head holds on a sound page: the only elements handed on inside one
// of the elements above.
bool keptWhenHidden(const QString& n)
{
    return hidesText(n) || n == QLatin1String("meta") || n == QLatin1String("link");
}

bool isBreakingSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
        || c == QLatin1Char('\r') || c == QLatin1Char('\f');
}

// A name that a closing tag can give Qt's reader as it is.
bool isPlainName(const QString& n)
{
    return !n.isEmpty() && std::all_of(n.begin(), n.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    });
}

// A span as Qt's reader would take it without doubt: a short decimal number.
bool isShortNumber(const QString& v)
{
    return !v.isEmpty() && v.size() <= 4 && std::all_of(v.begin(), v.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

// The cells Qt builds for a table: its rows times the columns its cells and
// spans reach; a row without cells still costs. A table inside another one
// is laid out again for each pass of the outer's layout: each level doubles.
qint64 gridCells(int rows, int columns, int depth)
{
    return (qint64(rows) * qMax(1, columns)) << qBound(0, depth - 1, kMaxTableNesting);
}

// An opening tag as Qt's reader reads it.
struct OpenTag {
    QString name;
    bool closed = false;
    int colSpan = 1;
    int rowSpan = 1;
    bool spanGiven = false;
    bool plainSpans = true;
    qsizetype attributesEnd = -1; // where Qt stops reading the attributes
    bool valueMissing = false; // the last attribute ends in "=": Qt takes the next word
    QList<std::pair<QString, QString>> attributes; // read only where they are counted

    void readSpan(const QString& key, const QString& value)
    {
        int* span = key == QLatin1String("colspan") ? &colSpan
            : key == QLatin1String("rowspan")       ? &rowSpan
                                                    : nullptr;
        if (!span)
            return;
        spanGiven = true;
        bool ok = false;
        const int v = value.toInt(&ok);
        if (ok)
            *span = qMax(1, v);
        plainSpans = plainSpans && isShortNumber(value);
    }
};

// How large a table of the page is: its rows, and the most cells in one.
struct TableSize {
    int rows = 0;
    int mostCells = 0;
    int cellsInRow = 0;
};

// A table as Qt's importer builds its grid: each row skips the columns that
// cells of rows above still span.
struct Grid {
    struct Span {
        int row = 0;
        int rowSpan = 0;
        int colSpan = 0;
    };
    qsizetype at = 0; // its table's place in the chain
    int depth = 1; // 1 for a table in no other
    size_t size = 0; // its entry among the sizes the first reading found
    int rows = 0;
    int columns = 0;
    int nextColumn = 0; // in the current row
    std::vector<Span> spans; // by column: the cell that took it last
    qint64 cells = 0; // charged to the page
    int ghosts = 0; // tables ended in it outside its cells, which Qt keeps open

    int freeColumn(int row) const
    {
        int c = nextColumn;
        while (c < int(spans.size()) && spans[size_t(c)].row + spans[size_t(c)].rowSpan > row)
            c += spans[size_t(c)].colSpan;
        return c;
    }
};

// An element open, as the style rules see it (while measuring).
struct ElementKeys {
    bool counted = false; // handed on
    double openedAt = 0; // the elements opened before it
    int children = 0; // nodes under it so far
    QList<QString> keys; // its name, ".class", "#id", "[attribute"
    QList<std::pair<QString, qsizetype>> values; // "[attribute" and its length
    int attributes = 0;
};

// Reads a page once to find the size of its tables (measuring), then again to
// bound it: both readings take the same steps up to where the second one
// ends tables early, and no table starts after that.
class Bounder {
public:
    Bounder(const QString& html, std::vector<TableSize>& sizes, PageStyles& styles, bool measuring)
        : m_in(html)
        , m_len(html.size())
        , m_sizes(sizes)
        , m_styles(styles)
        , m_measuring(measuring)
    {
        if (!measuring)
            m_out.reserve(qMin(m_len, kMaxPageChars) + 1024);
    }

    QString run()
    {
        while (m_pos < m_len && !m_stopped) {
            qsizetype lt = m_in.indexOf(QLatin1Char('<'), m_pos);
            if (lt < 0)
                lt = m_len;
            text(lt);
            if (m_stopped || lt == m_len)
                break;
            m_pos = lt + 1;
            eatSpace();
            if (hasPrefix(u'!')) {
                exclamation();
                if (!fits(lt, false))
                    break;
                // Qt's reader passes over it, also inside a style sheet,
                // which goes on after it.
                if (m_sheet == Sheet::Collecting) {
                    m_sheetRaw += source(lt);
                    continue;
                }
                breakLongParagraph();
                put(source(lt));
                m_paragraph += m_pos - lt;
            } else if (hasPrefix(u'/')) {
                ++m_pos;
                const QString name = word().toLower().trimmed();
                skipToTagEnd();
                if (!fits(lt, true))
                    break;
                endSheet();
                breakLongParagraph();
                closeTag(name, lt);
            } else {
                const OpenTag tag = readOpenTag();
                if (!fits(lt, true))
                    break;
                endSheet();
                breakLongParagraph();
                openTag(tag, lt);
            }
        }
        endSheet();
        if (m_measuring) {
            for (qsizetype i = m_keys.size() - 1; i >= 0; --i)
                closeKeys(m_keys[i]);
        }
        if (m_stopped && !m_measuring)
            cut();
        return m_out;
    }

private:
    // ---- reading, as Qt's reader reads

    bool hasPrefix(char16_t c, int offset = 0) const
    {
        return m_pos + offset < m_len && m_in.at(m_pos + offset) == QChar(c);
    }

    void eatSpace()
    {
        while (m_pos < m_len && m_in.at(m_pos).isSpace()
            && m_in.at(m_pos) != QChar::ParagraphSeparator)
            ++m_pos;
    }

    void exclamation()
    {
        ++m_pos;
        if (hasPrefix(u'-') && hasPrefix(u'-', 1)) {
            const qsizetype end = m_in.indexOf(QLatin1String("-->"), m_pos + 2);
            m_pos = end >= 0 ? end + 3 : m_len;
            return;
        }
        skipToTagEnd();
    }

    void skipToTagEnd()
    {
        while (m_pos < m_len && m_in.at(m_pos++) != QLatin1Char('>')) { }
    }

    // The end of a character reference that starts at "&" at, or at + 1
    // when none does.
    qsizetype referenceEnd(qsizetype at, qsizetype end) const
    {
        for (qsizetype p = at + 1; p < end && p - at <= 9; ++p) {
            const QChar c = m_in.at(p);
            if (c.isSpace())
                break;
            if (c == QLatin1Char(';'))
                return p > at + 1 ? p + 1 : at + 1;
        }
        return at + 1;
    }

    // A character reference after "&": a numeric one gives its character, a
    // named one something that is no letter of a tag name.
    QString entity()
    {
        const qsizetype start = m_pos;
        const qsizetype end = referenceEnd(start - 1, m_len);
        if (end == start)
            return QStringLiteral("&");
        m_pos = end;
        QStringView e = QStringView(m_in).sliced(start, end - 1 - start);
        if (e.size() > 1 && e.at(0) == QLatin1Char('#')) {
            e = e.sliced(1);
            int base = 10;
            if (e.at(0).toLower() == QLatin1Char('x')) {
                e = e.sliced(1);
                base = 16;
            }
            bool ok = false;
            const uint code = e.toUInt(&ok, base);
            if (ok && code < 0x80)
                return QString(QChar(char16_t(code)));
        }
        return QStringLiteral("\x01"); // matches no tag
    }

    QString word()
    {
        QString w;
        if (hasPrefix(u'"')) {
            ++m_pos;
            while (m_pos < m_len) {
                const QChar c = m_in.at(m_pos++);
                if (c == QLatin1Char('"'))
                    break;
                w += c == QLatin1Char('&') ? entity() : QString(c);
            }
        } else if (hasPrefix(u'\'')) {
            ++m_pos;
            while (m_pos < m_len) {
                const QChar c = m_in.at(m_pos++);
                if (c == QLatin1Char('\'') && m_in.at(m_pos - 2) != QLatin1Char('\\'))
                    break;
                w += c;
            }
        } else {
            while (m_pos < m_len) {
                const QChar c = m_in.at(m_pos++);
                if (c == QLatin1Char('>') || (c == QLatin1Char('/') && hasPrefix(u'>'))
                    || c == QLatin1Char('<') || c == QLatin1Char('=') || c.isSpace()) {
                    --m_pos;
                    break;
                }
                w += c == QLatin1Char('&') ? entity() : QString(c);
            }
        }
        return w;
    }

    // The attributes; a cell's spans are kept, and all of them while measuring.
    void attributes(OpenTag& tag, bool isCell)
    {
        OpenTag* cell = isCell ? &tag : nullptr;
        while (m_pos < m_len) {
            eatSpace();
            if (cell)
                cell->attributesEnd = m_pos;
            if (hasPrefix(u'>') || hasPrefix(u'/'))
                return;
            const QString key = word().toLower();
            if (key.isEmpty())
                return;
            eatSpace();
            QString value = QStringLiteral("1");
            bool valueMissing = false;
            if (hasPrefix(u'=')) {
                ++m_pos;
                eatSpace();
                const qsizetype at = m_pos;
                value = word();
                valueMissing = m_pos == at;
            }
            if (cell)
                cell->valueMissing = valueMissing;
            if (cell && !value.isEmpty())
                cell->readSpan(key, value);
            if (m_measuring)
                tag.attributes.append({ key, value });
        }
        if (cell)
            cell->attributesEnd = m_len;
    }

    OpenTag readOpenTag()
    {
        OpenTag tag;
        tag.name = word().toLower();
        const bool cell = tag.name == QLatin1String("td") || tag.name == QLatin1String("th");
        if (m_pos < m_len && m_in.at(m_pos).isSpace())
            attributes(tag, cell);
        while (m_pos < m_len && m_in.at(m_pos) != QLatin1Char('>')) {
            if (m_in.at(m_pos) == QLatin1Char('/'))
                tag.closed = true;
            ++m_pos;
        }
        if (m_pos < m_len)
            ++m_pos;
        return tag;
    }

    // ---- what is handed on

    QStringView source(qsizetype from) const
    {
        return QStringView(m_in).sliced(from, m_pos - from);
    }

    void put(QStringView s)
    {
        if (!m_measuring)
            m_out += s;
    }

    // Whether the page goes on up to the token just read from from, a tag or
    // not: the reading ends at the bounds, the characters counted as the page
    // has them and the tags as they are handed on, each weighed by the
    // depth of the tables it stands in.
    bool fits(qsizetype from, bool tag)
    {
        m_weight = weight();
        const qint64 read = m_read + (m_pos - from) * m_weight;
        if (read > kMaxPageChars || (tag && m_tags + m_weight > kMaxPageTags))
            m_stopped = true;
        else
            m_read = read;
        return !m_stopped;
    }

    // The page's text up to end: words and paragraphs get their breaks.
    void text(qsizetype end)
    {
        const bool hidden = hiddenText();
        const qint64 weight = this->weight();
        qsizetype copied = m_pos;
        for (qsizetype i = m_pos; i < end;) {
            const QChar c = m_in.at(i);
            qsizetype next = i + 1;
            if (c == QLatin1Char('&'))
                next = referenceEnd(i, end);
            else if (c.isHighSurrogate() && next < end && m_in.at(next).isLowSurrogate())
                ++next;
            if (m_read + (next - i) * weight > kMaxPageChars) {
                end = i;
                m_stopped = true;
                break;
            }
            m_read += (next - i) * weight;
            if (!hidden) {
                const bool space = isBreakingSpace(c);
                if (m_paragraph >= kMaxParagraphChars && canBreakParagraph()) {
                    if (m_tags + weight > kMaxPageTags) {
                        end = i;
                        m_stopped = true;
                        break;
                    }
                    put(QStringView(m_in).sliced(copied, i - copied));
                    copied = i;
                    breakParagraph();
                } else if (!space && m_word >= kMaxWordLength) {
                    put(QStringView(m_in).sliced(copied, i - copied));
                    copied = i;
                    put(QStringView(&kBreakOpportunity, 1));
                    m_word = 0;
                }
                m_word = space ? 0 : m_word + 1;
                m_paragraph += next - i;
            }
            i = next;
        }
        if (m_sheet == Sheet::Collecting)
            collectSheet(copied, end);
        else if (!inDroppedStyle())
            put(QStringView(m_in).sliced(copied, end - copied));
        m_pos = end;
    }

    // Where the first element open stands that Qt lays out nothing of, or -1.
    qsizetype hiddenFrom() const
    {
        const auto it = std::find_if(m_chain.begin(), m_chain.end(), hidesText);
        return it == m_chain.end() ? -1 : qsizetype(it - m_chain.begin());
    }

    bool hiddenText() const { return hiddenFrom() >= 0; }

    // A paragraph can break unless its element nests as deep as any may and
    // is one that cannot simply end (a table's, or one Qt would not find).
    bool canBreakParagraph() const
    {
        if (m_chain.size() < kMaxElementNesting)
            return true;
        const QString& innermost = m_chain.last();
        return isPlainName(innermost) && innermost != QLatin1String("table")
            && !isTablePart(innermost);
    }

    // A paragraph break as the page's own "<p>" would make it.
    void breakParagraph()
    {
        if (m_chain.size() >= kMaxElementNesting) {
            put(QString(QLatin1String("</") + m_chain.last() + QLatin1Char('>')));
            truncate(m_chain.size() - 1);
        }
        if (!m_chain.isEmpty() && m_chain.last() == QLatin1String("p"))
            truncate(m_chain.size() - 1);
        push(QStringLiteral("p"));
        put(u"<p>");
        m_tags += weight();
        m_paragraph = 0;
        m_word = 0;
    }

    void breakLongParagraph()
    {
        if (m_paragraph >= kMaxParagraphChars && !hiddenText() && canBreakParagraph()) {
            breakParagraph();
        }
    }

    // The tag read from at, as the page has it; one that begins a paragraph
    // or a line also ends the word before it.
    void keep(qsizetype at, const QString& name)
    {
        put(source(at));
        m_tags += m_weight;
        const bool paragraph = startsParagraph(name);
        m_paragraph = paragraph ? 0 : m_paragraph + (m_pos - at);
        if (paragraph || name == QLatin1String("br"))
            m_word = 0;
    }

    // The tag read from at, replaced (or left out when replacement is empty).
    void replace(qsizetype at, QStringView replacement)
    {
        put(replacement);
        if (!replacement.isEmpty())
            m_word = 0;
        if (replacement.startsWith(QLatin1Char('<')))
            m_tags += m_weight;
        m_paragraph += m_pos - at;
    }

    // The page is cut: every element open ends, so that the line saying so
    // stands on its own.
    void cut()
    {
        endSheet();
        for (qsizetype i = m_chain.size() - 1; i >= 0; --i) {
            if (isPlainName(m_chain.at(i)) && !m_dropped.at(i))
                m_out += QLatin1String("</") + m_chain.at(i) + QLatin1Char('>');
        }
        m_out += QLatin1String("<p>") + PageCutLine().toHtmlEscaped() + QLatin1String("</p>");
    }

    // ---- the chain of open elements, as Qt's reader nests them

    // Every table in the chain has its grid. A table that stood in another
    // one outside its cells is never ended by Qt's importer while the outer
    // one lasts: what follows in the outer table, later tables too, goes into
    // its last cell.
    int tableDepth() const
    {
        int depth = int(m_grids.size());
        for (const Grid& g : m_grids)
            depth += g.ghosts;
        return depth;
    }

    // What the layout pays for a character or a tag at this depth: a table
    // lays its cells out more than once, so each level doubles it.
    qint64 weight() const { return qint64(1) << qMin(tableDepth(), kMaxTableNesting + 1); }

    bool chainHas(const QString& name) const { return m_chain.contains(name); }

    // An element that was left out still takes its place, so that the tags
    // that close it are left out too.
    void push(const QString& name, bool dropped = false, const OpenTag* tag = nullptr)
    {
        if (m_measuring)
            m_keys.append(dropped ? ElementKeys() : openKeys(name, tag));
        m_chain.append(name);
        m_dropped.append(dropped);
        m_listItems.append(0);
        m_listTags.append(QString());
        if (dropped || name != QLatin1String("table"))
            return;
        Grid grid;
        grid.at = m_chain.size() - 1;
        grid.depth = tableDepth() + 1;
        grid.size = m_created++;
        if (m_measuring)
            m_sizes.emplace_back();
        m_grids.push_back(std::move(grid));
    }

    void truncate(qsizetype n)
    {
        while (!m_grids.empty() && m_grids.back().at >= n) {
            const Grid closed = m_grids.back();
            m_grids.pop_back();
            if (!m_grids.empty() && !inCell(m_grids.back().at, closed.at))
                m_grids.back().ghosts += 1 + closed.ghosts;
        }
        if (m_measuring) {
            for (qsizetype i = m_keys.size() - 1; i >= n; --i)
                closeKeys(m_keys[i]);
            m_keys.resize(n);
        }
        m_chain.resize(n);
        m_dropped.resize(n);
        m_listItems.resize(n);
        m_listTags.resize(n);
    }

    // Whether a cell stands in the chain between two of its elements.
    bool inCell(qsizetype outer, qsizetype inner) const
    {
        for (qsizetype i = outer + 1; i < inner; ++i) {
            const QString& e = m_chain.at(i);
            if (!m_dropped.at(i) && (e == QLatin1String("td") || e == QLatin1String("th")))
                return true;
        }
        return false;
    }

    // ---- the tables' grids

    TableSize* sizeOf(size_t index) { return index < m_sizes.size() ? &m_sizes[index] : nullptr; }

    void charge(Grid& grid)
    {
        const qint64 cells = gridCells(grid.rows, grid.columns, grid.depth);
        m_cells += cells - grid.cells;
        grid.cells = cells;
    }

    void startRow(Grid& grid)
    {
        ++grid.rows;
        grid.nextColumn = 0;
        if (m_measuring) {
            TableSize& size = m_sizes[grid.size];
            ++size.rows;
            size.cellsInRow = 0;
            return;
        }
        charge(grid);
    }

    void placeCell(Grid& grid, int colSpan, int rowSpan)
    {
        if (m_measuring) {
            TableSize& size = m_sizes[grid.size];
            size.mostCells = qMax(size.mostCells, ++size.cellsInRow);
            return;
        }
        const int row = grid.rows - 1;
        const int start = grid.freeColumn(row);
        grid.nextColumn = start + colSpan;
        grid.columns = qMax(grid.columns, grid.nextColumn);
        grid.spans.resize(size_t(grid.columns));
        for (int c = start; c < grid.nextColumn; ++c)
            grid.spans[size_t(c)] = { row, rowSpan, colSpan };
        charge(grid);
    }

    // Ends every table open, and shows the page's tables from here on as text.
    void endTables()
    {
        for (size_t i = 0; i < m_grids.size(); ++i)
            put(u"</table>");
        if (!m_grids.empty())
            truncate(m_grids.front().at);
        m_exhausted = true;
        std::fill(m_tables.begin(), m_tables.end(), true);
    }

    void openTag(const OpenTag& tag, qsizetype lt)
    {
        const QString& name = tag.name;
        const bool row = name == QLatin1String("tr");
        const bool cell = name == QLatin1String("td") || name == QLatin1String("th");
        const QStringView asText = cell ? u" " : u"<br>";

        // Where Qt puts the element: a cell or row without its table gets one.
        QList<QString> implicit;
        if (name == QLatin1String("td") && !chainHas(QStringLiteral("tr")))
            implicit = { QStringLiteral("table"), QStringLiteral("tr") };
        else if (row && !chainHas(QStringLiteral("table")))
            implicit = { QStringLiteral("table") };
        const qsizetype depth = m_chain.size() + implicit.size();
        const auto element = [&](qsizetype i) -> const QString& {
            return i < m_chain.size() ? m_chain.at(i) : implicit.at(i - m_chain.size());
        };
        qsizetype parent = depth; // the new element's parent is [parent - 1]
        if (parent > 0 && notSelfNesting(name) && element(parent - 1) == name)
            --parent;
        while (parent > 0
            && (!allowedIn(name, element(parent - 1)) || mayNotHaveChildren(element(parent - 1))))
            --parent;

        // Qt lays out nothing of what a head, title, style or script holds,
        // yet a table, row, cell or list in there ends or moves on the ones
        // around it when it closes: what a head does not hold is left out.
        const qsizetype hidden = hiddenFrom();
        if (hidden >= 0 && parent > hidden && !keptWhenHidden(name)) {
            truncate(qMin(parent, m_chain.size()));
            if (!tag.closed && !mayNotHaveChildren(name) && !name.isEmpty())
                push(name, true);
            return replace(lt, QStringView());
        }

        // An element without a name where a table holds rows or cells can
        // become one of them in Qt's importer: it shows nothing, and goes.
        if (name.isEmpty() && parent > 0 && holdsRowsOrCells(element(parent - 1)))
            return replace(lt, QStringView());

        // A paragraph closes the one it stands in, past inline elements, rows
        // and tables.
        if (name == QLatin1String("p")) {
            for (qsizetype i = m_chain.size() - 1; i >= 0; --i) {
                if (m_dropped.at(i))
                    continue;
                if (m_chain.at(i) == QLatin1String("p")) {
                    parent = i;
                    break;
                }
                if (stopsParagraphSearch(m_chain.at(i)))
                    break;
            }
        }

        if (name == QLatin1String("table")) {
            const bool flat = m_exhausted || (!m_tables.empty() && m_tables.back())
                || tableDepth() >= kMaxTableNesting;
            if (!tag.closed)
                m_tables.push_back(flat);
            if (flat)
                return replace(lt, u"<br>");
        } else if (isTablePart(name) && !m_tables.empty() && m_tables.back()) {
            return replace(lt, cell || row ? asText : QStringView());
        }
        if (!implicit.isEmpty() && (m_exhausted || tableDepth() >= kMaxTableNesting))
            return replace(lt, asText);
        if (depth >= kMaxElementNesting)
            return replace(lt, QStringView());

        // Its place in a table: the table it starts, or the innermost one left
        // open above it.
        const bool newGrid = !implicit.isEmpty();
        Grid* grid = nullptr;
        for (auto it = m_grids.rbegin(); !newGrid && it != m_grids.rend(); ++it) {
            if (it->at < parent) {
                grid = &*it;
                break;
            }
        }
        const bool inRow = cell && parent > 0 && element(parent - 1) == QLatin1String("tr");
        const bool startsRow = row || (cell && newGrid);
        int colSpan = 1;
        int rowSpan = 1;
        bool rewrite = false;
        if (inRow && (newGrid || grid)) {
            const int rowIndex = newGrid ? 0 : grid->rows - 1;
            const TableSize* size = sizeOf(newGrid ? m_created : grid->size);
            const int mostColumns = size ? qBound(1, size->mostCells, kMaxSpan) : kMaxSpan;
            const int rowsLeft = size ? qBound(1, size->rows - rowIndex, kMaxSpan) : kMaxSpan;
            colSpan = qMin(tag.colSpan, mostColumns);
            rowSpan = qMin(tag.rowSpan, rowsLeft);
            rewrite = tag.spanGiven
                && (!tag.plainSpans || colSpan != tag.colSpan || rowSpan != tag.rowSpan);
        }
        if (!m_measuring && (startsRow || inRow) && (newGrid || grid)) {
            const qint64 before = grid ? grid->cells : 0;
            const int rows = (grid ? grid->rows : 0) + (startsRow ? 1 : 0);
            int columns = grid ? grid->columns : 0;
            if (inRow)
                columns = qMax(columns, (grid ? grid->freeColumn(rows - 1) : 0) + colSpan);
            const int depth = grid ? grid->depth : tableDepth() + 1;
            if (m_cells - before + gridCells(rows, columns, depth) > kMaxTableCells) {
                endTables();
                return replace(lt, asText);
            }
        }

        for (const QString& e : implicit) {
            push(e);
            if (e == QLatin1String("tr"))
                startRow(m_grids.back());
        }
        truncate(parent);
        if (row && !m_grids.empty())
            startRow(m_grids.back());
        if (inRow && !m_grids.empty())
            placeCell(m_grids.back(), colSpan, rowSpan);
        // A style sheet that would cost more than is left is left out, its
        // text too.
        if (!m_measuring && name == QLatin1String("style") && !tag.closed) {
            if (StyleSheetCost(m_styles) > m_styles.steps) {
                m_styles.leftOut = true;
                push(name, true);
                return replace(lt, QStringView());
            }
            m_sheet = Sheet::Collecting;
        }
        // Qt's importer marks every item of a list changed as it adds one,
        // so a long list ends and a new one like it goes on.
        if (name == QLatin1String("li") && parent > 0 && parent <= m_chain.size()
            && isList(m_chain.at(parent - 1)) && !m_dropped.at(parent - 1)
            && ++m_listItems[parent - 1] > kMaxListItems) {
            const QString& list = m_chain.at(parent - 1);
            const QString& own = m_listTags.at(parent - 1);
            put(QStringLiteral("</%1>").arg(list));
            put(own.isEmpty() ? QStringLiteral("<%1>").arg(list) : own);
            m_listItems[parent - 1] = 1;
        }
        // Qt never nests under an element without a name ("<=" in text).
        if (!tag.closed && !mayNotHaveChildren(name) && !name.isEmpty()) {
            push(name, false, &tag);
            // Its tag, for a long list to go on in; one that runs to the
            // page's end, in an open quote say, would take in what follows.
            if (isList(name) && m_pos - lt <= 1024 && m_in.at(m_pos - 1) == u'>')
                m_listTags.last() = QStringView(m_in).sliced(lt, m_pos - lt).toString();
        } else if (m_measuring && !name.isEmpty()) {
            ElementKeys leaf = openKeys(name, &tag);
            closeKeys(leaf);
        }

        if (!rewrite)
            return keep(lt, name);
        if (tag.attributesEnd >= m_len) {
            // The attributes run to the page's end, perhaps in an open quote
            // that would take in spans put after them: the tag is written anew.
            put(QStringLiteral("<%1 colspan=%2 rowspan=%3>").arg(name).arg(colSpan).arg(rowSpan));
        } else {
            // The last span given is the one Qt takes.
            put(QStringView(m_in).sliced(lt, tag.attributesEnd - lt));
            put(QStringLiteral("%1 colspan=%2 rowspan=%3 ")
                    .arg(tag.valueMissing ? QStringLiteral("\"\"") : QString())
                    .arg(colSpan)
                    .arg(rowSpan));
            put(QStringView(m_in).sliced(tag.attributesEnd, m_pos - tag.attributesEnd));
        }
        m_tags += m_weight;
        m_paragraph = 0;
        m_word = 0;
    }

    void closeTag(const QString& name, qsizetype lt)
    {
        const qsizetype at = m_chain.lastIndexOf(name);
        if (at >= 0 && m_dropped.at(at)) {
            truncate(at);
            return replace(lt, QStringView());
        }
        if (name == QLatin1String("table")) {
            const bool flat = !m_tables.empty() && m_tables.back();
            if (!m_tables.empty())
                m_tables.pop_back();
            if (flat)
                return replace(lt, u"<br>");
        } else if (isTablePart(name) && !m_tables.empty() && m_tables.back()) {
            return replace(lt, QStringView());
        }
        if (at < 0)
            return replace(lt, QStringView()); // Qt passes over it too
        truncate(at);
        keep(lt, QString());
    }

    // ---- style sheets

    // The keys of an element handed on under the chain, counted as open.
    ElementKeys openKeys(const QString& name, const OpenTag* tag)
    {
        ElementKeys e;
        e.counted = true;
        e.openedAt = m_opened++;
        // Qt's reader tries each element on its own, and as an ancestor of
        // each below it, up to its root node.
        m_styles.allTries += 1;
        m_styles.depth = qMax(m_styles.depth, int(m_chain.size()) + 1);
        // It, and the node its end begins.
        int& children = m_keys.isEmpty() ? m_rootChildren : m_keys.last().children;
        children += 2;
        m_styles.siblings = qMax(m_styles.siblings, children);
        e.keys.append(name);
        if (tag) {
            e.attributes = int(tag->attributes.size());
            m_styles.attributes = qMax(m_styles.attributes, e.attributes);
            for (const auto& [key, value] : tag->attributes) {
                const QString attribute = QLatin1Char('[') + key;
                e.keys.append(attribute);
                e.values.append({ attribute, value.size() });
                m_styles.longestValue = qMax(m_styles.longestValue, value.size());
                if (key == QLatin1String("id"))
                    e.keys.append(QLatin1Char('#') + value.toLower());
                if (key == QLatin1String("class")) {
                    const QString classes = value.toLower();
                    for (qsizetype i = 0; i < classes.size();) {
                        while (i < classes.size() && classes.at(i).isSpace())
                            ++i;
                        const qsizetype start = i;
                        while (i < classes.size() && !classes.at(i).isSpace())
                            ++i;
                        if (i > start)
                            e.keys.append(QLatin1Char('.') + classes.sliced(start, i - start));
                    }
                }
            }
        }
        std::sort(e.keys.begin(), e.keys.end());
        e.keys.erase(std::unique(e.keys.begin(), e.keys.end()), e.keys.end());
        return e;
    }

    // An element ends: it was tried for each element opened since it opened.
    void closeKeys(const ElementKeys& e)
    {
        if (!e.counted)
            return;
        const double below = m_opened - e.openedAt;
        m_styles.allTries += below;
        m_styles.attributeTries += below * e.attributes;
        for (const QString& key : e.keys)
            m_styles.tries[key] += below;
        for (const auto& [key, length] : e.values)
            m_styles.valueChars[key] += below * double(length);
    }

    bool inDroppedStyle() const
    {
        for (qsizetype i = 0; i < m_chain.size(); ++i) {
            if (m_dropped.at(i) && m_chain.at(i) == QLatin1String("style"))
                return true;
        }
        return false;
    }

    // The text of a style sheet, as Qt's reader reads it: with its
    // character references (numeric ones and the five of markup; any other
    // counts as the characters it is written with), and where each of its
    // characters stands in the page's text.
    void collectSheet(qsizetype from, qsizetype to)
    {
        const qsizetype base = m_sheetRaw.size() - from;
        m_sheetRaw += QStringView(m_in).sliced(from, to - from);
        for (qsizetype i = from; i < to;) {
            const QChar c = m_in.at(i);
            qsizetype next = i + 1;
            QChar decoded = c;
            if (c == QLatin1Char('&')) {
                const qsizetype end = referenceEnd(i, to);
                if (end > i + 1) {
                    const QStringView e = QStringView(m_in).sliced(i + 1, end - i - 2);
                    const QChar known = referenceChar(e);
                    if (!known.isNull()) {
                        decoded = known;
                        next = end;
                    }
                }
            }
            m_sheetText += decoded;
            m_sheetAt.push_back(base + i);
            i = next;
        }
    }

    static QChar referenceChar(QStringView e)
    {
        if (e.size() > 1 && e.at(0) == QLatin1Char('#')) {
            e = e.sliced(1);
            int numberBase = 10;
            if (e.at(0).toLower() == QLatin1Char('x')) {
                e = e.sliced(1);
                numberBase = 16;
            }
            bool ok = false;
            const uint code = e.toUInt(&ok, numberBase);
            if (!ok)
                return {};
            return code < 0x80 ? QChar(char16_t(code)) : QChar(0xFFFD);
        }
        static const std::array<std::pair<QLatin1String, char16_t>, 5> markup { {
            { QLatin1String("amp"), u'&' },
            { QLatin1String("lt"), u'<' },
            { QLatin1String("gt"), u'>' },
            { QLatin1String("quot"), u'"' },
            { QLatin1String("apos"), u'\'' },
        } };
        for (const auto& [name, c] : markup) {
            if (e == name)
                return QChar(c);
        }
        return {};
    }

    // The sheet ends where Qt's reader ends it, at the first tag after it:
    // what of it fits is handed on, as the page has it.
    void endSheet()
    {
        if (m_sheet != Sheet::Collecting) {
            m_sheet = Sheet::None;
            return;
        }
        m_sheet = Sheet::None;
        m_sheetAt.push_back(m_sheetRaw.size());
        bool whole = false;
        const auto kept = KeptStyleRules(m_sheetText, m_styles, &whole);
        if (whole) {
            put(m_sheetRaw);
        } else {
            for (const auto& [begin, end] : kept) {
                const qsizetype from = m_sheetAt[size_t(begin)];
                put(QStringView(m_sheetRaw).sliced(from, m_sheetAt[size_t(end)] - from));
                put(u"\n");
            }
        }
        m_sheetRaw.clear();
        m_sheetText.clear();
        m_sheetAt.clear();
    }

    const QString& m_in;
    const qsizetype m_len;
    std::vector<TableSize>& m_sizes;
    PageStyles& m_styles;
    const bool m_measuring;
    qsizetype m_pos = 0;
    QString m_out;
    QList<QString> m_chain;
    QList<bool> m_dropped; // by element of the chain: left out
    // By element of the chain: for a list, its items handed on since it
    // began, and its own tag as the page wrote it.
    QList<int> m_listItems;
    QList<QString> m_listTags;
    std::vector<bool> m_tables; // the page's own tables: true where flattened
    std::vector<Grid> m_grids; // the tables in the chain, outermost first
    size_t m_created = 0; // tables begun so far
    qint64 m_cells = 0; // grid cells of every table so far
    bool m_exhausted = false; // tables are shown as text from here on
    qint64 m_read = 0; // characters read, weighed
    qint64 m_tags = 0; // tags handed on, weighed
    qint64 m_weight = 1; // of the token being handed on
    int m_word = 0; // characters since the last break opportunity
    qsizetype m_paragraph = 0; // characters since the last paragraph began
    bool m_stopped = false;
    QList<ElementKeys> m_keys; // by element of the chain, while measuring
    double m_opened = 0; // elements handed on so far
    int m_rootChildren = 0;
    enum class Sheet { None, Collecting };
    Sheet m_sheet = Sheet::None; // in the text of a style sheet
    QString m_sheetRaw; // its text as the page has it
    QString m_sheetText; // as Qt's reader reads it
    std::vector<qsizetype> m_sheetAt; // by character of that, its place in the first
};

} // namespace

QString PageCutLine()
{
    return QStringLiteral("(The page is cut here: the rest is more than can be shown.)");
}

QString BoundHtml(const QString& html, PageStyles* styles)
{
    PageStyles own;
    PageStyles& page = styles ? *styles : own;
    std::vector<TableSize> sizes;
    Bounder(html, sizes, page, true).run();
    return Bounder(html, sizes, page, false).run();
}
