// Selection commands and the "Type" column width of the local list.
#include <QAction>
#include <QSet>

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

std::unique_ptr<PTxShItemSearch> startWalk(PTxShList* list, bool selectedOnly)
{
    auto search = list->StartSearch();
    search->setSelectedOnly(selectedOnly);
    search->setKind(PTxShItemSearch::kKindAll);
    return search;
}

} // namespace

QString fPanel::GetListItemText(int position, int column) const
{
    return PTxShList1->GetItemText(position, column);
}

void fPanel::SelectAll()
{
    auto walk = startWalk(PTxShList1, false);
    for (PTxShListItem it = walk->Next(); it; it = walk->Next())
        it.setSelected(true);
}

void fPanel::InvertSelection()
{
    auto walk = startWalk(PTxShList1, false);
    for (PTxShListItem it = walk->Next(); it; it = walk->Next())
        it.setSelected(!it.Selected());
}

// Types are collected in a set: a type list as text could not hold a type
// with ";" in it.
void fPanel::SelectAllType()
{
    QSet<QString> types;
    auto selected = startWalk(PTxShList1, true);
    for (PTxShListItem it = selected->Next(); it; it = selected->Next()) {
        const QString t = GetListItemText(it.Position(), kTypeColumn);
        if (!t.isEmpty())
            types.insert(t);
    }
    auto all = startWalk(PTxShList1, false);
    for (PTxShListItem it = all->Next(); it; it = all->Next()) {
        const QString t = GetListItemText(it.Position(), kTypeColumn);
        if (!t.isEmpty() && types.contains(t))
            it.setSelected(true);
    }
}

void fPanel::UnSelectAllType()
{
    QSet<QString> types;
    auto all = startWalk(PTxShList1, false);
    for (PTxShListItem it = all->Next(); it; it = all->Next()) {
        if (it.Selected())
            continue;
        const QString t = GetListItemText(it.Position(), kTypeColumn);
        if (!t.isEmpty())
            types.insert(t);
    }
    auto selected = startWalk(PTxShList1, true);
    for (PTxShListItem it = selected->Next(); it; it = selected->Next()) {
        const QString t = GetListItemText(it.Position(), kTypeColumn);
        if (!t.isEmpty() && types.contains(t))
            it.setSelected(false);
    }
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
    else if (columns.Width(type) < kNarrowBelow)
        columns.setWidth(type, kWideType);
}
