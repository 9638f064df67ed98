#include "panel/viewers/TextViewerRules.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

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

qint64 TextMemoryNeed(qint64 bytes)
{
    // Two bytes a character, the pieces' bookkeeping, and a slice read and
    // decoded on its way in.
    return 2 * qMax<qint64>(0, bytes) + bytes / 256 + (qint64(4) << 20);
}

qint64 AvailableMemoryFrom(
    const QByteArray& meminfo, const QList<QPair<QByteArray, QByteArray>>& groups)
{
    qint64 free = -1;
    for (const QByteArray& line : meminfo.split('\n')) {
        if (line.startsWith("MemAvailable:")) {
            bool ok = false;
            const qint64 kb = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
            if (ok)
                free = kb * 1024;
        }
    }
    for (const auto& [max, current] : groups) {
        bool okMax = false;
        bool okCurrent = false;
        const qint64 limit = max.trimmed().toLongLong(&okMax);
        const qint64 used = current.trimmed().toLongLong(&okCurrent);
        if (!okMax || !okCurrent) // "max": no limit here
            continue;
        const qint64 left = qMax<qint64>(0, limit - used);
        free = free < 0 ? left : qMin(free, left);
    }
    return free;
}

namespace {

// The start of a small file of /proc or /sys, "" when it cannot be read.
QByteArray smallSystemFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(64 * 1024);
}

} // namespace

qint64 AvailableMemoryBytes()
{
    QList<QPair<QByteArray, QByteArray>> groups;
    // cgroup v2: "0::/path" names the process's group; its limits and those
    // of the groups above it all hold.
    for (const QByteArray& line :
        smallSystemFile(QStringLiteral("/proc/self/cgroup")).split('\n')) {
        if (!line.startsWith("0::"))
            continue;
        QString group = QString::fromUtf8(line.mid(3)).trimmed();
        for (int depth = 0; depth < 32 && group.startsWith(QLatin1Char('/')); ++depth) {
            const QString dir = QStringLiteral("/sys/fs/cgroup") + group;
            const QByteArray max = smallSystemFile(dir + QStringLiteral("/memory.max"));
            if (!max.isEmpty())
                groups << qMakePair(max, smallSystemFile(dir + QStringLiteral("/memory.current")));
            if (group == QLatin1String("/"))
                break;
            group = group.left(qMax<qsizetype>(1, group.lastIndexOf(QLatin1Char('/'))));
        }
    }
    return AvailableMemoryFrom(smallSystemFile(QStringLiteral("/proc/meminfo")), groups);
}

QString TextTooLargeMessage(qint64 need, qint64 free)
{
    const auto mb
        = [](qint64 bytes) { return QLocale::system().toString((bytes + (1 << 19)) >> 20); };
    return QStringLiteral("Not read: shown whole, this text needs about %1 MB of memory, and %2 MB "
                          "are free. A lower Text Box Limit shows its start:")
        .arg(mb(need), mb(free));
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

// Where a UTF-8 sequence that the bytes end inside begins; size() when they
// end on a whole character.
qsizetype utf8Whole(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype p = n - 1; p >= 0 && p >= n - 4; --p) {
        const auto b = uchar(bytes[p]);
        if ((b & 0xC0) == 0x80)
            continue;
        const qsizetype need = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return p + need > n ? p : n;
    }
    return n;
}

} // namespace

TextFileDecoder::TextFileDecoder(bool cutTail)
    : m_cutTail(cutTail)
{
}

void TextFileDecoder::restart()
{
    m_mode = m_mode == Mode::Wide ? Mode::Utf8 : Mode::Cp1252;
    m_wideTried = true;
    m_failed = false;
    m_dropped = false;
    m_carry.clear();
    m_heldCr = false;
    m_endingKnown = false;
    m_facts = {};
}

QString TextFileDecoder::feed(QByteArrayView bytes)
{
    if (m_failed)
        return {};
    if (m_carry.isEmpty() && m_mode != Mode::Probe)
        return lines(decode(bytes, false), false);
    m_carry += bytes;
    const QByteArray all = std::exchange(m_carry, QByteArray());
    return lines(decode(all, false), false);
}

QString TextFileDecoder::finish()
{
    if (m_failed)
        return {};
    const QByteArray rest = std::exchange(m_carry, QByteArray());
    return lines(decode(rest, true), true);
}

QString TextFileDecoder::decode(QByteArrayView bytes, bool last)
{
    if (m_mode == Mode::Probe) {
        // Four bytes tell a UTF-32 mark from a UTF-16 one.
        if (bytes.size() < 4 && !last) {
            m_carry = bytes.toByteArray();
            return {};
        }
        const auto form = std::find_if(std::begin(kWideForms), std::end(kWideForms),
            [&](const WideForm& f) { return bytes.startsWith(f.mark); });
        m_mode = form != std::end(kWideForms) && !m_wideTried ? Mode::Wide : Mode::Utf8;
        m_wide = int(form - std::begin(kWideForms));
    }
    if (m_mode == Mode::Cp1252)
        return DecodeCp1252(bytes.data(), bytes.size());
    if (m_mode == Mode::Utf8) {
        qsizetype whole = bytes.size();
        if (!last || m_cutTail)
            whole = utf8Whole(bytes);
        if (last)
            m_dropped = m_dropped || whole < bytes.size();
        else
            m_carry = bytes.sliced(whole).toByteArray();
        // A byte-order mark stays in the text, so that it is written back.
        QStringDecoder utf8(QStringConverter::Utf8,
            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        QString text = utf8(bytes.first(whole));
        m_failed = utf8.hasError();
        return m_failed ? QString() : text;
    }

    const WideForm& form = kWideForms[m_wide];
    qsizetype units = bytes.size() / form.unit;
    const qsizetype odd = bytes.size() % form.unit;
    if (odd != 0 && last && !m_cutTail) {
        m_failed = true;
        return {};
    }
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    QString text;
    if (form.unit == 2) {
        // A pair cut in two waits for its second half, or at the end of a cut
        // file is left out.
        if (units > 0 && QChar(char16_t(unitAt(p + 2 * (units - 1), form))).isHighSurrogate()
            && (!last || m_cutTail))
            --units;
        text.resize(units);
        for (qsizetype i = 0; i < units; ++i)
            text[i] = QChar(char16_t(unitAt(p + 2 * i, form)));
        if (!QStringView(text).isValidUtf16()) {
            m_failed = true;
            return {};
        }
    } else {
        // Point by point, so that the mark stays in the text as it does for
        // the other forms (QString::fromUcs4 would drop it).
        text.reserve(units);
        for (qsizetype i = 0; i < units; ++i) {
            const quint32 v = unitAt(p + 4 * i, form);
            if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
                m_failed = true;
                return {};
            }
            text += QChar::fromUcs4(char32_t(v));
        }
    }
    const qsizetype used = units * form.unit;
    if (last)
        m_dropped = m_dropped || used < bytes.size();
    else
        m_carry = bytes.sliced(used).toByteArray();
    return text;
}

QString TextFileDecoder::lines(QString text, bool last)
{
    if (m_failed)
        return {};
    if (m_heldCr) {
        text.prepend(QLatin1Char('\r'));
        m_heldCr = false;
    }
    // A CR at the end may be the first half of a CR LF.
    if (!last && text.endsWith(QLatin1Char('\r'))) {
        text.chop(1);
        m_heldCr = true;
    }
    if (!m_endingKnown) {
        // The first line end tells how the file ends its lines.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                const bool crlf = c == QLatin1Char('\r') && i + 1 < text.size()
                    && text.at(i + 1) == QLatin1Char('\n');
                m_facts.lineEnding = crlf ? "\r\n" : (c == QLatin1Char('\r') ? "\r" : "\n");
                m_endingKnown = true;
                break;
            }
        }
    }
    const QString ending = QString::fromLatin1(m_facts.lineEnding);
    if (!m_facts.mixedEndings) {
        QStringView t(text);
        if (ending == QLatin1String("\n")) {
            m_facts.mixedEndings = t.contains(u'\r');
        } else if (ending == QLatin1String("\r")) {
            m_facts.mixedEndings = t.contains(u'\n');
        } else {
            // CR LF only: as many CRs as LFs, and a CR before every LF.
            bool mixed = t.count(u'\r') != t.count(u'\n');
            for (qsizetype at = t.indexOf(u'\n'); !mixed && at >= 0; at = t.indexOf(u'\n', at + 1))
                mixed = at == 0 || t[at - 1] != u'\r';
            m_facts.mixedEndings = mixed;
        }
    }
    if (ending != QLatin1String("\n"))
        text.replace(ending, QStringLiteral("\n"));
    if (text.contains(QChar(0))) {
        m_facts.hadNul = true;
        text.replace(QChar(0), QChar(0x00FA));
    }
    return text;
}

TextFileContent TextFileDecoder::facts() const
{
    TextFileContent c = m_facts;
    c.encoding = m_mode == Mode::Wide ? kWideForms[m_wide].encoding
        : m_mode == Mode::Cp1252      ? TextEncoding::Cp1252
                                      : TextEncoding::Utf8;
    // Every encoding read here gives its characters back byte for byte; what
    // would not come back is a zero byte, a second kind of line end or bytes
    // left out at a cut.
    c.lossless = !c.hadNul && !c.mixedEndings && !m_dropped;
    return c;
}

TextFileContent DecodeTextFile(QByteArrayView bytes, bool cutTail)
{
    TextFileDecoder decoder(cutTail);
    for (;;) {
        QString text = decoder.feed(bytes);
        text += decoder.finish();
        if (!decoder.failed()) {
            TextFileContent c = decoder.facts();
            c.text = std::move(text);
            return c;
        }
        decoder.restart();
    }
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
