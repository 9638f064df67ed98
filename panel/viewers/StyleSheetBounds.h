#pragma once
// What a page's style sheets may hand Qt's reader. The reader tries every
// rule of every sheet on each element as it reads it and again on each of
// the element's ancestors (for the background it inherits); a rule whose
// last part names an element is tried only where the name matches, any
// other (a class, an attribute, "*", a rule in @media) everywhere. Where the
// last part matches, "A B" and "A > B" walk up the ancestors, "A + B" and
// "A ~ B" along the siblings, each of which the reader finds anew among its
// parent's children; a class or an attribute is looked up among the
// element's attributes, a class split out of its value. So 2,000 rules over
// 30,000 elements take 20 s, and 20,000 rules, or one "A ~ B" over 5,000
// siblings, never end.
// The page's elements give each rule a cost, a bound of those steps; the
// rules of its sheets (in <style>, linked, imported) are kept in the page's
// order while their costs fit kMaxStyleSteps and their text
// kMaxStyleSheetChars, and the rest is left out; StylesLeftOutLine() says
// so at the page's end.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <utility>

// About 10 ns each.
inline constexpr double kMaxStyleSteps = 48e6;
inline constexpr qsizetype kMaxStyleSheetChars = 512 * 1024;

// What the page's elements offer the rules, as BoundHtml finds them, and
// what is left of the bounds.
struct PageStyles {
    // By key ("b", ".class", "#id", "[attribute"): how often an element
    // with it is tried, as itself or as an ancestor of an element read.
    QHash<QString, double> tries;
    // By "[attribute": the characters of its values, times as often.
    QHash<QString, double> valueChars;
    double allTries = 0; // every element as itself and as an ancestor
    double attributeTries = 0; // the attributes of those
    int depth = 0; // of the deepest element
    int siblings = 0; // the most nodes under one element
    int attributes = 0; // the most on one element
    qsizetype longestValue = 0; // of any attribute

    // What is left.
    double steps = kMaxStyleSteps;
    qsizetype chars = kMaxStyleSheetChars;
    bool leftOut = false; // some rule or sheet was left out
};

// What a sheet costs before its rules: the reader looks into every sheet
// for every element it tries.
double StyleSheetCost(const PageStyles& styles);

// The parts of sheet that are kept, as [begin, end) in it, in their order;
// what they take is taken off styles, the sheet's own cost too. Nothing is
// kept when that cost does not fit. whole: whether nothing was left out.
QList<std::pair<qsizetype, qsizetype>> KeptStyleRules(
    QStringView sheet, PageStyles& styles, bool* whole = nullptr);

// sheet with only the parts kept (a linked or imported one: an empty one
// costs nothing).
QString BoundStyleSheet(const QString& sheet, PageStyles& styles);

// The line at the end of a page some of whose style rules were left out.
QString StylesLeftOutLine();
