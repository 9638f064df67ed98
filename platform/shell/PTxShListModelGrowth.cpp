// The rest of a large folder coming into the model a slice at a time: the
// entries are read, sorted into runs and the runs merged, each step a few
// milliseconds; whenever as many have come as are shown (and at the end)
// they are merged with the shown rows and the views take the new order at
// once. Every entry is thus sorted about as often as one sort of the whole
// folder would, while the event loop runs between the slices.
#include "platform/shell/PTxShListModelGrowth.h"

#include "platform/shell/PTxShFolderRead.h"

#include <algorithm>

namespace {

// Entries read, and then sorted, in one step: a few milliseconds of work.
constexpr size_t kRunSize = 4096;
// Entries merged between two looks at the clock.
constexpr size_t kMergedPerClockLook = 1024;

} // namespace

void PTxShListModel::continueListing(std::unique_ptr<PTxShFolderRead> read)
{
    endGrowth();
    if (!read || read->atEnd())
        return;
    m_growth = std::make_unique<Growth>();
    m_growth->read = std::move(read);
}

void PTxShListModel::endGrowth()
{
    m_growth.reset();
}

void PTxShListModel::growthTakenIn()
{
    if (!m_growth)
        return;
    Growth& g = *m_growth;
    g.unsorted.clear();
    g.runs.clear();
    g.merging = false;
    g.out.clear();
    g.outBits.clear();
}

void PTxShListModel::rowsChangedElsewhere()
{
    ++m_rowsVersion;
}

bool PTxShListModel::grow(const QDeadlineTimer& deadline)
{
    if (!m_growth)
        return false;
    do {
        if (!growStep(*m_growth, deadline)) {
            endGrowth();
            return false;
        }
    } while (!deadline.hasExpired());
    return true;
}

bool PTxShListModel::growStep(Growth& g, const QDeadlineTimer& deadline)
{
    if (g.merging)
        return mergeStep(g, deadline);
    const bool readAll = g.read->atEnd();
    // What came in becomes a sorted run.
    if (g.unsorted.size() >= kRunSize || (readAll && !g.unsorted.empty())) {
        if (sortReadsStat()) {
            for (const ShellEntry* e : g.unsorted)
                ensureStat(*e);
        }
        const ListSortKey key = sortKey();
        std::stable_sort(g.unsorted.begin(), g.unsorted.end(),
            [this, key](
                const ShellEntry* x, const ShellEntry* y) { return lessThan(*x, *y, key); });
        g.runs.push_back(std::move(g.unsorted));
        g.unsorted = {};
        return true;
    }
    const size_t runs = g.runs.size();
    const bool evenRuns = runs >= 2 && g.runs[runs - 1].size() * 2 >= g.runs[runs - 2].size();
    // Enough to show: as many as are shown, or all there is.
    const bool show = runs > 0
        && ((readAll && g.unsorted.empty()) || g.pending() >= std::max(m_rows.size(), kRunSize));
    if (evenRuns || (show && runs >= 2)) {
        g.merging = true;
        g.withShown = false;
        g.a = g.b = 0;
        g.out.clear();
        g.out.reserve(g.runs[runs - 2].size() + g.runs[runs - 1].size());
        return true;
    }
    if (show) {
        g.merging = true;
        g.withShown = true;
        g.a = g.b = 0;
        g.rowsVersion = m_rowsVersion;
        g.out.clear();
        g.outBits.clear();
        g.out.reserve(m_rows.size() + g.runs.back().size());
        g.outBits.reserve(g.out.capacity());
        return true;
    }
    if (!readAll) {
        // Straight into the store, its ids in order.
        size_t at = m_entries.size();
        const bool indexed = m_pathsIndexed == at;
        g.read->read(&m_entries, qsizetype(kRunSize - g.unsorted.size()), deadline);
        for (; at < m_entries.size(); ++at) {
            ShellEntry* e = &m_entries[at];
            e->id = nextId();
            if (passes(*e))
                g.unsorted.push_back(e);
        }
        // An index some look-up made meanwhile stays whole.
        if (indexed)
            indexPaths(QDeadlineTimer::Forever);
        return true;
    }
    return runs > 0 || !g.unsorted.empty();
}

bool PTxShListModel::mergeStep(Growth& g, const QDeadlineTimer& deadline)
{
    // Rows changed meanwhile (a new folder, a removal): this merge starts again.
    if (g.withShown && g.rowsVersion != m_rowsVersion) {
        g.merging = false;
        return true;
    }
    const std::vector<ShellEntry*>& first
        = g.withShown ? m_rows.entries() : g.runs[g.runs.size() - 2];
    const std::vector<ShellEntry*>& second = g.runs.back();
    const ListSortKey key = sortKey();
    // An entry taken out or no longer passing the filter while it waited is left out.
    const auto wanted = [this](const ShellEntry* e) { return !e->dead && passes(*e); };
    size_t merged = 0;
    while (g.a < first.size() || g.b < second.size()) {
        if (++merged % kMergedPerClockLook == 0 && deadline.hasExpired())
            return true;
        // The shown rows first among equals: they keep their order.
        const bool fromFirst = g.b >= second.size()
            || (g.a < first.size() && !lessThan(*second[g.b], *first[g.a], key));
        if (fromFirst) {
            ShellEntry* e = first[g.a];
            if (g.withShown) {
                g.out.push_back(e);
                g.outBits.push_back(m_rows.bits(g.a));
            } else if (wanted(e)) {
                g.out.push_back(e);
            }
            ++g.a;
        } else {
            ShellEntry* e = second[g.b++];
            if (!wanted(e))
                continue;
            g.out.push_back(e);
            if (g.withShown)
                g.outBits.push_back(Rows::bitsOf(*e));
        }
    }
    g.merging = false;
    if (g.withShown) {
        showMerged(g);
        return true;
    }
    g.runs.pop_back();
    g.runs.back() = std::move(g.out);
    g.out = {};
    return true;
}

void PTxShListModel::showMerged(Growth& g)
{
    // Whole rows move: the views keep one place per row, not one per cell.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    const ListSortKey key = sortKey();
    const auto less
        = [this, key](const ShellEntry* x, const ShellEntry* y) { return lessThan(*x, *y, key); };
    std::vector<int> rows;
    rows.reserve(size_t(before.size()));
    for (const QModelIndex& i : before) {
        ShellEntry* e = entryAt(i.row());
        const auto [from, to] = e ? std::equal_range(g.out.begin(), g.out.end(), e, less)
                                  : std::pair(g.out.end(), g.out.end());
        const auto at = std::find(from, to, e);
        rows.push_back(at != to ? int(at - g.out.begin()) : -1);
    }
    m_rows.assign(std::move(g.out), std::move(g.outBits));
    g.out = {};
    g.outBits = {};
    g.runs.pop_back();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k)
        after << (rows[size_t(k)] >= 0 ? index(rows[size_t(k)], before[k].column())
                                       : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
