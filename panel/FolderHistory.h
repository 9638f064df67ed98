#pragma once
// The folder history of one panel: at most 20 entries (path and display
// name), entry 1 the oldest, and the current-entry index (0 while no folder
// has been shown). Stepping back or forward skips and drops entries whose
// folder is gone.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

struct HistoryEntry {
    QString path;
    QString name;
};

class FolderHistory {
public:
    static constexpr int kMaxEntries = 20;
    // Answers whether a path still exists (a directory search that finds it).
    using ExistsTest = std::function<bool(const QString& path)>;

    int index() const { return m_index; }
    int last() const { return int(m_entries.size()); }
    // Entry i, 1 to last().
    const HistoryEntry& entry(int i) const { return m_entries.at(i - 1); }

    // Records the shown folder; false when it already is the current entry
    // (exact, case-sensitive comparison).
    bool push(const QString& path, const QString& name);

    // The folder to show, or nothing when there is none left (dead entries on
    // the way are removed for good). Paths of 3 characters or fewer are never
    // tested.
    std::optional<QString> back(const ExistsTest& exists);
    std::optional<QString> forward(const ExistsTest& exists);

    bool canGoBack() const { return m_index > 1; }
    bool canGoForward() const { return m_index < last(); }
    QString backToolTip() const;
    QString forwardToolTip() const;

    // The existence test panels use: a directory search for the path, folders
    // included.
    static bool pathExists(const QString& path);

private:
    bool isDead(const QString& path, const ExistsTest& exists) const;

    QList<HistoryEntry> m_entries;
    int m_index = 0;
};
