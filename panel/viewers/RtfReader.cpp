#include "panel/viewers/RtfReader.h"

#include <cstring>

#include "platform/helpers/mFunctionsEx.h"

namespace {

// Deeper nesting than this is not a document but an attack on the stack.
constexpr int kMaxDepth = 512;

struct State {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 24;
    int colour = -1; // index into the colour table, -1 automatic
    int unicodeSkip = 1;
    bool skip = false; // inside a destination that is not shown
    bool colourTable = false;
};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Destinations whose text is never shown.
bool skippedDestination(QByteArrayView word)
{
    static const char* const kSkipped[] = { "fonttbl", "stylesheet", "info", "pict", "header",
        "footer", "headerl", "headerr", "headerf", "footerl", "footerr", "footerf", "footnote",
        "object", "objdata", "themedata", "colorschememapping", "datastore", "latentstyles",
        "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "filetbl", "revtbl",
        "fldinst", "bkmkstart", "bkmkend", "field" /* fldrslt re-enables */ };
    for (const char* name : kSkipped) {
        if (word == QByteArrayView(name, qsizetype(std::strlen(name))))
            return true;
    }
    return false;
}

class Reader {
public:
    explicit Reader(QByteArrayView bytes)
        : m_in(bytes)
    {
    }

    RtfDocument read()
    {
        RtfDocument doc;
        if (!m_in.startsWith("{\\rtf")) {
            doc.error = QStringLiteral("The file is not in rich-text format.");
            return doc;
        }
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos];
            if (c == '{') {
                ++m_pos;
                if (m_stack.size() >= kMaxDepth) {
                    doc.error = QStringLiteral("The rich-text groups are nested too deeply.");
                    return doc;
                }
                m_stack.append(m_state);
                m_state.colourTable = false;
                m_groupStart = true;
                continue;
            }
            if (c == '}') {
                ++m_pos;
                flushBytes();
                if (m_stack.isEmpty())
                    break; // the end of the document
                m_state = m_stack.takeLast();
                m_groupStart = false;
                if (m_stack.isEmpty())
                    break;
                continue;
            }
            if (c == '\\') {
                controlWord();
                m_groupStart = false;
                continue;
            }
            ++m_pos;
            m_groupStart = false;
            if (c == '\r' || c == '\n')
                continue;
            if (m_state.colourTable) {
                if (c == ';')
                    endColour();
                continue;
            }
            if (c == '\t')
                appendText(QStringLiteral("\t"));
            else
                appendByte(c);
        }
        flushBytes();
        doc.ok = true;
        doc.runs = std::move(m_runs);
        return doc;
    }

private:
    void controlWord()
    {
        ++m_pos; // the backslash
        if (m_pos >= m_in.size())
            return;
        const char c = m_in[m_pos];
        if (!isLetter(c)) {
            ++m_pos;
            controlSymbol(c);
            return;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_in.size() && isLetter(m_in[m_pos]) && m_pos - start < 32)
            ++m_pos;
        const QByteArrayView word = m_in.sliced(start, m_pos - start);
        bool hasParam = false;
        bool negative = false;
        qint64 param = 0;
        if (m_pos < m_in.size() && m_in[m_pos] == '-') {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_in.size() && isDigit(m_in[m_pos])) {
            if (digits < 10)
                param = param * 10 + (m_in[m_pos] - '0');
            ++digits;
            ++m_pos;
            hasParam = true;
        }
        if (negative)
            param = -param;
        if (m_pos < m_in.size() && m_in[m_pos] == ' ')
            ++m_pos; // the delimiter belongs to the word
        apply(word, hasParam, int(qBound<qint64>(-0x7FFFFFFFLL, param, 0x7FFFFFFFLL)));
    }

    void controlSymbol(char c)
    {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            appendByte(c);
            break;
        case '~':
            appendText(QString(QChar(0x00A0)));
            break;
        case '_':
            appendText(QString(QChar(0x2011)));
            break;
        case '*':
            if (m_groupStart)
                m_state.skip = true;
            break;
        case '\'': {
            if (m_pos + 1 < m_in.size()) {
                const int hi = hexValue(m_in[m_pos]);
                const int lo = hexValue(m_in[m_pos + 1]);
                if (hi >= 0 && lo >= 0) {
                    m_pos += 2;
                    if (m_pendingSkip > 0)
                        --m_pendingSkip;
                    else
                        appendByte(char(hi * 16 + lo));
                }
            }
            break;
        }
        case '\r':
        case '\n':
            appendText(QStringLiteral("\n"));
            break;
        default:
            break; // \- optional hyphen and unknown symbols show nothing
        }
    }

    void apply(QByteArrayView w, bool hasParam, int n)
    {
        const bool on = !hasParam || n != 0;
        if (m_groupStart && skippedDestination(w)) {
            m_state.skip = true;
            return;
        }
        if (w == "colortbl") {
            m_state.colourTable = true;
            m_state.skip = true;
            return;
        }
        if (m_state.colourTable) {
            if (w == "red")
                m_red = qBound(0, n, 255);
            else if (w == "green")
                m_green = qBound(0, n, 255);
            else if (w == "blue")
                m_blue = qBound(0, n, 255);
            m_colourGiven = true;
            return;
        }
        if (w == "par" || w == "line" || w == "sect" || w == "page")
            appendText(QStringLiteral("\n"));
        else if (w == "tab")
            appendText(QStringLiteral("\t"));
        else if (w == "b")
            m_state.bold = on;
        else if (w == "i")
            m_state.italic = on;
        else if (w == "ul")
            m_state.underline = on;
        else if (w == "ulnone")
            m_state.underline = false;
        else if (w == "fs")
            m_state.halfPoints = hasParam && n > 0 ? qMin(n, 3276) : 24;
        else if (w == "cf")
            m_state.colour = hasParam ? qMax(0, n) : -1;
        else if (w == "plain") {
            m_state.bold = m_state.italic = m_state.underline = false;
            m_state.halfPoints = 24;
            m_state.colour = -1;
        } else if (w == "uc")
            m_state.unicodeSkip = qBound(0, n, 16);
        else if (w == "u" && hasParam) {
            const int code = n < 0 ? n + 65536 : n;
            appendText(code > 0 && code < 65536 ? QString(QChar(char16_t(code))) : QString());
            m_pendingSkip = m_state.unicodeSkip;
        } else if (w == "bin" && hasParam) {
            // Binary data is never text; pass over it within the file.
            m_pos += qMin<qsizetype>(qMax(0, n), m_in.size() - m_pos);
        } else if (w == "fldrslt")
            m_state.skip = false;
    }

    void endColour()
    {
        // An entry without colour words is the automatic colour.
        if (m_colourGiven)
            m_colours.append((quint32(m_red) << 16) | (quint32(m_green) << 8) | quint32(m_blue));
        else
            m_colours.append(std::nullopt);
        m_red = m_green = m_blue = 0;
        m_colourGiven = false;
    }

    // Bytes of the document's code page are gathered and decoded together.
    void appendByte(char c)
    {
        if (m_state.skip)
            return;
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        if (!m_bytes.isEmpty() && !currentFormatIsPending())
            flushBytes();
        m_bytes.append(c);
        m_bytesFormat = runFormat();
    }

    void appendText(const QString& text)
    {
        if (m_state.skip)
            return;
        flushBytes();
        addRun(text, runFormat());
    }

    bool currentFormatIsPending() const { return runFormat().sameFormat(m_bytesFormat); }

    void flushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        addRun(DecodeCp1252(m_bytes.constData(), m_bytes.size()), m_bytesFormat);
        m_bytes.clear();
    }

    RtfRun runFormat() const
    {
        RtfRun r;
        r.bold = m_state.bold;
        r.italic = m_state.italic;
        r.underline = m_state.underline;
        r.halfPoints = m_state.halfPoints;
        if (m_state.colour >= 0 && m_state.colour < m_colours.size())
            r.rgb = m_colours.at(m_state.colour);
        return r;
    }

    void addRun(const QString& text, const RtfRun& format)
    {
        if (text.isEmpty())
            return;
        if (!m_runs.isEmpty() && m_runs.last().sameFormat(format)) {
            m_runs.last().text += text;
            return;
        }
        RtfRun run = format;
        run.text = text;
        m_runs.append(run);
    }

    QByteArrayView m_in;
    qsizetype m_pos = 0;
    State m_state;
    QList<State> m_stack;
    bool m_groupStart = false;
    int m_pendingSkip = 0;
    QList<std::optional<quint32>> m_colours;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colourGiven = false;
    QByteArray m_bytes;
    RtfRun m_bytesFormat;
    QList<RtfRun> m_runs;
};

} // namespace

RtfDocument ReadRtf(QByteArrayView bytes)
{
    return Reader(bytes).read();
}
