#pragma once
// Walks the items of a PTxShList in the list's order: all of them or only the
// selected ones. Next() yields the next item, a null item at the end.

#include "platform/shell/PTxShListItem.h"

#include <QList>
#include <QPointer>

class PTxShItemSearch {
public:
    // Kind 4 (every call of the program passes it) is "files and folders".
    static constexpr int kKindAll = 4;

    explicit PTxShItemSearch(PTxShList* list);

    bool SelectedOnly() const { return m_selectedOnly; }
    void setSelectedOnly(bool on) { m_selectedOnly = on; }
    int Kind() const { return m_kind; }
    void setKind(int kind) { m_kind = kind; }

    PTxShListItem Next();
    PTxShListItem Current() const { return m_current; }

private:
    QPointer<PTxShList> m_list;
    bool m_selectedOnly = false;
    int m_kind = kKindAll;
    bool m_started = false;
    QList<quint64> m_ids; // taken at the first Next, so changes of selection do not skip items
    int m_next = 0;
    PTxShListItem m_current;
};
