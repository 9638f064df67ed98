#include "ftppanel/FileNamePattern.h"

#include "platform/helpers/Wildcard.h"

bool FileNameMatches(QStringView pattern, QStringView name)
{
    return WildcardMatches(
        pattern, name, { .caseSensitivity = Qt::CaseSensitive, .hashIsDigit = true });
}

FileNameFilter::FileNameFilter(const QString& filterText)
{
    if (!filterText.isEmpty())
        m_patterns = filterText.split(QLatin1Char(';'));
}

bool FileNameFilter::matches(QStringView name) const
{
    if (m_patterns.isEmpty())
        return true;
    for (const QString& p : m_patterns) {
        if (FileNameMatches(p, name))
            return true;
    }
    return false;
}
