#include "panel/FolderHistory.h"

#include <QFileInfo>

bool FolderHistory::push(const QString& path, const QString& name)
{
    if (m_index > 0 && m_entries.at(m_index - 1).path == path)
        return false;
    if (m_index == kMaxEntries) {
        m_entries.removeFirst();
        m_index = kMaxEntries - 1;
    }
    // Entries after the current one are dropped.
    while (last() > m_index)
        m_entries.removeLast();
    m_entries.append({ path, name });
    m_index = last();
    return true;
}

bool FolderHistory::isDead(const QString& path, const ExistsTest& exists) const
{
    if (path.size() <= 3)
        return false;
    return !exists(path);
}

std::optional<QString> FolderHistory::back(const ExistsTest& exists)
{
    while (m_index > 1) {
        --m_index;
        const QString target = m_entries.at(m_index - 1).path;
        if (!isDead(target, exists))
            return target;
        // The shown folder moves down with the later entries, so the index
        // names it again.
        m_entries.removeAt(m_index - 1);
    }
    return std::nullopt;
}

std::optional<QString> FolderHistory::forward(const ExistsTest& exists)
{
    while (m_index < last()) {
        ++m_index;
        const QString target = m_entries.at(m_index - 1).path;
        if (!isDead(target, exists))
            return target;
        m_entries.removeAt(m_index - 1);
        --m_index;
    }
    return std::nullopt;
}

QString FolderHistory::backToolTip() const
{
    return m_index > 1 ? m_entries.at(m_index - 2).name : QString();
}

QString FolderHistory::forwardToolTip() const
{
    return m_index < last() ? m_entries.at(m_index).name : QString();
}

bool FolderHistory::pathExists(const QString& path)
{
    // Symlinks count by themselves: a dangling link is still an entry.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}
