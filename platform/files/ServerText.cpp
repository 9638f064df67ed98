/*
 * Turns bytes into text and back again unchanged. Decoding takes valid UTF-8 as it is and maps
 * each other byte to U+F700 plus its value; encoding turns those characters back into single bytes
 * and writes the rest as UTF-8. The display form swaps them for readable characters, so it does
 * not encode back to the same bytes.
 */
#include "platform/files/ServerText.h"

#include "platform/files/NativeName.h"

namespace {

constexpr char16_t kRawBase = 0xF700; // + byte (0x80..0xFF)

bool isRaw(char16_t c)
{
    // Bytes below 0x80 are valid by themselves, so the range starts at U+F780; byte 0xE9 is kept
    // as U+F7E9.
    return c >= kRawBase + 0x80 && c <= kRawBase + 0xFF;
}

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at p (0 when there is none) and its code point.
int validSequence(const unsigned char* p, qsizetype left, char32_t* cp)
{
    const unsigned char b = p[0];
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    int n = 0;
    char32_t min = 0;
    char32_t value = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        min = 0x80;
        value = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        min = 0x800;
        value = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        min = 0x10000;
        value = b & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end counts as invalid, and p is not read past it.
    if (left < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if (!isContinuation(p[i]))
            return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 gives 0, below 0x800) and surrogates, which could not be
    // written back as the same bytes.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *cp = value;
    return n;
}

} // namespace

QString DecodeServerText(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        char32_t cp = 0;
        const int n = validSequence(p + i, size - i, &cp);
        if (n == 0 || (cp <= 0xFFFF && isRaw(char16_t(cp)))) {
            // Not UTF-8 (or the private range itself): the byte stands for itself.
            const int count = n == 0 ? 1 : n;
            // Valid UTF-8 for U+F7E9 (EF 9F A9) becomes three characters; kept as one, it would be
            // encoded as the single byte E9.
            for (int k = 0; k < count; ++k)
                text += QChar(char16_t(kRawBase + p[i + k]));
            i += count;
            continue;
        }
        if (cp > 0xFFFF) {
            const char32_t v = cp - 0x10000;
            // U+1F600 leaves 0xF600, which gives the pair D83D DE00.
            text += QChar(char16_t(0xD800 + (v >> 10)));
            text += QChar(char16_t(0xDC00 + (v & 0x3FF)));
        } else {
            text += QChar(char16_t(cp));
        }
        i += n;
    }
    return text;
}

QByteArray EncodeServerText(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!isRaw(c))
            continue;
        // The run between kept bytes is converted in one piece, so surrogate pairs stay together.
        out += QStringView(text).mid(start, i - start).toUtf8();
        out += char(c - kRawBase);
        start = i + 1;
    }
    out += QStringView(text).mid(start).toUtf8();
    return out;
}

QString DisplayServerText(const QString& text)
{
    static const char16_t k80[32]
        = { 0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
              0x2039, 0x0152, 0x8D, 0x017D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
              0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178 };
    QString out = text;
    for (QChar& c : out) {
        if (!isRaw(c.unicode()))
            continue;
        const char16_t b = c.unicode() - kRawBase;
        // From 0xA0 on, Windows-1252 and Unicode agree, so only 0x80 to 0x9F need the table.
        c = b < 0xA0 ? QChar(k80[b - 0x80]) : QChar(b);
    }
    return out;
}

QString RecordFormOfLocalName(const QString& localPath)
{
    return DecodeServerText(EncodeFileName(localPath));
}

QString LocalNameOfRecordForm(const QString& text)
{
    return DecodeFileName(EncodeServerText(text));
}
