#pragma once
// What a document laid out from a bounded page may hold (HtmlBounds.h): for
// the tests of the web viewer and the update window and the page reader's
// fuzz target.

#include <QAbstractTextDocumentLayout>
#include <QList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "panel/viewers/HtmlBounds.h"

// Empty when doc keeps the bounds that make its layout end; else what it
// holds beyond them. Tables: their grids' cells in all. Words: the longest
// run of characters without a break opportunity (an inline object may join
// two runs). Paragraphs: the longest block.
inline QString LayoutBoundFault(QTextDocument* doc)
{
    qint64 cells = 0;
    QList<QTextFrame*> frames { doc->rootFrame() };
    while (!frames.isEmpty()) {
        QTextFrame* frame = frames.takeLast();
        if (auto* table = qobject_cast<QTextTable*>(frame))
            cells += qint64(table->rows()) * table->columns();
        frames += frame->childFrames();
    }
    if (cells > kMaxTableCells)
        return QStringLiteral("%1 table cells").arg(cells);
    int longestRun = 0;
    int longestBlock = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        longestBlock = qMax(longestBlock, int(text.size()));
        int run = 0;
        for (const QChar c : text) {
            const bool breaks = c == QLatin1Char(' ') || c == QLatin1Char('\t')
                || c == QChar::LineSeparator || c == QChar(0x200B);
            run = breaks ? 0 : run + 1;
            longestRun = qMax(longestRun, run);
        }
    }
    if (longestRun > 2 * kMaxWordLength + 1)
        return QStringLiteral("a word of %1 characters").arg(longestRun);
    if (longestBlock > kMaxParagraphChars + kMaxWordLength)
        return QStringLiteral("a paragraph of %1 characters").arg(longestBlock);
    if (doc->characterCount() > kMaxPageChars + kMaxPageChars / kMaxWordLength + 4096)
        return QStringLiteral("%1 characters").arg(doc->characterCount());
    return {};
}

// Lays the whole document out, as scrolling to its end would.
inline void LayOutWhole(QTextDocument* doc)
{
    doc->documentLayout()->blockBoundingRect(doc->lastBlock());
    doc->documentLayout()->documentSize();
}

// Empty when a page of LayoutPages.h, shown in doc, lays out whole within
// the bounds and runs from its "start" to its "end", or to the line that
// says it was cut; else what is wrong.
inline QString ShownPageFault(QTextDocument* doc, bool cut)
{
    LayOutWhole(doc);
    const QString fault = LayoutBoundFault(doc);
    if (!fault.isEmpty())
        return fault;
    const QString text = doc->toPlainText().trimmed();
    if (!text.startsWith(QStringLiteral("start")))
        return QStringLiteral("the page does not begin with \"start\": %1").arg(text.left(40));
    const QString last = cut ? PageCutLine() : QStringLiteral("end");
    if (!text.endsWith(last))
        return QStringLiteral("the page does not end with \"%1\": %2").arg(last, text.right(40));
    return {};
}
