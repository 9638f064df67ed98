/*
 * Matches a whole name against a wildcard pattern, walking both from the left. matchExact takes
 * one pattern element at a time and hands a "[" to classMatches, which also says where the pattern
 * goes on. WildcardMatches settles letter case beforehand, so the matching itself compares
 * characters exactly.
 */
#include "platform/helpers/Wildcard.h"

#include <QString>

namespace {

// The class at p[at] ("[" ... "]"): whether c is in it, and where it ends.
// False in *isClass when there is no closing "]": the "[" is then itself.
bool classMatches(QStringView p, qsizetype at, QChar c, qsizetype* end, bool* isClass)
{
    // A "]" directly after the "[" leaves no list, so "[]" is two plain characters.
    const qsizetype close = p.indexOf(QLatin1Char(']'), at + 1);
    *isClass = close > at + 1;
    if (!*isClass)
        return false;
    qsizetype k = at + 1;
    const bool negate = p[k] == QLatin1Char('!');
    if (negate)
        ++k;
    bool hit = false;
    for (; k < close; ++k) {
        // A "-" makes a range only with a character on both sides: "[a-c]" takes a to c, "[a-]"
        // takes a or "-".
        if (k + 2 < close && p[k + 1] == QLatin1Char('-')) {
            hit = hit || (c >= p[k] && c <= p[k + 2]);
            k += 2;
        } else {
            hit = hit || c == p[k];
        }
    }
    *end = close + 1;
    return hit != negate;
}

// Iterative, with one back-track point at the last star.
bool matchExact(QStringView p, QStringView n, bool hashIsDigit)
{
    qsizetype pi = 0, ni = 0;
    qsizetype starP = -1, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size()) {
            const QChar pc = p[pi];
            const QChar c = n[ni];
            if (pc == QLatin1Char('*')) {
                // The star takes nothing at first; starN marks where its run ends.
                starP = pi++;
                starN = ni;
                continue;
            }
            qsizetype next = pi + 1;
            bool ok = false;
            if (pc == QLatin1Char('[')) {
                bool isClass = false;
                ok = classMatches(p, pi, c, &next, &isClass);
                if (!isClass)
                    ok = c == pc;
            } else if (pc == QLatin1Char('?')) {
                ok = true;
            } else if (pc == QLatin1Char('#') && hashIsDigit) {
                ok = c >= QLatin1Char('0') && c <= QLatin1Char('9');
            } else {
                ok = c == pc;
            }
            if (ok) {
                pi = next;
                ++ni;
                continue;
            }
        }
        // A mismatch, or a pattern used up too early: the last star takes one more character. For
        // "*ab" on "aab", b fails against the second a, so the star takes the first a and "ab" is
        // tried again.
        if (starP < 0)
            return false;
        pi = starP + 1;
        ni = ++starN;
    }
    // The name is used up, so only stars may be left in the pattern.
    while (pi < p.size() && p[pi] == QLatin1Char('*'))
        ++pi;
    return pi == p.size();
}

} // namespace

bool WildcardMatches(QStringView pattern, QStringView name, WildcardRules rules)
{
    if (rules.caseSensitivity == Qt::CaseSensitive)
        return matchExact(pattern, name, rules.hashIsDigit);
    // Both folded whole: list ranges then compare folded letters too.
    return matchExact(
        pattern.toString().toCaseFolded(), name.toString().toCaseFolded(), rules.hashIsDigit);
}
