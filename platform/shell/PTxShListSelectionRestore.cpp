/*
 * Puts a selection back after a listing was replaced, matching rows by path instead of by number.
 * The constructor clamps the old runs, readKept() turns them into hash sets and hands the old
 * listing to the model, step() calls it first and then marks the new rows, and release() empties
 * what is left. Each of the three returns true while it has work left and goes on at the next call
 * from m_rangeRow, m_row or the set itself. rowsChanged() sends the marking back to row 0.
 */
#include "platform/shell/PTxShListSelectionRestore.h"

#include <algorithm>

namespace {
// Items handled between two looks at the clock.
constexpr int kBatch = 256;
} // namespace

std::vector<PTxShListSelectionRestore::RowRun> PTxShListSelectionRestore::runsOf(
    const QItemSelection& selection)
{
    std::vector<RowRun> runs;
    runs.reserve(size_t(selection.size()));
    for (const QItemSelectionRange& range : selection)
        runs.push_back({ range.top(), range.bottom() });
    return runs;
}

PTxShListSelectionRestore::PTxShListSelectionRestore(
    PTxShListModel::Replaced replaced, std::vector<RowRun> selected, QString current)
    : m_replaced(std::move(replaced))
    , m_current(std::move(current))
{
    const int rows = int(m_replaced.rows.size());
    for (const RowRun& run : selected) {
        const int top = std::max(0, run.top);
        const int bottom = std::min(run.bottom, rows - 1);
        // A run wholly outside the replaced rows is dropped: of 10 rows, 8 to 12 becomes 8 to 9,
        // while 12 to 15 would give top 12 and bottom 9.
        if (top > bottom)
            continue;
        m_ranges.push_back({ top, bottom });
        m_keptCount += bottom - top + 1;
    }
}

bool PTxShListSelectionRestore::readKept(PTxShListModel& model, const QDeadlineTimer& deadline)
{
    if (!m_ranges.empty() && m_paths.isEmpty())
        m_paths.reserve(m_keptCount);
    while (!m_ranges.empty()) {
        const RowRun run = m_ranges.back();
        if (m_rangeRow < 0)
            m_rangeRow = run.top;
        const int end = std::min(m_rangeRow + kBatch, run.bottom + 1);
        for (; m_rangeRow < end; ++m_rangeRow) {
            // The set shares the entry's string; it outlives the entry.
            const ShellEntry* e = m_replaced.rows[size_t(m_rangeRow)];
            if (e->path.isEmpty())
                m_names.insert(e->name);
            else
                m_paths.insert(e->path);
        }
        // The run is popped only once its bottom is hashed, so an expired deadline can stop inside
        // it: a run of rows 0 to 599 stops at 256, 512 and 600.
        if (m_rangeRow > run.bottom) {
            m_ranges.pop_back();
            m_rangeRow = -1;
        }
        if (deadline.hasExpired())
            return true;
    }
    if (!m_replaced.entries.empty())
        model.release(std::move(m_replaced));
    return false;
}

bool PTxShListSelectionRestore::step(PTxShListModel& model, const QDeadlineTimer& deadline)
{
    if (readKept(model, deadline))
        return true;
    const int count = model.visibleCount();
    // A new row count or a walk at row 0 gets fresh marks. A change that keeps the count must come
    // through rowsChanged(), or marks already set would stand on the wrong rows.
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
        const int end = std::min(m_row + kBatch, count);
        for (; m_row < end; ++m_row) {
            const ShellEntry* e = model.entryAt(m_row);
            if (e->path.isEmpty() ? m_names.contains(e->name) : m_paths.contains(e->path))
                m_marks[size_t(m_row)] = true;
            if (m_currentRow < 0 && !m_current.isEmpty() && e->path == m_current)
                m_currentRow = m_row;
        }
        // The deadline may pass on the very last batch, and then nothing is left to do.
        if (deadline.hasExpired())
            return m_row < count;
    }
    return false;
}

void PTxShListSelectionRestore::rowsChanged()
{
    m_row = 0;
}

bool PTxShListSelectionRestore::release(PTxShListModel& model, const QDeadlineTimer& deadline)
{
    // Freeing a million strings at once would hold the window as long as
    // making them did; the replaced entries go by the model's own slices.
    m_marks = {};
    m_ranges = {};
    if (!m_replaced.entries.empty())
        model.release(std::move(m_replaced));
    auto it = m_paths.begin();
    while (it != m_paths.end()) {
        for (int n = 0; n < kBatch && it != m_paths.end(); ++n)
            it = m_paths.erase(it);
        if (deadline.hasExpired())
            return !m_paths.isEmpty();
    }
    m_paths = QSet<QString>();
    return false;
}
