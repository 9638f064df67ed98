#include "platform/shell/PTxShListSelectionRestore.h"

#include "platform/shell/PTxShListModel.h"

#include <algorithm>

namespace {
// Items handled between two looks at the clock.
constexpr qsizetype kBatch = 256;
} // namespace

PTxShListSelectionRestore::PTxShListSelectionRestore(KeptSelection kept)
    : m_pending(std::move(kept.paths))
    , m_current(std::move(kept.current))
{
    // Only the desktop's few virtual items have no path.
    for (const QString& name : std::as_const(kept.virtualNames))
        m_names.insert(name);
}

bool PTxShListSelectionRestore::step(const PTxShListModel& model, const QDeadlineTimer& deadline)
{
    if (m_hashed == 0 && !m_pending.isEmpty())
        m_paths.reserve(m_paths.size() + m_pending.size());
    while (m_hashed < m_pending.size()) {
        // The set takes the list's reference: each string has one holder,
        // and goes when the set lets it go.
        const qsizetype end = std::min(m_hashed + kBatch, m_pending.size());
        for (; m_hashed < end; ++m_hashed) {
            m_paths.insert(m_pending.at(m_hashed));
            m_pending[m_hashed] = QString();
        }
        if (deadline.hasExpired())
            return true;
    }
    if (!m_pending.isEmpty()) {
        m_pending = QStringList(); // null strings only
        m_hashed = 0;
    }
    const int count = model.visibleCount();
    if (m_marks.size() != size_t(count) || m_row == 0) {
        m_marks.assign(size_t(count), false);
        m_row = 0;
        m_currentRow = -1;
    }
    if (m_paths.isEmpty() && m_names.isEmpty() && m_current.isEmpty()) {
        m_row = count;
        return false;
    }
    while (m_row < count) {
        const int end = int(std::min<qsizetype>(m_row + kBatch, count));
        for (; m_row < end; ++m_row) {
            const ShellEntry* e = model.entryAt(m_row);
            if (e->path.isEmpty() ? m_names.contains(e->name) : m_paths.contains(e->path))
                m_marks[size_t(m_row)] = true;
            if (m_currentRow < 0 && !m_current.isEmpty() && e->path == m_current)
                m_currentRow = m_row;
        }
        if (deadline.hasExpired())
            return m_row < count;
    }
    return false;
}

void PTxShListSelectionRestore::rowsChanged()
{
    m_row = 0;
}

bool PTxShListSelectionRestore::release(const QDeadlineTimer& deadline)
{
    // Freeing a million strings at once would hold the window as long as
    // making them did.
    m_marks = {};
    while (!m_pending.isEmpty()) {
        const qsizetype n = std::min(kBatch, m_pending.size());
        m_pending.remove(m_pending.size() - n, n);
        if (deadline.hasExpired())
            return true;
    }
    m_pending = QStringList();
    m_hashed = 0;
    auto it = m_paths.begin();
    while (it != m_paths.end()) {
        for (qsizetype n = 0; n < kBatch && it != m_paths.end(); ++n)
            it = m_paths.erase(it);
        if (deadline.hasExpired())
            return !m_paths.isEmpty();
    }
    m_paths = QSet<QString>();
    return false;
}
