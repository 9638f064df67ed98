#pragma once
// Named properties serialised into bytes, the form shared by queue files and
// the transfer clipboard data of both deliverables.
//
// Byte form (little-endian): "SKPB", u16 version 1, u16 0, u32 count, then per
// property: u32 name length, UTF-8 name, u8 kind (1 text, 2 bytes), u32 data
// length, data; one 0 byte pads the whole to an even length.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

namespace platform {

class PropertyBag {
public:
    // A value equal to its default is not stored. Text (QString) and bytes
    // (QByteArray, e.g. another bag's Contents) are the kinds kept; anything
    // else is stored as its text.
    void WriteProperty(
        const QString& name, const QVariant& value, const QVariant& defaultValue = QVariant());
    // Names compare without regard to case; a missing property gives the default.
    QVariant ReadProperty(const QString& name, const QVariant& defaultValue = QVariant()) const;
    bool contains(const QString& name) const;
    int count() const { return int(m_items.size()); }

    QByteArray Contents() const; // always of even length
    // Replaces the properties. Returns false (and keeps none) for bytes that are
    // not a complete bag; every length is checked against what is left.
    bool setContents(const QByteArray& bytes, QString* error = nullptr);

private:
    struct Item {
        QString name;
        bool isBytes = false;
        QString text;
        QByteArray bytes;
    };
    int indexOf(const QString& name) const;
    QList<Item> m_items;
};

} // namespace platform
