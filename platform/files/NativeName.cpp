/*
 * Converts names between raw bytes and QString without loss, carrying a byte that is not valid
 * UTF-8 as one code unit, 0xDC00 plus that byte. DecodeFileName makes such units, EncodeFileName
 * turns them back, and isCarried tells them from halves of real surrogate pairs. The display text
 * swaps a carried unit for exactly one character, and NameFromEditedDisplay relies on that to map
 * an edit back by position. The URL functions percent-encode the same bytes.
 */
#include "platform/files/NativeName.h"

#include <algorithm>

namespace {

constexpr char16_t kCarryBase = 0xDC00;

// A byte that is no UTF-8, carried at kCarryBase + byte; a low surrogate in
// that range after a high one is half of a character beyond U+FFFF (such as
// U+1F480) that was valid UTF-8.
bool isCarried(QStringView s, qsizetype i)
{
    const char16_t c = s.at(i).unicode();
    return c >= 0xDC80 && c <= 0xDCFF && !(i > 0 && s.at(i - 1).isHighSurrogate());
}

// Length of the valid UTF-8 sequence at p (shortest form, no surrogates,
// at most U+10FFFF), or 0.
int utf8Sequence(const unsigned char* p, qsizetype left)
{
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    int len = 0;
    char32_t min = 0, cp = 0;
    if ((b & 0xE0) == 0xC0) {
        len = 2, min = 0x80, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, min = 0x800, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, cp = b & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is invalid, and reading on would pass the buffer.
    if (left < len)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // min rejects overlong forms: C0 AF yields 0x2F, below 0x80, so it is not taken for a slash.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// Windows-1252 0x80..0x9F; the five unassigned codes stay C1.
constexpr char16_t kCp1252High[32]
    = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
          0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
          0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

} // namespace

QString DecodeFileName(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out;
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < n) {
        const int len = utf8Sequence(p + i, n - i);
        if (len > 0) {
            i += len;
            continue;
        }
        // For the bytes 61 E9 62 this adds the run "a", then U+DCE9; the last run, "b", is added
        // after the loop. Only one byte is skipped, so the next may start a valid sequence.
        out += QString::fromUtf8(bytes.constData() + runStart, i - runStart);
        out += QChar(char16_t(kCarryBase + p[i]));
        runStart = ++i;
    }
    if (runStart == 0)
        return QString::fromUtf8(bytes);
    out += QString::fromUtf8(bytes.constData() + runStart, n - runStart);
    return out;
}

QByteArray EncodeFileName(const QString& path)
{
    if (IsPlainFileName(path))
        return path.toUtf8();
    QByteArray out;
    out.reserve(path.size() * 3);
    qsizetype runStart = 0;
    // The extra pass at i == size flushes the last run.
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !isCarried(path, i))
            continue;
        out += QStringView(path).mid(runStart, i - runStart).toUtf8();
        if (i < path.size())
            out += char(path.at(i).unicode() - kCarryBase);
        runStart = i + 1;
    }
    return out;
}

bool IsPlainFileName(const QString& path)
{
    for (qsizetype i = 0; i < path.size(); ++i)
        if (isCarried(path, i))
            return false;
    return true;
}

QString DisplayFileName(const QString& name)
{
    if (IsPlainFileName(name))
        return name;
    QString out = name;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isCarried(name, i))
            continue;
        // isCarried guarantees a byte of at least 0x80, so the table index stays within 0 to 31.
        const char16_t b = name.at(i).unicode() - kCarryBase;
        out[i] = QChar(b < 0xA0 ? kCp1252High[b - 0x80] : b);
    }
    return out;
}

QString NameFromEditedDisplay(const QString& name, const QString& edited)
{
    const QString shown = DisplayFileName(name);
    if (IsPlainFileName(name) || edited == shown)
        return edited == shown ? name : edited;
    // One character of the display stands for one of the name, so the part
    // the edit left at either end maps back one to one.
    const qsizetype most = std::min(shown.size(), edited.size());
    qsizetype head = 0;
    while (head < most && shown.at(head) == edited.at(head))
        ++head;
    // Stops short of the head, so no character is counted twice: "aa" edited to "a" gives head 1,
    // tail 0.
    qsizetype tail = 0;
    while (tail < most - head
        && shown.at(shown.size() - 1 - tail) == edited.at(edited.size() - 1 - tail))
        ++tail;
    const QStringView typed = QStringView(edited).mid(head, edited.size() - head - tail);
    for (const QChar c : typed) {
        for (qsizetype i = 0; i < name.size(); ++i) {
            if (isCarried(name, i) && shown.at(i) == c)
                return QString();
        }
    }
    // With a name shown as café.txt, its é one carried byte, an edit to cafés.txt gives head 4,
    // tail 4 and typed "s", so the byte survives.
    return name.left(head) + typed.toString() + name.right(tail);
}

QByteArray FileUrlOf(const QString& path)
{
    return QByteArrayLiteral("file://") + EncodeFileName(path).toPercentEncoding("/");
}

QString PathOfFileUrl(const QByteArray& url)
{
    QByteArray rest;
    if (url.startsWith("file:///"))
        rest = url.mid(7);
    else if (url.startsWith("file://localhost/"))
        rest = url.mid(16);
    else if (url.startsWith("file:/") && !url.startsWith("file://"))
        rest = url.mid(5);
    else
        return QString();
    const qsizetype cut = rest.indexOf('?') >= 0 ? rest.indexOf('?') : rest.indexOf('#');
    if (cut >= 0)
        rest.truncate(cut);
    // Decoded after the cut, so an escaped %3F or %23 stays part of the name.
    const QByteArray bytes = QByteArray::fromPercentEncoding(rest);
    // A NUL would end the path early in a system call.
    if (bytes.contains('\0'))
        return QString();
    return DecodeFileName(bytes);
}
