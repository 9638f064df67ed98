#pragma once
// Qt's HTML reader takes time that grows with the square of the nesting, and
// its layout time doubles with every level of nested tables; a small page can
// hold either forever. Pages from files and from the network pass through
// here first: tables deeper than kMaxTableNesting are flattened (a cell
// becomes a blank, a row a line break) and elements deeper than
// kMaxElementNesting lose their tags, their text stays. The tags are read as
// Qt's reader reads them (blanks after "<", quoted words, character
// references, comments), and its rules for where an element goes are
// followed, so that what is left is no deeper for it either.

#include <QString>

inline constexpr int kMaxTableNesting = 6;
inline constexpr int kMaxElementNesting = 64;

QString BoundHtmlNesting(const QString& html);
