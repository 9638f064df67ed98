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

} // namespace LayoutPages
