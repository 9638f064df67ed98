#pragma once
// Pages that held Qt's reader and layout for tens of seconds or for good,
// far under the read bounds, built at test time: for the web viewer's and
// the update window's tests and for bench_pages. Each shows "start" first
// and "end" last, unless it is cut.

#include <QByteArray>

namespace LayoutPages {

inline QByteArray repeated(const QByteArray& piece, int n)
{
    QByteArray out;
    out.reserve(piece.size() * qsizetype(n));
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

// One word without a blank.
inline QByteArray longWord(int bytes)
{
    return "<p>start " + QByteArray(bytes, 'w') + " end</p>";
}

// Rows of one cell each that span far more rows and columns than the table has.
inline QByteArray spanningRows(int rows, int span)
{
    QByteArray html = "<p>start</p><table>";
    for (int r = 0; r < rows; ++r)
        html += "<tr><td colspan=" + QByteArray::number(span)
            + " rowspan=" + QByteArray::number(span) + ">r" + QByteArray::number(r) + "</td></tr>";
    html += "</table><p>end</p>";
    return html;
}

// A plain table of two cells a row.
inline QByteArray manyRows(int rows)
{
    QByteArray html = "<p>start</p><table>";
    for (int r = 0; r < rows; ++r)
        html += "<tr><td>a" + QByteArray::number(r) + "</td><td>b</td></tr>";
    html += "</table><p>end</p>";
    return html;
}

// Ordinary words, lines of them, one paragraph for the layout.
inline QByteArray words(qsizetype bytes)
{
    static const QByteArray kWords[] = { "lorem", "ipsum", "dolor", "sit", "amet", "tempor" };
    QByteArray html = "start ";
    for (int i = 0; html.size() < bytes; ++i)
        html += kWords[i % 6] + ((i % 12) == 11 ? "\n" : " ");
    html += "end";
    return html;
}

// Words inside tables nested depth deep.
inline QByteArray wordsInTables(int depth, qsizetype bytes)
{
    return repeated("<table><tr><td>", depth) + words(bytes);
}

// Tables in tables, never closed.
inline QByteArray nestedTables(int depth)
{
    return "start" + repeated("<table><tr><td>", depth) + "end";
}

// Line breaks alone, one paragraph of them.
inline QByteArray lineBreaks(int n)
{
    return "start" + repeated("x<br>", n) + "end";
}

// Preformatted text of n lines, each what line holds (empty: a line end
// alone).
inline QByteArray preformattedLines(int n, const QByteArray& line)
{
    return "<p>start</p><pre>" + repeated(line + "\n", n) + "</pre><p>end</p>";
}

// Pictures of the size their attributes give (the page names no file: each
// shows the placeholder, scaled), n of them one under another, between
// "start" and "end".
inline QByteArray pictures(int n, const QByteArray& width, const QByteArray& height)
{
    return "<p>start</p>" + repeated("<img width=" + width + " height=" + height + "><br>", n)
        + "x<p>end</p>";
}

// Paragraphs of one word, each with what style gives it.
inline QByteArray styledParagraphs(int n, const QByteArray& style)
{
    return "<p>start</p>" + repeated("<p style=\"" + style + "\">w</p>", n) + "<p>end</p>";
}

// Paragraphs of one word under a style sheet.
inline QByteArray styleSheetParagraphs(int n, const QByteArray& sheet)
{
    return "<style>" + sheet + "</style><p>start</p>" + repeated("<p>w</p>", n) + "<p>end</p>";
}

// Words in a table one pixel wide, whose cell Qt narrows to a letter a line.
inline QByteArray narrowTable(qsizetype bytes)
{
    return "<table width=1><tr><td>" + words(bytes) + "</td></tr></table>";
}

// A sheet of n rules, each of which Qt tries on every "b" and walks up from
// it through the elements around it.
inline QByteArray universalSheet(int n)
{
    QByteArray sheet;
    for (int i = 0; i < n; ++i)
        sheet += "*[title=\"t" + QByteArray::number(i) + "\"] b {color:red}\n";
    return sheet;
}

// Such a sheet over elements elements.
inline QByteArray manyRules(int n, int elements)
{
    return "<style>" + universalSheet(n) + "</style><p>start</p><p>"
        + repeated("<b>x</b>", elements) + "</p><p>end</p>";
}

// A table whose sizes, given as attributes and as style, each reach size.
inline QByteArray largeTable(const QByteArray& size)
{
    const QByteArray px = size + "px";
    return "<p>start</p><table height=" + size + " border=" + size + " cellpadding=" + size
        + " cellspacing=" + size + " style=\"height:" + px + "; margin:" + px + "; padding:" + px
        + "\"><tr><td height=" + size + " style=\"padding:" + px + "; border:" + px
        + " solid\">x</td></tr></table><p>end</p>";
}

// A rule that finds each sibling anew among its parent's children, over
// siblings siblings.
inline QByteArray followingSiblings(int siblings)
{
    return "<style>i ~ b {color:red}</style><p>start</p><p><i>a</i>"
        + repeated("<b>x</b>", siblings) + "</p><p>end</p>";
}

// Style sheets of one rule each, each of which Qt's reader looks into for
// every element it tries, over elements elements.
inline QByteArray manySheets(int sheets, int elements)
{
    return repeated("<style>q {color:red}</style>", sheets) + "<p>start</p><p>"
        + repeated("<b>x</b>", elements) + "</p><p>end</p>";
}

// Elements under a sheet the page links to (and what that imports).
inline QByteArray linkedSheet(const QByteArray& href, int elements)
{
    return "<html><head><link rel=stylesheet type=\"text/css\" href=\"" + href
        + "\"></head><body><p>start</p><p>" + repeated("<b>x</b>", elements) + "</p><p>end</p>";
}

} // namespace LayoutPages
