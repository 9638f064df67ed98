/*
 * Keeps an ordered list of named values, each text or bytes, and converts it to and from a
 * little-endian byte format. A value equal to its default is not stored, so the reader has to pass
 * the same default to get it back. Contents() writes a 12-byte header and then the properties in
 * list order. setContents() parses that layout through Reader into a separate list and replaces
 * the bag's own only when everything has checked out.
 */
#include "platform/propertybag/PropertyBag.h"

#include <QtEndian>

namespace platform {

namespace {

constexpr char kMagic[4] = { 'S', 'K', 'P', 'B' };
constexpr quint16 kVersion = 1;
constexpr quint8 kKindText = 1;
constexpr quint8 kKindBytes = 2;

// Goes through a fixed byte order, so the result is the same on every host.
void putU16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void putU32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Reads forward through untrusted bytes; every read checks what is left.
class Reader {
public:
    // Only a reference is kept: the bytes must outlive the reader and stay unchanged.
    explicit Reader(const QByteArray& bytes)
        : m_bytes(bytes)
    {
    }
    qsizetype left() const { return m_bytes.size() - m_pos; }
    // A refused read moves nothing and leaves *v as it was; the wider reads do the same.
    bool u8(quint8* v)
    {
        if (left() < 1)
            return false;
        *v = quint8(m_bytes[m_pos]);
        m_pos += 1;
        return true;
    }
    bool u16(quint16* v)
    {
        if (left() < 2)
            return false;
        *v = qFromLittleEndian<quint16>(m_bytes.constData() + m_pos);
        m_pos += 2;
        return true;
    }
    bool u32(quint32* v)
    {
        if (left() < 4)
            return false;
        *v = qFromLittleEndian<quint32>(m_bytes.constData() + m_pos);
        m_pos += 4;
        return true;
    }
    // The length is compared with what is left before mid() copies anything, so *out is set only
    // by a complete read.
    bool take(quint32 n, QByteArray* out)
    {
        if (qsizetype(n) > left())
            return false;
        *out = m_bytes.mid(m_pos, qsizetype(n));
        m_pos += qsizetype(n);
        return true;
    }
    // Accepts the padding that Contents() adds to reach an even size.
    bool restIsPadding() const
    {
        // At most one zero byte after the last property.
        return left() == 0 || (left() == 1 && m_bytes[m_pos] == '\0');
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_pos = 0;
};

// Returns false so that a caller can report and leave in one statement; error may be null.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

// Names match without regard to case, and the first match wins.
int PropertyBag::indexOf(const QString& name) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Replacing a property keeps its place in the list but takes over the new spelling of its name.
void PropertyBag::WriteProperty(
    const QString& name, const QVariant& value, const QVariant& defaultValue)
{
    Item item;
    item.name = name;
    if (value.typeId() == QMetaType::QByteArray) {
        item.isBytes = true;
        item.bytes = value.toByteArray();
    } else {
        // Anything but a byte array is stored as text: the number 42 becomes "42" and reads back
        // as a string.
        item.text = value.toString();
    }
    const int at = indexOf(name);
    // Bytes equal the default when it is a byte array of the same content, or when there is no
    // default and they are empty. Text is compared with the default's text, so 42 matches a
    // default of "42", and empty text matches a missing default.
    const bool isDefault = item.isBytes ? (defaultValue.typeId() == QMetaType::QByteArray
                                              && defaultValue.toByteArray() == item.bytes)
            || (!defaultValue.isValid() && item.bytes.isEmpty())
                                        : item.text == defaultValue.toString();
    // An older value must go too, or ReadProperty() would return it instead of the default.
    if (isDefault) {
        if (at >= 0)
            m_items.removeAt(at);
        return;
    }
    if (at >= 0)
        m_items[at] = item;
    else
        m_items.append(item);
}

QVariant PropertyBag::ReadProperty(const QString& name, const QVariant& defaultValue) const
{
    const int at = indexOf(name);
    // The default comes back with its own type, while a stored value comes back as a string or a
    // byte array.
    if (at < 0)
        return defaultValue;
    const Item& item = m_items[at];
    if (item.isBytes)
        return item.bytes;
    return item.text;
}

bool PropertyBag::contains(const QString& name) const
{
    return indexOf(name) >= 0;
}

QByteArray PropertyBag::Contents() const
{
    QByteArray out;
    out.append(kMagic, 4);
    putU16(out, kVersion);
    // Reserved field; setContents() reads past it without looking at its value.
    putU16(out, 0);
    putU32(out, quint32(m_items.size()));
    for (const Item& item : m_items) {
        // Lengths count UTF-8 bytes, not characters, so the text is converted before its size is
        // written.
        const QByteArray name = item.name.toUtf8();
        const QByteArray data = item.isBytes ? item.bytes : item.text.toUtf8();
        putU32(out, quint32(name.size()));
        out.append(name);
        out.append(char(item.isBytes ? kKindBytes : kKindText));
        putU32(out, quint32(data.size()));
        out.append(data);
    }
    // One property named "a" with the text "b" takes 12 + 4 + 1 + 1 + 4 + 1 = 23 bytes and is
    // padded to 24.
    if (out.size() % 2 != 0)
        out.append('\0');
    return out;
}

bool PropertyBag::setContents(const QByteArray& bytes, QString* error)
{
    Reader r(bytes);
    QByteArray magic;
    quint16 version = 0;
    quint16 reserved = 0;
    quint32 count = 0;
    if (!r.take(4, &magic) || magic != QByteArray(kMagic, 4))
        return fail(error, QStringLiteral("Not a property bag"));
    // A header that ends early is reported with this text as well.
    if (!r.u16(&version) || version != kVersion || !r.u16(&reserved) || !r.u32(&count))
        return fail(error, QStringLiteral("Unsupported property bag version"));
    // Each property needs at least 9 bytes: a count larger than that cannot be true.
    if (qint64(count) * 9 > r.left())
        return fail(error, QStringLiteral("Property bag is truncated"));
    // The check above bounds this reservation: with 90 bytes left, a count over 10 has already
    // been refused.
    QList<Item> items;
    items.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        quint32 nameLen = 0;
        quint32 dataLen = 0;
        quint8 kind = 0;
        QByteArray name;
        QByteArray data;
        // The order of these reads is the layout itself. Evaluation stops at the first failure, so
        // no length is used before it has been read.
        if (!r.u32(&nameLen) || !r.take(nameLen, &name) || !r.u8(&kind) || !r.u32(&dataLen)
            || !r.take(dataLen, &data))
            return fail(error, QStringLiteral("Property bag is truncated"));
        if (kind != kKindText && kind != kKindBytes)
            return fail(error, QStringLiteral("Unknown property kind"));
        Item item;
        item.name = QString::fromUtf8(name);
        item.isBytes = kind == kKindBytes;
        if (item.isBytes)
            item.bytes = data;
        else
            item.text = QString::fromUtf8(data);
        items.append(item);
    }
    if (!r.restIsPadding())
        return fail(error, QStringLiteral("Property bag has trailing bytes"));
    // The old properties are replaced, not merged. Repeated names are kept as they come, and
    // indexOf() then finds the first.
    m_items = items;
    return true;
}

} // namespace platform
