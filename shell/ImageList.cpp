/*
 * Stores each picture with its key and turns picture numbers, which start at 1, into list
 * positions, which start at 0. Numbers out of range give false or an empty result. Nothing removes
 * pictures, so a number stays valid.
 */
#include "shell/ImageList.h"

int ImageList::Add(const QIcon& icon, const QString& key)
{
    m_items.append({ icon, key });
    return Count();
}

bool ImageList::Replace(int index, const QIcon& icon)
{
    if (index < 1 || index > Count())
        return false;
    m_items[index - 1].icon = icon;
    return true;
}

QIcon ImageList::Icon(int index) const
{
    if (index < 1 || index > Count())
        return {};
    return m_items.at(index - 1).icon;
}

QString ImageList::Key(int index) const
{
    if (index < 1 || index > Count())
        return {};
    return m_items.at(index - 1).key;
}

int ImageList::IndexOfKey(const QString& key) const
{
    for (int i = 0; i < Count(); ++i) {
        if (m_items.at(i).key == key)
            return i + 1;
    }
    return 0;
}
