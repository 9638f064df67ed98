#pragma once
// The sizes of a page's document, bounded before its first layout. Qt's
// layout never ends once a line starts below about 2^23 pixels, and sizes get
// there from attributes, style attributes, style sheets and a picture's own
// pixels alike (one picture 8,389,000 high, two of 4,500,000, 5,000 of
// 2,000 x 2,000, a style sheet's margins over many paragraphs, many lines of
// one letter each). So the bounds apply to what Qt's importer made of the
// page, whatever gave it:
// - every picture's width and height, and every width, height, margin,
//   padding, border, spacing, indent and line height of a paragraph, table,
//   cell or frame, is at most kMaxElementSide (a percentage at most 100, a
//   line height 1,000 %); a picture too large is scaled down whole;
// - the page's height, laid out kMinPageWidth wide or wider, stays under
//   kMaxPageHeight: where the rest would pass it, the page is cut (at a
//   character, or at a row of a table of its own) and PageCutLine() says so.
// The height is taken without a layout, as a bound: a paragraph's lines but
// its last each fill more than half of the width (or hold one character, a
// blank aside, in a table's cell, which Qt lets shrink that far), every line is as tall as the
// paragraph's tallest font, a picture adds its own height, and a table's row
// is as tall as its tallest cell.

#include <QtGlobal>

class QTextDocument;

inline constexpr qreal kMaxElementSide = 16384;
inline constexpr qreal kMaxPageHeight = 4'000'000;
// The viewers never lay a page out narrower than this (they scroll sideways).
inline constexpr qreal kMinPageWidth = 200;

// Bounds doc, which must not be laid out meanwhile (its page size 0 x 0): Qt
// lays out at once what a change leaves otherwise. Pictures are asked of its
// resources. True when the page was cut.
bool BoundPageSizes(QTextDocument* doc);
