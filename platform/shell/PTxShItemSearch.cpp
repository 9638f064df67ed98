/*
 * Copies the list's ids at the first call and looks each one up again as it is reached. A search
 * serves one pass: nothing rewinds it, and SelectedOnly counts only until that first call.
 */
#include "platform/shell/PTxShItemSearch.h"

#include "platform/shell/PTxShList.h"

PTxShItemSearch::PTxShItemSearch(PTxShList* list)
    : m_list(list)
{
}

PTxShListItem PTxShItemSearch::Next()
{
    if (!m_list) {
        m_current = PTxShListItem();
        return m_current;
    }
    if (!m_started) {
        m_started = true;
        m_ids = m_list->idsInOrder(m_selectedOnly);
        m_next = 0;
    }
    // Items removed since the walk began are passed over.
    while (m_next < m_ids.size()) {
        PTxShListItem item(m_list, m_ids.at(m_next++));
        if (!item.isNull()) {
            m_current = item;
            return m_current;
        }
    }
    m_current = PTxShListItem();
    return m_current;
}
