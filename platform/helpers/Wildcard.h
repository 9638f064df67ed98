#pragma once
// The wildcard rule of file filters: * any run, ? one character, [list] and
// [!list] one character in or not in the list (ranges such as a-z allowed;
// a "[" without its "]" is itself). The filters differ in letter case and in
// whether # stands for a digit; they say so in their rules.

#include <QStringView>
#include <Qt>

struct WildcardRules {
    Qt::CaseSensitivity caseSensitivity = Qt::CaseSensitive;
    bool hashIsDigit = false; // "#" is one digit 0 to 9, else itself
};

bool WildcardMatches(QStringView pattern, QStringView name, WildcardRules rules);
