#pragma once
// A re-read's kept selection set again on the rows read anew. The kept paths
// are hashed, then the rows are walked, a slice at a time under a deadline,
// so that a million of them never hold the window; the kept strings go the
// same way once the marks are set.

#include <QDeadlineTimer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

class PTxShListModel;

// Selection and current item by path, as a re-read keeps them: the
// entries' own strings, shared, so that keeping a million costs no new one.
struct KeptSelection {
    QStringList paths;
    QStringList virtualNames; // items without a path, by name
    QString current; // a path
    qsizetype size() const { return paths.size() + virtualNames.size(); }
};

class PTxShListSelectionRestore {
public:
    explicit PTxShListSelectionRestore(KeptSelection kept);

    qsizetype keptCount() const { return m_pending.size() + m_paths.size() + m_names.size(); }
    // Hashes and marks until the deadline has passed; false once every row
    // of the model has its mark.
    bool step(const PTxShListModel& model, const QDeadlineTimer& deadline);
    // The rows changed under the walk: it starts again (what is hashed stays).
    void rowsChanged();
    // A mark per row, true where a kept item stands; complete once step()
    // returned false.
    const std::vector<bool>& marks() const { return m_marks; }
    int currentRow() const { return m_currentRow; }
    // Lets go of the kept strings until the deadline; false once all are gone.
    bool release(const QDeadlineTimer& deadline);

private:
    QStringList m_pending; // paths not hashed yet
    qsizetype m_hashed = 0; // of m_pending
    QSet<QString> m_paths;
    QSet<QString> m_names;
    QString m_current;
    std::vector<bool> m_marks;
    int m_row = 0; // the next row to mark
    int m_currentRow = -1;
};
