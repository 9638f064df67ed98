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
#include "panel/viewers/PageSizeBounds.h"
#include "panel/viewers/StyleSheetBounds.h"

// Empty when doc keeps the bounds that make its layout end; else what it
// holds beyond them. Tables: their grids' cells in all. Words: the longest
// run of characters without a break opportunity (an inline object may join
// two runs; Qt's layout breaks at a picture). Paragraphs: the longest block.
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
                || c == QChar::LineSeparator || c == QChar(0x200B)
                || c == QChar::ObjectReplacementCharacter;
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

// Empty when doc, laid out, keeps the bounds of its sizes (PageSizeBounds.h):
// its pictures and its height; else what it holds beyond them.
inline QString SizeBoundFault(QTextDocument* doc)
{
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QTextImageFormat image = f.toImageFormat();
            if (!(image.width() <= kMaxElementSide + 0.5
                    && image.height() <= kMaxElementSide + 0.5))
                return QStringLiteral("a picture of %1 x %2")
                    .arg(image.width())
                    .arg(image.height());
        }
    }
    const qreal height = doc->documentLayout()->documentSize().height();
    if (!(height <= kMaxPageHeight))
        return QStringLiteral("a page %1 high").arg(height);
    return {};
}

// Empty when a page of LayoutPages.h, shown in doc, lays out whole within
// the bounds and runs from its "start" to its "end", or to the line that
// says it was cut, with or without the line that says style rules were left
// out before that; else what is wrong.
inline QString ShownPageFault(QTextDocument* doc, bool cut)
{
    LayOutWhole(doc);
    QString fault = LayoutBoundFault(doc);
    if (fault.isEmpty())
        fault = SizeBoundFault(doc);
    if (!fault.isEmpty())
        return fault;
    QString text = doc->toPlainText().trimmed();
    text.remove(QLatin1Char('\n') + StylesLeftOutLine());
    if (!text.startsWith(QStringLiteral("start")))
        return QStringLiteral("the page does not begin with \"start\": %1").arg(text.left(40));
    const QString last = cut ? PageCutLine() : QStringLiteral("end");
    if (!text.endsWith(last))
        return QStringLiteral("the page does not end with \"%1\": %2").arg(last, text.right(40));
    return {};
}
