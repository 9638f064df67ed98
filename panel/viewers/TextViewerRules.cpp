#include "panel/viewers/TextViewerRules.h"

#include <QStringDecoder>
#include <cmath>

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

// Whether any line ends otherwise than in ending.
bool endsMixed(QByteArrayView bytes, const QByteArray& ending)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        const bool crlf = c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
        const QByteArrayView seen = crlf ? "\r\n" : (c == '\r' ? "\r" : "\n");
        if (seen != ending)
            return true;
        if (crlf)
            ++i;
    }
    return false;
}

QByteArray detectLineEnding(QByteArrayView bytes)
{
    const qsizetype at = bytes.indexOf('\n');
    const qsizetype cr = bytes.indexOf('\r');
    if (cr >= 0 && (at < 0 || cr < at))
        return cr + 1 < bytes.size() && bytes[cr + 1] == '\n' ? QByteArray("\r\n")
                                                              : QByteArray("\r");
    return QByteArray("\n");
}

} // namespace

TextFileContent DecodeTextFile(QByteArrayView bytes, bool cutTail)
{
    TextFileContent c;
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
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        c.encoding = TextEncoding::Cp1252;
        text = DecodeCp1252(bytes.data(), bytes.size());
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
