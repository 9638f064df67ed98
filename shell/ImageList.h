#pragma once
// A numbered, keyed list of pictures of one size (16 or 24 pixels).
// Pictures count from 1 in the order they were added; keys match exactly.

#include <QIcon>
#include <QList>
#include <QString>

class ImageList {
public:
    explicit ImageList(int size)
        : m_size(size)
    {
    }

    int ImageSize() const { return m_size; }
    int Count() const { return int(m_items.size()); }
    // Returns the new picture's number (the new count).
    int Add(const QIcon& icon, const QString& key = QString());
    // Replaces picture `index` in place; false when there is no such picture.
    bool Replace(int index, const QIcon& icon);
    QIcon Icon(int index) const;
    QString Key(int index) const;
    // Number of the first picture with this key, 0 when none.
    int IndexOfKey(const QString& key) const;

private:
    struct Item {
        QIcon icon;
        QString key;
    };
    int m_size;
    QList<Item> m_items;
};
