/*
 * An item handle holds a guarded list pointer and an entry id, with no entry data of its own. The
 * members that need the entry look it up again through entryOf, so once the list is destroyed or
 * the id finds nothing they give null values or do nothing. Values come from the entry or the
 * model, while selection, renaming and commands are passed to the list.
 */
#include "platform/shell/PTxShListItem.h"

#include "platform/files/NativeName.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShListModel.h"

namespace {

// Id 0 is what a default-made handle carries, so it is turned away before any look-up.
const ShellEntry* entryOf(const QPointer<PTxShList>& list, quint64 id)
{
    if (!list || id == 0)
        return nullptr;
    return list->model()->entryById(id);
}

} // namespace

bool PTxShListItem::operator==(const PTxShListItem& o) const
{
    return m_list.data() == o.m_list.data() && m_id == o.m_id;
}

PTxShList* PTxShListItem::list() const
{
    return m_list.data();
}

bool PTxShListItem::isNull() const
{
    return entryOf(m_list, m_id) == nullptr;
}

int PTxShListItem::Position() const
{
    return entryOf(m_list, m_id) ? m_list->positionOf(m_id) : -1;
}

QString PTxShListItem::PathName() const
{
    const ShellEntry* e = entryOf(m_list, m_id);
    return e ? e->path : QString();
}

QString PTxShListItem::DisplayName() const
{
    const ShellEntry* e = entryOf(m_list, m_id);
    return e ? DisplayFileName(e->name) : QString();
}

bool PTxShListItem::IsFolder() const
{
    const ShellEntry* e = entryOf(m_list, m_id);
    // Virtual items count as folders too, whatever their isDir says.
    return e && (e->isDir || e->virtualCsidl >= 0);
}

qint64 PTxShListItem::Size() const
{
    const ShellEntry* e = entryOf(m_list, m_id);
    if (!e || e->isDir)
        return -1;
    // The size may not have been read from disk yet, so this has to come before it is used.
    PTxShListModel::ensureStat(*e);
    return e->size;
}

QDateTime PTxShListItem::Modified() const
{
    const ShellEntry* e = entryOf(m_list, m_id);
    if (!e)
        return QDateTime();
    PTxShListModel::ensureStat(*e);
    return e->mtimeMs ? QDateTime::fromMSecsSinceEpoch(e->mtimeMs) : QDateTime();
}

QString PTxShListItem::TypeName() const
{
    const ShellEntry* e = entryOf(m_list, m_id);
    return e ? m_list->model()->typeNameOf(*e) : QString();
}

bool PTxShListItem::Selected() const
{
    return entryOf(m_list, m_id) && m_list->isItemSelected(m_id);
}

void PTxShListItem::setSelected(bool on) const
{
    if (entryOf(m_list, m_id))
        m_list->setItemSelected(m_id, on);
}

bool PTxShListItem::Checked() const
{
    const ShellEntry* e = entryOf(m_list, m_id);
    return e && e->checked;
}

void PTxShListItem::setChecked(bool on) const
{
    if (!entryOf(m_list, m_id))
        return;
    // A shown row goes through setData, which tells the views and emits checkChanged if the state
    // differs. An entry the filter hides has no row, so just its flag is set.
    PTxShListModel* model = m_list->model();
    const int row = model->rowOf(m_id);
    if (row >= 0)
        model->setData(model->index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    else
        model->entryById(m_id)->checked = on;
}

void PTxShListItem::EditText() const
{
    if (entryOf(m_list, m_id))
        m_list->editItem(m_id);
}

bool PTxShListItem::DoCommand(const QString& verb) const
{
    const ShellEntry* e = entryOf(m_list, m_id);
    if (!e || e->path.isEmpty())
        return false;
    return m_list->doCommandForPaths(verb, { e->path });
}

void PTxShListItem::DefaultAction() const
{
    if (entryOf(m_list, m_id))
        m_list->defaultAction(m_id);
}
