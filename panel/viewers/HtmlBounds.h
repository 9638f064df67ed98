#pragma once
// Qt's HTML reader and layout take time that a page of a few hundred bytes can
// make endless: the reader's time grows with the square of the nesting and
// with every element, the layout's doubles with every level of nested tables,
// grows with the square of a word's length and with the length of a
// paragraph, and a table is built and laid out cell by cell of the grid that
// its rows and spans make. Pages from files and from the network pass through
// BoundHtml first, which bounds what reaches Qt:
// - tables deeper than kMaxTableNesting are flattened (a cell becomes a
//   blank, a row a line break), and elements deeper than kMaxElementNesting
//   lose their tags, their text stays;
// - a word longer than kMaxWordLength gets a break opportunity (U+200B), and
//   a paragraph longer than kMaxParagraphChars a paragraph break;
// - a cell spans no more rows than its table has left and no more columns
//   than the most cells a row of its table holds, kMaxSpan at most;
// - the tables of a page lay out kMaxTableCells cells of their grids in all,
//   a row counting as one cell at least; where that is reached the open
//   tables end and the rest of the page's tables are shown as text;
// - a page is read up to kMaxPageChars characters, and until it has handed
//   on kMaxPageTags tags; the rest is cut, and PageCutLine() says so;
// - a list ends after kMaxListItems items and a new one with its tag goes
//   on (Qt's importer takes time with the square of a list's items; an
//   ordered list counts from 1 again);
// - in a head, title, style or script, which Qt lays out nothing of, only
//   the tags a head holds are handed on: a table in there would upset the
//   tables around it;
// - an element without a name where a table holds rows or cells is left
//   out, as Qt's importer can make a cell of it;
// - a style sheet keeps the rules its cost leaves (StyleSheetBounds.h), the
//   page's elements counted first; a sheet whose own cost no longer fits is
//   left out with its text.
// A table's layout lays its cells out more than once, so what stands inside
// tables weighs double for each level (its cells, characters and tags). A
// table that Qt's importer never ends (one that stood in another outside its
// cells) counts as a level for what follows it in the outer table.
// The tags are read as Qt's reader reads them (blanks after "<", quoted
// words, character references, comments), and its rules for where an element
// goes are followed, so that what is left is no larger for it either.

#include <QString>

inline constexpr int kMaxTableNesting = 6;
inline constexpr int kMaxElementNesting = 64;
inline constexpr int kMaxWordLength = 256;
inline constexpr int kMaxParagraphChars = 32 * 1024;
inline constexpr int kMaxSpan = 64;
inline constexpr qint64 kMaxTableCells = 3000;
inline constexpr qsizetype kMaxPageChars = 1024 * 1024;
inline constexpr int kMaxPageTags = 40000;
inline constexpr int kMaxListItems = 500;

// The line at the end of a page that was cut.
QString PageCutLine();

struct PageStyles;

// styles, when given (fresh), gets what the page's elements offer the style
// rules, and keeps what is left of their bounds for the sheets the page
// links to.
QString BoundHtml(const QString& html, PageStyles* styles = nullptr);
