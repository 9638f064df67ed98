#pragma once
// Numbers of the option items that are held as text (Text Box Limit, the
// pie's small-slice share). They are written in the C locale and read with
// "." or "," as the decimal mark, so a settings file moves between locales.

#include <QString>
#include <optional>

#include "platform/helpers/LeadingNumber.h" // ValueOfText

// A stored number text: the whole text (blanks around it aside) must be a
// number, with "." or "," as the decimal mark.
std::optional<double> ReadNumberText(const QString& text);
// The C-locale text of a single-precision number, at most seven significant
// digits ("0.011", "0.05", "640000").
QString SingleText(double value);

// Text Box Limit: the answer's value, rounded, raised to 32000; nullopt when
// the answer is empty or the number does not fit 32 bits (nothing changes).
std::optional<QString> TextBoxLimitFromAnswer(const QString& answer);

// Small-slice share: the default answer for the current Tag (0.01 → "1%"),
// and the new Tag for an answer ("5%" and "5" → "0.05", "0" → "0"); nullopt
// for a negative or non-numeric answer.
QString SmallPercentDefaultAnswer(const QString& tag);
std::optional<QString> SmallPercentFromAnswer(const QString& answer);
