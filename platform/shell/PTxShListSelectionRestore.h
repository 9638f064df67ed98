#pragma once
// A re-read's kept selection set again on the rows read anew. The selected
// rows' paths are read off the replaced listing and hashed, then the new
// rows are walked, each a slice at a time under a deadline, so that a
// million of them never hold the window; what was kept goes the same way
// once the marks are set.

#include "platform/shell/PTxShListModel.h"

#include <QDeadlineTimer>
#include <QItemSelection>
#include <QSet>
#include <QString>
#include <vector>

class PTxShListSelectionRestore {
public:
    // Rows from `top` to `bottom`, of the replaced ones.
    struct RowRun {
        int top;
        int bottom;
    };
    // The selection's runs of rows, taken before the rows are replaced (a
    // selection's own indexes do not outlive them).
    static std::vector<RowRun> runsOf(const QItemSelection& selection);
    // `selected` holds runs of the replaced rows; `current` is a path.
    PTxShListSelectionRestore(
        PTxShListModel::Replaced replaced, std::vector<RowRun> selected, QString current);

    // How many rows were selected.
    qsizetype keptCount() const { return m_keptCount; }
    // Reads the kept paths off the replaced rows until the deadline has
    // passed; false once all are read and the replaced listing went back
    // to the model.
    bool readKept(PTxShListModel& model, const QDeadlineTimer& deadline);
    // Reads the kept paths, then marks, until the deadline has passed; false once every
    // row of the model has its mark.
    bool step(PTxShListModel& model, const QDeadlineTimer& deadline);
    // The rows changed under the walk: it starts again (what is hashed stays).
    void rowsChanged();
    // A mark per row, true where a kept item stands; complete once step()
    // returned false.
    const std::vector<bool>& marks() const { return m_marks; }
    int currentRow() const { return m_currentRow; }
    // Lets go of what was kept until the deadline; false once all is gone.
    bool release(PTxShListModel& model, const QDeadlineTimer& deadline);

private:
    PTxShListModel::Replaced m_replaced;
    std::vector<RowRun> m_ranges; // of the replaced rows, hashed from the back
    int m_rangeRow = -1; // the next row of the last range, -1 before it starts
    qsizetype m_keptCount = 0;
    QSet<QString> m_paths;
    QSet<QString> m_names; // of items without a path (the desktop's few virtual ones)
    QString m_current;
    std::vector<bool> m_marks;
    int m_row = 0; // the next row to mark
    int m_currentRow = -1;
};
