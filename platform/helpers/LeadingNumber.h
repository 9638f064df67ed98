#pragma once
// The leading-number rule for numbers held as text (parameter slots, reply
// codes, listing fields): leading blanks skipped, an optional sign, digits with
// at most one decimal point, blanks between digits ignored; reading stops at
// the first other character. A text without a number reads as 0.

#include <QString>

// `consumed` receives how many characters made up the number (0 when none).
double LeadingNumber(const QString& text, qsizetype* consumed = nullptr);

// The same, as a whole number rounded half to even and clamped to 32 bits.
qint32 LeadingInt(const QString& text);

// The same rule read as a whole number of 64 bits, without passing through
// floating point: the digits after a decimal point are dropped. False (and
// *value 0) when the number does not fit; a text without a number reads as 0.
bool LeadingInt64(const QString& text, qint64* value);

// The value of a text as the standard value-of-text function reads it: the
// leading number, then an exponent with at least one digit ("1e6"); reading
// stops at the first other character; 0 when there is none.
double ValueOfText(const QString& text);
