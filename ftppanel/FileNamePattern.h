#pragma once
// The remote list's file filter: ";"-separated wildcard patterns
// (platform/helpers/Wildcard.h) in which # is one digit 0 to 9 and letter
// case counts.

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
