// Selection commands and the "Type" column width of the local list.
#include <QAction>
#include <QSet>
#include <vector>

#include "panel/PanelHost.h"
#include "panel/fPanel.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShListModel.h"

namespace {

// An item's type is its cell in the place of a folder's Type column, in
// every view (in My Computer that place holds the total size).
constexpr int kTypeColumn = PTxShListModel::FolderColumn(ListColumn::Type);
constexpr float kNarrowType = 300;
constexpr float kNarrowBelow = 310;
constexpr float kWideType = 2500;

} // namespace

QString fPanel::GetListItemText(int position, int column) const
{
    return PTxShList1->GetItemText(position, column);
}

// Each command reads the selection once and sets it once, by runs of
// neighbouring items: one item at a time, thousands of them cost time that
// grows with their square.
void fPanel::SelectAll()
{
    PTxShList1->SetSelectionMarks(std::vector<bool>(size_t(PTxShList1->Items().Count()), true));
}

void fPanel::InvertSelection()
{
    std::vector<bool> marks = PTxShList1->SelectionMarks();
    marks.flip();
    PTxShList1->SetSelectionMarks(marks);
}

// Types are collected in a set: a type list as text could not hold a type
// with ";" in it.
void fPanel::SelectAllType()
{
    std::vector<bool> marks = PTxShList1->SelectionMarks();
    QSet<QString> types;
    for (size_t i = 0; i < marks.size(); ++i) {
        if (!marks[i])
            continue;
        const QString t = GetListItemText(int(i), kTypeColumn);
        if (!t.isEmpty())
            types.insert(t);
    }
    if (types.isEmpty())
        return;
    for (size_t i = 0; i < marks.size(); ++i) {
        if (!marks[i] && types.contains(GetListItemText(int(i), kTypeColumn)))
            marks[i] = true;
    }
    PTxShList1->SetSelectionMarks(marks);
}

void fPanel::UnSelectAllType()
{
    std::vector<bool> marks = PTxShList1->SelectionMarks();
    QSet<QString> types;
    for (size_t i = 0; i < marks.size(); ++i) {
        if (marks[i])
            continue;
        const QString t = GetListItemText(int(i), kTypeColumn);
        if (!t.isEmpty())
            types.insert(t);
    }
    if (types.isEmpty())
        return;
    for (size_t i = 0; i < marks.size(); ++i) {
        if (marks[i] && types.contains(GetListItemText(int(i), kTypeColumn)))
            marks[i] = false;
    }
    PTxShList1->SetSelectionMarks(marks);
}

void fPanel::ResizeSCPColumns()
{
    PanelHost* m = m_host;
    if (!m || !m->Option(PanelOption::ShrinkTypeColumn).toBool())
        return;
    PTxShColumns& columns = PTxShList1->Columns();
    const int type = columns.IndexOf(ListColumn::Type);
    if (type < 0)
        return;
    if (const PanelHostState state = m->State(); state.panelState == 0 && state.arrangeMode == 2)
        columns.setWidth(type, kNarrowType);
    else if (const float width = columns.Width(type);
             width < kNarrowBelow || width < columns.NarrowestWidth() + kNarrowBelow - kNarrowType)
        columns.setWidth(type, kWideType); // narrowed, or at the least the list shows
}
