/*
 * Estimates what a page's style rules would cost Qt's reader and picks the ones that still fit the
 * page's remaining budget. KeptStyleRules first charges for the sheet itself, then a SheetReader
 * moves one cursor through the text, measuring a rule's extent and its cost in the same pass.
 * Selectors are split at commas, parsed into compounds, and priced from the element counts in
 * PageStyles, whose steps and chars shrink with what is kept. Sheets therefore have to be passed
 * in page order with the same PageStyles, filled in beforehand, since an earlier sheet leaves less
 * for a later one.
 */
#include "panel/viewers/StyleSheetBounds.h"

#include <algorithm>

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
        || c == QLatin1Char('\r') || c == QLatin1Char('\f');
}

// A backslash counts as a name character so that an escape doesn't end the name; readName then
// steps over the character it escapes.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')
        || c.unicode() >= 0x80 || c == QLatin1Char('\\');
}

// One part of a selector between combinators, as far as its cost goes.
struct Compound {
    QString name; // empty: any element
    QString id;
    QList<QString> classes;
    QList<std::pair<QString, bool>> attributes; // and whether its value is searched
    // A name, class, id or attribute written with an escape or beyond ASCII,
    // which the reader may read otherwise: it may match anything.
    bool uncertainName = false;
    // One flag covers the id, classes and attributes together: a single doubtful one stops
    // selectorCost from narrowing by any of them.
    bool uncertainCondition = false;

    // A second id in the same compound is stored among the attributes, so adding one for id still
    // counts both.
    int conditions() const
    {
        return int(classes.size() + attributes.size()) + (id.isEmpty() ? 0 : 1);
    }
    // A class counts as a search by itself, because it has to be split out of the class
    // attribute's value.
    bool searchesValues() const
    {
        return !classes.isEmpty()
            || std::any_of(
                attributes.begin(), attributes.end(), [](const auto& a) { return a.second; });
    }
};

// Compounds stand in source order, so the last is the one matched against the element itself. A
// combinator is counted when the compound after it starts, so the three counts add up to one less
// than the number of compounds.
struct Selector {
    QList<Compound> compounds;
    int ancestorSteps = 0; // " " and ">"
    int adjacent = 0; // "+"
    int following = 0; // "~"
};

// The costs, in steps of about 10 ns, as measured on Qt's reader.
constexpr double kTry = 1; // a rule tried on an element
// Dearer per element than kTry, yet usually cheaper in total, as it is multiplied by the elements
// that have the name or id and not by all of them.
constexpr double kIndexedTry = 2.5; // one whose name or id the element has
constexpr double kAttributeLookup = 0.1; // each attribute passed to find one
constexpr double kValueChar = 0.25; // each character of a value split or searched
constexpr double kStep = 2; // one ancestor or sibling visited
constexpr double kDeclaration = 2; // one declaration applied
constexpr double kAdjacentSibling = 1.0 / 25; // each child passed to find a sibling
constexpr double kFollowingSibling = 1.0 / 128; // of the square of the children
constexpr double kSheet = 8; // a sheet, by element tried

// The scanning methods share the cursor m_i: each starts where the last one stopped, so a call out
// of order would misjudge where a rule begins. The parsing and costing methods work on slices and
// leave the cursor alone.
class SheetReader {
public:
    SheetReader(QStringView sheet, PageStyles& styles)
        : m_s(sheet)
        , m_styles(styles)
    {
    }

    // Rules are judged one by one in sheet order. One that doesn't fit is passed over without
    // being charged, so a cheaper rule after it can still be kept.
    QList<std::pair<qsizetype, qsizetype>> run()
    {
        QList<std::pair<qsizetype, qsizetype>> kept;
        const qsizetype n = m_s.size();
        while (true) {
            skipBlanks();
            if (m_i >= n)
                break;
            const qsizetype start = m_i;
            // This also moves m_i past the rule, which is why start is saved before it and the
            // length is taken after it.
            const double cost = rule(false);
            const qsizetype length = m_i - start;
            // Both bounds must hold before either is charged; a rule that exactly uses up what is
            // left is kept.
            if (cost <= m_styles.steps && length <= m_styles.chars) {
                m_styles.steps -= cost;
                m_styles.chars -= length;
                // Rules that touch are merged: "a{}b{}" gives [0, 3) and then [3, 6), kept as the
                // single range [0, 6). Blanks or comments between rules leave separate ranges and
                // are not charged to chars.
                if (!kept.isEmpty() && kept.last().second == start)
                    kept.last().second = m_i;
                else
                    kept.append({ start, m_i });
            } else {
                m_styles.leftOut = true;
            }
        }
        return kept;
    }

private:
    // Blanks, comments, and the "<!--" and "-->" a sheet may stand in.
    void skipBlanks()
    {
        const qsizetype n = m_s.size();
        while (m_i < n) {
            if (isBlank(m_s[m_i])) {
                ++m_i;
            } else if (m_s.sliced(m_i).startsWith(u"/*")) {
                const qsizetype end = m_s.indexOf(u"*/", m_i + 2);
                // A comment that is not closed takes the rest of the sheet.
                m_i = end < 0 ? n : end + 2;
            } else if (m_s.sliced(m_i).startsWith(u"<!--")) {
                m_i += 4;
            } else if (m_s.sliced(m_i).startsWith(u"-->")) {
                m_i += 3;
            } else {
                break;
            }
        }
    }

    // Past a string, a comment or an escape at m_i; false when none is there.
    bool skipQuoted()
    {
        const qsizetype n = m_s.size();
        const QChar c = m_s[m_i];
        if (c == QLatin1Char('\\')) {
            // The escaped character is passed unseen, so an escaped quote or brace neither opens
            // nor closes anything. The minimum covers a backslash that ends the sheet.
            m_i = qMin(n, m_i + 2);
            return true;
        }
        if (c == QLatin1Char('/') && m_i + 1 < n && m_s[m_i + 1] == QLatin1Char('*')) {
            const qsizetype end = m_s.indexOf(u"*/", m_i + 2);
            m_i = end < 0 ? n : end + 2;
            return true;
        }
        if (c != QLatin1Char('"') && c != QLatin1Char('\''))
            return false;
        // A line break ends an unclosed string, so one missing quote doesn't swallow the rules
        // after it. An escaped line break is stepped over and the string goes on.
        for (++m_i; m_i < n;) {
            const QChar d = m_s[m_i++];
            if (d == QLatin1Char('\\'))
                ++m_i;
            else if (d == c || d == QLatin1Char('\n'))
                break;
        }
        // An escape at the very end of the sheet can push the cursor one past it.
        m_i = qMin(m_i, n);
        return true;
    }

    // To the first of stops outside strings, comments, brackets and
    // parentheses; false at the sheet's end.
    bool scanTo(QStringView stops)
    {
        // On success m_i stands on the stop character, not after it: block() relies on finding the
        // "{" there.
        const qsizetype n = m_s.size();
        int nesting = 0;
        while (m_i < n) {
            if (skipQuoted())
                continue;
            const QChar c = m_s[m_i];
            if (nesting == 0 && stops.contains(c))
                return true;
            // Closing brackets without an opening one are ignored, so nesting can't fall below
            // zero and hide later stops.
            if (c == QLatin1Char('(') || c == QLatin1Char('['))
                ++nesting;
            else if ((c == QLatin1Char(')') || c == QLatin1Char(']')) && nesting > 0)
                --nesting;
            ++m_i;
        }
        return false;
    }

    // From "{" to past its "}", as a reader recovering from errors nests
    // them; the declarations at its own level are counted.
    int block()
    {
        const qsizetype n = m_s.size();
        int depth = 0;
        // Starts at one because the last declaration may lack its semicolon: "{a:b;c:d}" gives 2.
        // "{a:b;}" gives 2 as well, which errs on the high side.
        int declarations = 1;
        while (m_i < n) {
            if (skipQuoted())
                continue;
            const QChar c = m_s[m_i++];
            if (c == QLatin1Char('{')) {
                ++depth;
            } else if (c == QLatin1Char('}')) {
                // The caller leaves m_i on "{", so depth is 1 before a "}" can be met. A block
                // that is not closed runs to the sheet's end.
                if (--depth == 0)
                    break;
            } else if (c == QLatin1Char(';') && depth == 1) {
                ++declarations;
            }
        }
        return declarations;
    }

    // One rule or at-rule from m_i, and its cost; everywhere: it is tried
    // on every element whatever it names (in @media).
    double rule(bool everywhere)
    {
        const qsizetype start = m_i;
        if (m_s[m_i] == QLatin1Char('@')) {
            ++m_i;
            const qsizetype nameStart = m_i;
            while (m_i < m_s.size() && isNameChar(m_s[m_i]))
                ++m_i;
            const QString name = m_s.sliced(nameStart, m_i - nameStart).toString().toLower();
            if (!scanTo(u";{"))
                return kTry;
            // An at-rule without a block, such as @import, ends at its semicolon and counts as one
            // try.
            if (m_s[m_i] == QLatin1Char(';')) {
                ++m_i;
                return kTry;
            }
            // "@font-face{a:b;c:d}" comes to 1 + 2 * 2 = 5 steps.
            if (name != QLatin1String("media"))
                return kTry + kDeclaration * block();
            // Its rules, each tried on every element.
            ++m_i;
            // The costs of the inner rules are summed into one, so run() keeps or drops an @media
            // block as a whole. Nested @media blocks go through the same recursion.
            double cost = kTry;
            while (true) {
                skipBlanks();
                if (m_i >= m_s.size())
                    break;
                // The inner rules consume their own braces, so a "}" met between them closes the
                // @media block.
                if (m_s[m_i] == QLatin1Char('}')) {
                    ++m_i;
                    break;
                }
                cost += rule(true);
            }
            return cost;
        }
        // Without a "{" the selector text reaches to the sheet's end and is costed with no
        // declarations.
        const bool hasBlock = scanTo(u"{");
        const QStringView selectors = m_s.sliced(start, m_i - start);
        const int declarations = hasBlock ? block() : 0;
        return rulesCost(selectors, declarations, everywhere);
    }

    // Selectors in a list are priced separately and added up, each with the full number of
    // declarations. Commas in strings, brackets or parentheses don't split: 'a[title="x,y"], b' is
    // two selectors.
    double rulesCost(QStringView selectors, int declarations, bool everywhere)
    {
        double cost = 0;
        qsizetype from = 0;
        int nesting = 0;
        const auto add = [&](qsizetype to) {
            cost += selectorCost(
                parseSelector(selectors.sliced(from, to - from)), declarations, everywhere);
        };
        for (qsizetype i = 0; i < selectors.size(); ++i) {
            const QChar c = selectors[i];
            if (c == QLatin1Char('\\')) {
                ++i;
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                for (++i; i < selectors.size() && selectors[i] != c; ++i) {
                    if (selectors[i] == QLatin1Char('\\'))
                        ++i;
                }
            } else if (c == QLatin1Char('(') || c == QLatin1Char('[')) {
                ++nesting;
            } else if ((c == QLatin1Char(')') || c == QLatin1Char(']')) && nesting > 0) {
                --nesting;
            } else if (c == QLatin1Char(',') && nesting == 0) {
                add(i);
                from = i + 1;
            }
        }
        // The text after the last comma, or all of it when there is no comma.
        add(selectors.size());
        return cost;
    }

    // Reads from i and leaves i after the name. The name is lowered, which is the form looked up
    // in the page's counts. uncertain is set but not cleared here, so the caller has to start it
    // at false.
    static QString readName(QStringView s, qsizetype& i, bool* uncertain)
    {
        const qsizetype start = i;
        while (i < s.size() && isNameChar(s[i])) {
            if (s[i] == QLatin1Char('\\')) {
                *uncertain = true;
                // Takes the escaped character along even if it couldn't stand in a name by itself:
                // "a\:b" is one name, not a name and a pseudo-class.
                ++i;
            } else if (s[i].unicode() >= 0x80) {
                *uncertain = true;
            }
            ++i;
        }
        i = qMin(i, s.size());
        return s.sliced(start, i - start).toString().toLower();
    }

    // Walks the text once, gathering parts into current until a blank or a combinator closes it.
    // The steps between compounds are tallied on the way, since the cost needs their number and
    // kind but not their places.
    static Selector parseSelector(QStringView s)
    {
        Selector selector;
        Compound current;
        bool inCompound = false;
        QChar pending; // the combinator before the next compound
        const auto endCompound = [&] {
            if (inCompound)
                selector.compounds.append(current);
            current = Compound();
            inCompound = false;
        };
        // A blank gives way to a real combinator beside it: in "a > b" the first blank sets " ",
        // ">" replaces it, and the second blank changes nothing, so one step is counted. Blanks or
        // combinators before the first compound are ignored.
        const auto combinator = [&](QChar c) {
            if (!inCompound && pending.isNull())
                return;
            endCompound();
            if (pending.isNull() || pending == QLatin1Char(' '))
                pending = c;
        };
        // The pending combinator is counted here and not where it is read, so a trailing blank, as
        // in "a {", adds no step.
        const auto startCompound = [&] {
            if (inCompound)
                return;
            if (!selector.compounds.isEmpty()) {
                if (pending == QLatin1Char('+'))
                    ++selector.adjacent;
                else if (pending == QLatin1Char('~'))
                    ++selector.following;
                else
                    ++selector.ancestorSteps;
            }
            pending = QChar();
            inCompound = true;
        };
        for (qsizetype i = 0; i < s.size();) {
            const QChar c = s[i];
            if (isBlank(c)) {
                combinator(QLatin1Char(' '));
                ++i;
            } else if (c == QLatin1Char('>') || c == QLatin1Char('+') || c == QLatin1Char('~')) {
                combinator(c);
                ++i;
            } else if (c == QLatin1Char('*')) {
                startCompound();
                ++i;
            } else if (c == QLatin1Char('.') || c == QLatin1Char('#')) {
                startCompound();
                ++i;
                bool uncertain = false;
                const QString name = readName(s, i, &uncertain);
                current.uncertainCondition = current.uncertainCondition || uncertain;
                // A compound has room for one id; a further one, as in "#a#b", is kept as a lookup
                // of the id attribute, so that it still adds to the cost.
                if (c == QLatin1Char('.'))
                    current.classes.append(name);
                else if (current.id.isEmpty())
                    current.id = name;
                else
                    current.attributes.append({ QStringLiteral("id"), false });
            } else if (c == QLatin1Char('[')) {
                startCompound();
                // Without a "]" the rest of the selector is taken as the attribute.
                const qsizetype end = s.indexOf(QLatin1Char(']'), i);
                const QStringView inside = s.sliced(i + 1, (end < 0 ? s.size() : end) - i - 1);
                qsizetype j = 0;
                while (j < inside.size() && isBlank(inside[j]))
                    ++j;
                bool uncertain = false;
                const QString name = readName(inside, j, &uncertain);
                // Blanks before the operator are skipped so that "[href ^=x]" is seen as a search
                // just like "[href^=x]".
                while (j < inside.size() && isBlank(inside[j]))
                    ++j;
                // Only a plain "=" or none compares the value whole.
                const bool searched = j < inside.size() && inside[j] != QLatin1Char('=');
                current.uncertainCondition = current.uncertainCondition || uncertain;
                current.attributes.append({ name, searched });
                i = end < 0 ? s.size() : end + 1;
            } else if (c == QLatin1Char(':')) {
                // A pseudo-class starts a compound but adds no condition, so ":hover" alone is
                // costed like "*". Its name is read just to get past it, with any argument up to
                // the first ")".
                startCompound();
                while (i < s.size() && s[i] == QLatin1Char(':'))
                    ++i;
                bool uncertain = false;
                readName(s, i, &uncertain);
                if (i < s.size() && s[i] == QLatin1Char('(')) {
                    const qsizetype end = s.indexOf(QLatin1Char(')'), i);
                    i = end < 0 ? s.size() : end + 1;
                }
            } else if (isNameChar(c)) {
                startCompound();
                bool uncertain = false;
                current.name = readName(s, i, &uncertain);
                current.uncertainName = uncertain;
            } else {
                // Something no selector holds: the reader drops the rule,
                // counted as if it matched everything.
                startCompound();
                current.uncertainName = true;
                ++i;
            }
        }
        endCompound();
        return selector;
    }

    // A key the page doesn't have gives 0, so a rule for an element that doesn't occur costs next
    // to nothing and is kept.
    double triesOf(const QString& key) const { return m_styles.tries.value(key); }

    // Adds up three things: trying the rule, looking up and searching attributes for its last
    // compound, and, for the matches, the walk to the other compounds plus the declarations.
    // Example: "div p" with 3 declarations, p tried 100 times, depth 10. Trying takes 100 * 2.5 =
    // 250. A test is 2, the walk (10 + 1 + 1) * 2 = 24, so a match takes 1 + 24 + 6 = 31, and the
    // total is 250 + 3100 = 3350.
    double selectorCost(const Selector& selector, int declarations, bool everywhere) const
    {
        // An empty selector, as between two commas in a row, still counts as one try.
        if (selector.compounds.isEmpty())
            return kTry;
        const Compound& key = selector.compounds.last();
        const double all = m_styles.allTries;
        // Where the reader tries the rule, and where its last part holds.
        double tries = all;
        double tryCost = kTry;
        // An id is preferred to a name, as the narrower index. Rules in @media and keys that are
        // uncertain stay at all tries, so that the cost isn't set too low.
        if (!everywhere && !key.uncertainCondition && !key.id.isEmpty()) {
            tries = triesOf(QLatin1Char('#') + key.id);
            tryCost = kIndexedTry;
        } else if (!everywhere && !key.uncertainName && !key.name.isEmpty()) {
            tries = triesOf(key.name);
            tryCost = kIndexedTry;
        }
        // An element has to meet all the conditions, so there are no more matches than the rarest
        // of them allows. Uncertain parts are left out and don't lower the bound.
        double matches = tries;
        if (!key.uncertainName && !key.name.isEmpty())
            matches = qMin(matches, triesOf(key.name));
        if (!key.uncertainCondition) {
            if (!key.id.isEmpty())
                matches = qMin(matches, triesOf(QLatin1Char('#') + key.id));
            for (const QString& c : key.classes)
                matches = qMin(matches, triesOf(QLatin1Char('.') + c));
            for (const auto& a : key.attributes)
                matches = qMin(matches, triesOf(QLatin1Char('[') + a.first));
        }

        double cost = tries * tryCost;
        // Two upper bounds for the attributes passed, of which the smaller is used: all those on
        // the page, or the largest number on one element for each try.
        if (key.conditions() > 0)
            cost += qMin(m_styles.attributeTries, tries * m_styles.attributes) * kAttributeLookup
                * key.conditions();
        // With an uncertain name the attribute searched isn't known, so the values of all
        // attributes are counted.
        double totalValueChars = 0;
        if (key.uncertainCondition) {
            for (const double v : m_styles.valueChars)
                totalValueChars += v;
        }
        const auto valueChars = [&](const QString& attribute) {
            return key.uncertainCondition ? totalValueChars
                                          : m_styles.valueChars.value(QLatin1Char('[') + attribute);
        };
        // The class value is split anew for each class, so ".a.b" is charged twice.
        for (qsizetype c = 0; c < key.classes.size(); ++c)
            cost += valueChars(QStringLiteral("class")) * kValueChar;
        for (const auto& a : key.attributes) {
            if (a.second)
                cost += valueChars(a.first) * kValueChar;
        }

        // Each match walks to the other parts, testing one at each step.
        int mostConditions = 0;
        bool searches = false;
        for (const Compound& c : selector.compounds) {
            mostConditions = qMax(mostConditions, c.conditions());
            searches = searches || c.searchesValues();
        }
        // One price for a test at any step, taken from the compound with the most conditions, and
        // with the longest value on the page if any compound searches values.
        const double test = kStep
            + mostConditions
                * (m_styles.attributes * kAttributeLookup
                    + (searches ? double(m_styles.longestValue) * kValueChar : 0));
        const double siblings = m_styles.siblings + 1;
        double walk = 0;
        if (selector.ancestorSteps > 0)
            walk += (m_styles.depth + 1 + selector.ancestorSteps) * test;
        walk += selector.adjacent * (siblings * kAdjacentSibling + test);
        // The square makes "~" the dearest combinator. With siblings at 5000 and a plain test of
        // 2, a match takes 25,000,000 / 128 + 10,000, about 205,000 steps, so some 230 matches use
        // up kMaxStyleSteps.
        walk += selector.following * (siblings * siblings * kFollowingSibling + siblings * test);
        return cost + matches * (kTry + walk + declarations * kDeclaration);
    }

    // A view, not a copy: the sheet's text has to outlive the reader.
    QStringView m_s;
    // The caller's own object, so what run() takes off is gone for the page's later sheets too.
    PageStyles& m_styles;
    // Moves forward only and stays within the sheet's size, which the loops need in order to end.
    qsizetype m_i = 0;
};

} // namespace

// With allTries at 1000 this is 8 * 1008 = 8064 steps. The added 8 gives a sheet a price even on a
// page without elements.
double StyleSheetCost(const PageStyles& styles)
{
    return kSheet * (styles.allTries + 8);
}

QList<std::pair<qsizetype, qsizetype>> KeptStyleRules(
    QStringView sheet, PageStyles& styles, bool* whole)
{
    // run() reports losses through leftOut, so the flag is cleared to learn about this sheet
    // alone, and the earlier state is put back in below.
    const bool before = styles.leftOut;
    styles.leftOut = false;
    const double own = StyleSheetCost(styles);
    QList<std::pair<qsizetype, qsizetype>> kept;
    if (own <= styles.steps) {
        // Charged before the rules are read, so they compete for what remains after it.
        styles.steps -= own;
        kept = SheetReader(sheet, styles).run();
    } else {
        // A sheet of blanks has no rules to lose, so it doesn't count as left out.
        styles.leftOut = !sheet.trimmed().isEmpty();
    }
    // Has to come before the earlier state is merged in, or a loss in a previous sheet would make
    // this one look cut.
    if (whole)
        *whole = !styles.leftOut;
    styles.leftOut = styles.leftOut || before;
    return kept;
}

QString BoundStyleSheet(const QString& sheet, PageStyles& styles)
{
    // Qt's reader keeps no sheet that is empty.
    if (sheet.isEmpty())
        return sheet;
    bool whole = false;
    const auto kept = KeptStyleRules(sheet, styles, &whole);
    // A sheet that fits is returned as it came, comments and blanks included; its cost has been
    // taken off styles all the same.
    if (whole)
        return sheet;
    QString out;
    for (const auto& [begin, end] : kept) {
        // The break keeps apart parts that had a dropped rule, blanks or a comment between them.
        if (!out.isEmpty())
            out += QLatin1Char('\n');
        out += QStringView(sheet).sliced(begin, end - begin);
    }
    return out;
}

QString StylesLeftOutLine()
{
    return QStringLiteral(
        "(Some of the page's style rules are left out: they are more than can be applied.)");
}
