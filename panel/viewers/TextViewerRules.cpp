#include "panel/viewers/TextViewerRules.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/helpers/LeadingNumber.h"
#include "platform/helpers/mFunctionsEx.h"

double TextLimitFits(const QString& limitText)
{
    // The option stores what this rule reads, so "1e6" is a million here too.
    return ValueOfText(QLatin1Char('0') + limitText);
}

std::optional<qint64> TextLimitBytes(const QString& limitText)
{
    bool ok = false;
    const double v = limitText.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0 || v > double(qint64(1) << 50))
        return std::nullopt;
    return qint64(std::llround(v));
}

TextProgressBars TextLoadProgress(qint64 fileLength, qint64 limit, int barWidth)
{
    TextProgressBars bars;
    const qint64 w = qMax(barWidth, 1);
    const qint64 chunks = fileLength / w;
    const qint64 step = chunks > 0 ? limit / chunks : w;
    if (w > step) {
        bars.cut = true;
        bars.loaded = { 0, 0, int(step), 90 };
        bars.left = { int(step), 0, int(w - step), 90 };
    } else {
        bars.whole = { 0, 0, int(w), 90 };
    }
    return bars;
}

namespace {

char16_t unitOf(char c)
{
    return char16_t(uchar(c));
}

char16_t unitOf(QChar c)
{
    return c.unicode();
}

// Whether any line ends otherwise than in ending; over bytes or over text.
template <typename View> bool endsMixed(View text, const QByteArray& ending)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = unitOf(text[i]);
        if (c != u'\r' && c != u'\n')
            continue;
        const bool crlf = c == u'\r' && i + 1 < text.size() && unitOf(text[i + 1]) == u'\n';
        const QByteArrayView seen = crlf ? "\r\n" : (c == u'\r' ? "\r" : "\n");
        if (seen != ending)
            return true;
        if (crlf)
            ++i;
    }
    return false;
}

template <typename View> QByteArray detectLineEnding(View text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (unitOf(text[i]) == u'\n')
            break;
        if (unitOf(text[i]) == u'\r')
            return i + 1 < text.size() && unitOf(text[i + 1]) == u'\n' ? QByteArray("\r\n")
                                                                       : QByteArray("\r");
    }
    return QByteArray("\n");
}

struct WideForm {
    TextEncoding encoding;
    QStringConverter::Encoding converter;
    QByteArrayView mark;
    int unit; // bytes per code unit
    bool bigEndian;
};

// UTF-32 first: its little-endian mark begins like UTF-16's.
constexpr WideForm kWideForms[] = {
    { TextEncoding::Utf32LE, QStringConverter::Utf32LE, QByteArrayView("\xFF\xFE\0\0", 4), 4,
        false },
    { TextEncoding::Utf32BE, QStringConverter::Utf32BE, QByteArrayView("\0\0\xFE\xFF", 4), 4,
        true },
    { TextEncoding::Utf16LE, QStringConverter::Utf16LE, QByteArrayView("\xFF\xFE", 2), 2, false },
    { TextEncoding::Utf16BE, QStringConverter::Utf16BE, QByteArrayView("\xFE\xFF", 2), 2, true },
};

quint32 unitAt(const uchar* p, const WideForm& form)
{
    quint32 v = 0;
    for (int k = 0; k < form.unit; ++k)
        v |= quint32(p[k]) << (8 * (form.bigEndian ? form.unit - 1 - k : k));
    return v;
}

// The text of a file that begins with a UTF-16 or UTF-32 byte-order mark and
// decodes cleanly, the mark kept as its first character; none otherwise.
std::optional<QString> decodeWide(QByteArrayView bytes, bool cutTail, TextEncoding& encoding)
{
    const auto form = std::find_if(std::begin(kWideForms), std::end(kWideForms),
        [&](const WideForm& f) { return bytes.startsWith(f.mark); });
    if (form == std::end(kWideForms))
        return std::nullopt;
    if (bytes.size() % form->unit != 0 && !cutTail)
        return std::nullopt;
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype units = bytes.size() / form->unit;
    QString text;
    if (form->unit == 2) {
        text.resize(units);
        for (qsizetype i = 0; i < units; ++i)
            text[i] = QChar(char16_t(unitAt(p + 2 * i, *form)));
        // A pair cut in two at the end of a cut file is left out.
        if (cutTail && !text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
        if (!QStringView(text).isValidUtf16())
            return std::nullopt;
    } else {
        std::u32string points(size_t(units), U'\0');
        for (qsizetype i = 0; i < units; ++i) {
            const quint32 v = unitAt(p + 4 * i, *form);
            if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
                return std::nullopt;
            points[size_t(i)] = char32_t(v);
        }
        text = QString::fromUcs4(points.data(), qsizetype(points.size()));
    }
    encoding = form->encoding;
    return text;
}

} // namespace

TextFileContent DecodeTextFile(QByteArrayView bytes, bool cutTail)
{
    TextFileContent c;
    QString text;
    if (std::optional<QString> wide = decodeWide(bytes, cutTail, c.encoding)) {
        text = std::move(*wide);
        c.lineEnding = detectLineEnding(QStringView(text));
        c.mixedEndings = endsMixed(QStringView(text), c.lineEnding);
        c.hadNul = text.contains(QChar(0));
    } else {
        c.lineEnding = detectLineEnding(bytes);
        c.mixedEndings = endsMixed(bytes, c.lineEnding);
        c.hadNul = bytes.contains('\0');
        // Stateful, so that a sequence cut at the end of a cut file is held back
        // instead of being an error.
        // A byte-order mark stays in the text, so that it is written back.
        QStringConverter::Flags flags = QStringConverter::Flag::ConvertInitialBom;
        if (!cutTail)
            flags |= QStringConverter::Flag::Stateless;
        QStringDecoder utf8(QStringConverter::Utf8, flags);
        text = utf8(bytes);
        if (utf8.hasError()) {
            c.encoding = TextEncoding::Cp1252;
            text = DecodeCp1252(bytes.data(), bytes.size());
        }
    }
    if (c.lineEnding != "\n")
        text.replace(QString::fromLatin1(c.lineEnding), QStringLiteral("\n"));
    c.text = text;
    if (c.hadNul)
        c.text.replace(QChar(0), QChar(0x00FA));
    bool ok = false;
    c.lossless = !c.hadNul && EncodeTextFile(c.text, c.encoding, c.lineEnding, &ok) == bytes && ok;
    return c;
}

QByteArray EncodeTextFile(
    const QString& text, TextEncoding encoding, const QByteArray& lineEnding, bool* ok)
{
    QString t = text;
    if (lineEnding != "\n")
        t.replace(QStringLiteral("\n"), QString::fromLatin1(lineEnding));
    if (encoding == TextEncoding::Cp1252)
        return EncodeCp1252(t, ok);
    const auto wide = std::find_if(std::begin(kWideForms), std::end(kWideForms),
        [&](const WideForm& f) { return f.encoding == encoding; });
    if (wide != std::end(kWideForms)) {
        QStringEncoder encoder(wide->converter);
        QByteArray bytes = encoder(t);
        if (ok)
            *ok = !encoder.hasError();
        return bytes;
    }
    if (ok)
        *ok = true;
    return t.toUtf8();
}

SearchBarRects SearchBarLayout(int barWidth, int barHeight, int nextWidth)
{
    SearchBarRects r;
    r.txtSrch = { 100, 100, barWidth - 330 - 2 * nextWidth, barHeight - 100 };
    r.next = { r.txtSrch.left + r.txtSrch.width + 30, 100, nextWidth, kSearchButtonHeight };
    r.top = { r.next.left + r.next.width + 30, 100, nextWidth, kSearchButtonHeight };
    return r;
}
