#pragma once
// The remote list's file filter: ";"-separated patterns with * (any run),
// ? (one character), # (one digit 0 to 9) and [list] or [!list] (one
// character in or not in the list, ranges such as a-z allowed). Letter case
// counts.

#include <QString>
#include <QStringList>

bool FileNameMatches(QStringView pattern, QStringView name);

class FileNameFilter {
public:
    // An empty text lets every name through.
    explicit FileNameFilter(const QString& filterText);
    bool isEmpty() const { return m_patterns.isEmpty(); }
    // True when there is no pattern or any pattern matches.
    bool matches(QStringView name) const;

private:
    QStringList m_patterns;
};
