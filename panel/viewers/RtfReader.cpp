/*
 * Parses RTF in one forward pass into runs of formatted text. The loop in Reader::read sends
 * braces, backslash sequences and plain characters their separate ways; a State is saved at an
 * opening brace and put back at the closing one, while the font and colour tables, the default
 * font and the document's code page hold for the whole file. Text bytes gather in a buffer,
 * CodePages decodes them, and addRun joins the result to the last run or starts a new one. Other
 * text must flush that buffer first, or it would overtake the bytes read before it.
 */
#include "panel/viewers/RtfReader.h"

#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/helpers/mFunctionsEx.h"

namespace {

// Deeper nesting than this is not a document but an attack on the stack.
constexpr int kMaxDepth = 512;
// Font and colour tables longer than this are not a document's either.
constexpr int kMaxTableEntries = 32768;
// The pseudo code page of fonts with the symbol character set.
constexpr int kSymbolCodePage = 42;
// The document's page until a word such as \ansicpg changes it, and the fallback when no decoder
// exists for a page.
constexpr int kAnsiCodePage = 1252;

// Decides what a plain character means: shown text, part of a font's name, or, in the colour
// table, nothing unless it is the ';' that ends an entry.
enum class Destination { Text, FontTable, ColourTable };

// What a group scopes: copied onto the stack at '{' and restored at '}'. A subgroup starts with
// its parent's values, which is how skip reaches everything nested in a skipped destination.
struct State {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 24;
    int colour = -1; // index into the colour table, -1 automatic
    int background = -1; // index into the colour table, -1 none
    int font = -1; // number in the font table, -1 the document's default
    int unicodeSkip = 1;
    bool skip = false; // inside a destination that is not shown
    bool hidden = false; // hidden text (\v): read, never shown
    bool inField = false;
    bool fieldShown = false; // the innermost field stands in shown text
    bool inTable = false; // the paragraph is in a table cell (\intbl)
    Destination destination = Destination::Text;
};

struct Font {
    QString name;
    RtfFontKind kind = RtfFontKind::Any;
    int codePage = 0; // 0: the document's
};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The value of one hex digit, or -1, which controlSymbol takes as a sign to leave the bytes
// unread.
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

// Compares the whole word, so "par" does not match "pard".
bool wordIs(QByteArrayView word, const char* name)
{
    return word == QByteArrayView(name, qsizetype(std::strlen(name)));
}

// Destinations whose text is never shown.
bool skippedDestination(QByteArrayView word)
{
    static const char* const kSkipped[] = { "stylesheet", "info", "pict", "header", "footer",
        "headerl", "headerr", "headerf", "footerl", "footerr", "footerf", "footnote", "object",
        "objdata", "themedata", "colorschememapping", "datastore", "latentstyles", "listtable",
        "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "filetbl", "revtbl", "fldinst",
        "bkmkstart", "bkmkend", "nonesttables" };
    for (const char* name : kSkipped) {
        if (wordIs(word, name))
            return true;
    }
    return false;
}

// Control words that stand for one character.
std::optional<char16_t> symbolWord(QByteArrayView word)
{
    static const struct {
        const char* word;
        char16_t ch;
    } kSymbols[]
        = { { "bullet", 0x2022 }, { "endash", 0x2013 }, { "emdash", 0x2014 }, { "lquote", 0x2018 },
              { "rquote", 0x2019 }, { "ldblquote", 0x201C }, { "rdblquote", 0x201D },
              { "enspace", 0x2002 }, { "emspace", 0x2003 }, { "qmspace", 0x2005 } };
    for (const auto& s : kSymbols) {
        if (wordIs(word, s.word))
            return s.ch;
    }
    return std::nullopt;
}

// The code page of a font's \fcharset; 0 for the document's own.
int codePageOfCharset(int charset)
{
    // Charset 204 gives page 1251, for instance. An unlisted one such as 1 gives 0, and the
    // document's page is used in its place.
    switch (charset) {
    case 0:
        return kAnsiCodePage;
    case 2:
        return kSymbolCodePage;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 255:
        return 437;
    default:
        return 0;
    }
}

QByteArray codecName(int codePage)
{
    // A page without a case of its own is named by its number, 1251 becoming "windows-1251". A
    // number no decoder answers to is caught by the isValid test in decodeText.
    switch (codePage) {
    case 437:
    case 850:
    case 852:
    case 866:
        return "IBM" + QByteArray::number(codePage);
    case 932:
        return "Shift_JIS";
    case 936:
        return "GBK";
    case 950:
        return "Big5";
    case 10000:
        return "macintosh";
    case 20866:
        return "KOI8-R";
    case 65001:
        return "UTF-8";
    default:
        return "windows-" + QByteArray::number(codePage);
    }
}

// The double-byte code pages: the bytes that lead a pair and those that may
// end one.
bool isDoubleByte(int codePage)
{
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

bool leadsPair(int codePage, uchar b)
{
    // In page 932 the bytes 0xA0 to 0xDF fall between the two lead ranges and stand alone;
    // half-width katakana live there.
    switch (codePage) {
    case 932:
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950:
        return b >= 0x81 && b <= 0xFE;
    default:
        return false;
    }
}

bool endsPair(int codePage, uchar b)
{
    // A trail may be an ASCII byte: 0x5C, the backslash, ends a pair in 932, 936 and 950. The
    // ranges start at 0x40 or above, so a control byte cannot end a pair.
    switch (codePage) {
    case 932:
        return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    case 936:
        return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
    case 949:
        return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
    case 950:
        return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE);
    default:
        return false;
    }
}

// Bytes in code pages, with one decoder kept per code page. Bytes below 0x20
// are no text, whatever the code page: a pair whose lead byte has no valid
// trail is one U+FFFD, and a control byte after it is dropped as well.
class CodePages {
public:
    QString decode(int codePage, const QByteArray& bytes)
    {
        const auto* first = reinterpret_cast<const uchar*>(bytes.constData());
        const auto* last = first + bytes.size();
        // The usual case: with no pairs to check and no control bytes to drop, the bytes can be
        // decoded as they are.
        if (!isDoubleByte(codePage) && std::none_of(first, last, [](uchar b) { return b < 0x20; }))
            return decodeText(codePage, bytes);
        QString out;
        // Holds the good bytes since the last broken pair, so that they are decoded in one call.
        QByteArray text;
        text.reserve(bytes.size());
        for (const uchar* p = first; p < last; ++p) {
            if (*p < 0x20)
                continue;
            if (!leadsPair(codePage, *p)) {
                text.append(char(*p));
                continue;
            }
            if (p + 1 < last && endsPair(codePage, p[1])) {
                text.append(char(p[0]));
                text.append(char(p[1]));
                ++p;
                continue;
            }
            // The good bytes go out before the replacement character to keep the order. In page
            // 932, 0x81 0x20 gives one U+FFFD and uses up both bytes; 0x81 0x0A gives one U+FFFD
            // too, and the next turn of the loop drops the 0x0A.
            out += decodeText(codePage, text);
            text.clear();
            out += QChar(QChar::ReplacementCharacter);
            if (p + 1 < last && p[1] >= 0x20)
                ++p; // the bad trail belongs to the pair
        }
        return out + decodeText(codePage, text);
    }

private:
    // Bytes without control bytes and without broken pairs.
    QString decodeText(int codePage, const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return {};
        if (codePage == kAnsiCodePage)
            return DecodeCp1252(bytes.constData(), bytes.size());
        if (codePage == kSymbolCodePage) {
            QString text = DecodeCp1252(bytes.constData(), bytes.size());
            // The list bullets of the symbol fonts.
            for (QChar& c : text) {
                if (c == QChar(0xB7))
                    c = QChar(0x2022);
                else if (c == QChar(0xA7))
                    c = QChar(0x25AA);
            }
            return text;
        }
        // The first use of a page creates an empty slot, filled below. A decoder that turns out
        // invalid stays in its slot, so an unknown page is looked up once.
        std::unique_ptr<QStringDecoder>& decoder = m_decoders[codePage];
        if (!decoder) {
            // Stateless, so that an unfinished sequence at the end of one stretch is not carried
            // into the next, which may belong to another place in the text. The temporary name
            // lives until the constructor has returned.
            decoder = std::make_unique<QStringDecoder>(
                codecName(codePage).constData(), QStringConverter::Flag::Stateless);
        }
        if (!decoder->isValid())
            return DecodeCp1252(bytes.constData(), bytes.size());
        QString text = decoder->decode(bytes);
        // No control byte went in: one that comes out stands for a pair the
        // code page does not map.
        for (QChar& c : text) {
            if (c.unicode() < 0x20)
                c = QChar(QChar::ReplacementCharacter);
        }
        return text;
    }

    std::unordered_map<int, std::unique_ptr<QStringDecoder>> m_decoders;
};

// Serves a single read(): the runs are moved out at the end, and position and tables are not
// reset. It holds only a view, so the bytes must stay in place until read() returns.
class Reader {
public:
    Reader(QByteArrayView bytes, qsizetype textLimit)
        : m_in(bytes)
        , m_limit(textLimit)
    {
    }

    RtfDocument read()
    {
        RtfDocument doc;
        // ok is set only at the very end, so an early return hands back a document that callers
        // see as failed.
        if (!m_in.startsWith("{\\rtf")) {
            doc.error = QStringLiteral("The file is not in rich-text format.");
            return doc;
        }
        while (m_pos < m_in.size() && !m_cut) {
            const char c = m_in[m_pos];
            if (c == '{') {
                ++m_pos;
                // Tested before the push: 512 groups may be open at once, and the next '{' ends
                // the read with an error.
                if (m_stack.size() >= kMaxDepth) {
                    doc.error = QStringLiteral("The rich-text groups are nested too deeply.");
                    return doc;
                }
                // Gathered bytes need no flush here, as they carry their own format and code page.
                // If the new group changes neither, gathering goes on across the brace.
                m_stack.append(m_state);
                // A group inside the colour table must not feed its entries. Its text stays unseen
                // all the same, because \colortbl also set skip and the group inherits it.
                if (m_state.destination == Destination::ColourTable)
                    m_state.destination = Destination::Text;
                m_groupStart = true;
                m_pendingSkip = 0;
                continue;
            }
            if (c == '}') {
                ++m_pos;
                flushBytes();
                // Must run before the state is restored, while the destination still says font
                // table. It stores an entry that lacks its ';'; after a ';' the entry is already
                // blank and nothing is stored twice.
                if (m_state.destination == Destination::FontTable && !m_state.skip)
                    endFont();
                m_pendingSkip = 0;
                if (m_stack.isEmpty())
                    break; // the end of the document
                m_state = m_stack.takeLast();
                m_groupStart = false;
                // The outermost group has closed. Bytes after it are not read, and m_pos stays
                // just past the brace.
                if (m_stack.isEmpty())
                    break;
                continue;
            }
            if (c == '\\') {
                // The flag is lowered only after the word has been handled, since apply and
                // controlSymbol look at it. A \* uses it up, so in {\*\generator the \* alone
                // causes the skip.
                controlWord();
                m_groupStart = false;
                continue;
            }
            ++m_pos;
            m_groupStart = false;
            // Line breaks in the file only wrap the source; paragraph ends come from control
            // words.
            if (c == '\r' || c == '\n')
                continue;
            if (m_state.destination == Destination::ColourTable) {
                if (c == ';')
                    endColour();
                continue;
            }
            if (m_state.destination == Destination::FontTable) {
                // Text of a skipped group inside the table, as in {\*\falt ...}, must not run into
                // the font's own name.
                if (m_state.skip)
                    continue;
                if (c == ';')
                    endFont();
                else
                    m_fontEntry.nameBytes.append(c);
                continue;
            }
            // A tab cannot go through appendByte, because CodePages drops bytes below 0x20.
            if (c == '\t')
                appendText(QStringLiteral("\t"));
            else if (static_cast<unsigned char>(c) >= 0x20)
                appendByte(c);
            // Other control bytes are no text.
        }
        // The input may end with groups still open. What was gathered is still written, and so is
        // a paragraph end held back for a cell that never closed.
        flushBytes();
        releaseCellPar();
        doc.ok = true;
        doc.cut = m_cut;
        doc.bytesRead = m_pos;
        doc.runs = std::move(m_runs);
        return doc;
    }

private:
    // The font table entry being read. Its name stays raw bytes until endFont, when the code page
    // that decodes it is known; number -1 means no entry is open.
    struct FontEntry {
        int number = -1;
        QByteArray nameBytes;
        Font font;
    };

    // Reads letters, an optional minus sign, digits and one delimiting space, then calls apply.
    // For "\fs24 Text" that is apply("fs", true, 24), and the next character read is 'T'.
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
            // Digits past the tenth are passed over but not counted, so the value stays at or
            // below 9999999999, well within 64 bits. The clamp in the call below then brings it
            // into the range of int.
            if (digits < 10)
                param = param * 10 + (m_in[m_pos] - '0');
            ++digits;
            ++m_pos;
            hasParam = true;
        }
        if (negative)
            param = -param;
        // Only one space is taken; a second one is text.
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
            // Marks a destination that a reader may ignore if it does not know it. Elsewhere than
            // at the start of a group it has no effect. \nesttableprops and \fldrslt can lift the
            // skip again.
            if (m_groupStart)
                m_state.skip = true;
            break;
        case '\'': {
            // \'e9 gives 14 * 16 + 9 = 233. Without two hex digits m_pos stays put, and the
            // characters after the quote are read as ordinary input.
            if (m_pos + 1 < m_in.size()) {
                const int hi = hexValue(m_in[m_pos]);
                const int lo = hexValue(m_in[m_pos + 1]);
                if (hi >= 0 && lo >= 0) {
                    m_pos += 2;
                    const char byte = char(hi * 16 + lo);
                    if (m_state.destination == Destination::FontTable) {
                        if (!m_state.skip)
                            m_fontEntry.nameBytes.append(byte);
                    } else {
                        appendByte(byte);
                    }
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

    // Tests destinations first, then the tables, then words that are characters, then formatting.
    // Formatting words take effect in skipped groups too, which is harmless as '}' restores the
    // state, and \bin has to: picture data may contain bytes that look like braces.
    void apply(QByteArrayView w, bool hasParam, int n)
    {
        // \b and \b1 switch bold on, \b0 switches it off.
        const bool on = !hasParam || n != 0;
        if (m_groupStart && w == "field") {
            // Only the result shows, and only where the field itself would.
            m_state.inField = true;
            // In {\field{\*\fldinst ...}{\fldrslt link}} both inner groups inherit skip, and
            // \fldrslt lifts it for its own group. For a field within a skipped header this is
            // false, so the result stays hidden as well.
            m_state.fieldShown = !m_state.skip;
            m_state.skip = true;
            return;
        }
        // Counts only as the first word of a group, because skip lasts until that group's '}' and
        // would otherwise swallow the rest of the surrounding text.
        if (m_groupStart && skippedDestination(w)) {
            m_state.skip = true;
            return;
        }
        if (w == "fonttbl") {
            m_state.destination = Destination::FontTable;
            m_fontEntry = FontEntry();
            return;
        }
        if (w == "colortbl") {
            m_state.destination = Destination::ColourTable;
            m_state.skip = true;
            return;
        }
        if (m_state.destination == Destination::ColourTable) {
            if (w == "red")
                m_red = qBound(0, n, 255);
            else if (w == "green")
                m_green = qBound(0, n, 255);
            else if (w == "blue")
                m_blue = qBound(0, n, 255);
            m_colourGiven = true;
            return;
        }
        if (m_state.destination == Destination::FontTable) {
            fontTableWord(w, hasParam, n);
            return;
        }
        if (const std::optional<char16_t> symbol = symbolWord(w)) {
            appendText(QString(QChar(*symbol)));
            return;
        }
        if (w == "par" && m_state.inTable && !m_state.skip && !m_state.hidden) {
            // The end of a cell's last paragraph is the cell's end.
            flushBytes();
            // With "a\par b\par\cell" the first end is written when 'b' arrives and the second is
            // dropped by endCell, giving "a\nb\t". The format is kept beside the flag because the
            // state may have changed by the time the end is written.
            m_cellPar = true;
            m_cellParFormat = runFormat();
        } else if (w == "par" || w == "line" || w == "sect" || w == "page")
            appendText(QStringLiteral("\n"));
        else if (w == "row" || w == "nestrow")
            endCell(QStringLiteral("\n"));
        else if (w == "cell" || w == "nestcell")
            endCell(QStringLiteral("\t"));
        else if (w == "tab")
            appendText(QStringLiteral("\t"));
        else if (w == "intbl")
            m_state.inTable = true;
        else if (w == "pard")
            m_state.inTable = false;
        else if (w == "nesttableprops")
            // Marked "\*" for older readers, yet it ends the nested rows.
            m_state.skip = !m_stack.isEmpty() && m_stack.last().skip;
        else if (w == "b")
            m_state.bold = on;
        else if (w == "i")
            m_state.italic = on;
        else if (w == "ul")
            m_state.underline = on;
        else if (w == "v")
            m_state.hidden = on;
        else if (w == "ulnone")
            m_state.underline = false;
        else if (w == "fs")
            m_state.halfPoints = hasParam && n > 0 ? qMin(n, 3276) : 24;
        else if (w == "cf")
            m_state.colour = hasParam ? qMax(0, n) : -1;
        else if (w == "highlight" || w == "cb" || w == "chcbpat")
            m_state.background = hasParam && n > 0 ? n : -1;
        else if (w == "f")
            m_state.font = hasParam ? n : -1;
        else if (w == "deff")
            m_defaultFont = n;
        else if (w == "ansicpg" && n > 0)
            m_docCodePage = n;
        else if (w == "mac")
            m_docCodePage = 10000;
        else if (w == "pc")
            m_docCodePage = 437;
        else if (w == "pca")
            m_docCodePage = 850;
        else if (w == "plain") {
            // \plain resets character formatting only; the table, field and skip flags stay. Font
            // -1 leads currentFont back to the default font.
            m_state.bold = m_state.italic = m_state.underline = false;
            m_state.hidden = false;
            m_state.halfPoints = 24;
            m_state.colour = m_state.background = -1;
            m_state.font = -1;
        } else if (w == "uc")
            m_state.unicodeSkip = qBound(0, n, 16);
        else if (w == "u" && hasParam) {
            const int code = n < 0 ? n + 65536 : n;
            appendText(code > 0 && code < 65536 ? QString(QChar(char16_t(code))) : QString());
            m_pendingSkip = m_state.unicodeSkip;
        } else if (w == "bin" && hasParam) {
            // Binary data is never text; pass over it within the file.
            m_pos += qMin<qsizetype>(qMax(0, n), m_in.size() - m_pos);
        } else if (w == "fldrslt" && m_state.inField)
            m_state.skip = !m_state.fieldShown;
    }

    void fontTableWord(QByteArrayView w, bool hasParam, int n)
    {
        // A new number closes the entry before it, so a table that gives its fonts no groups of
        // their own works too. The words below fill the entry now open; of \fcharset and \cpg the
        // later one wins.
        if (w == "f" && hasParam) {
            endFont();
            m_fontEntry.number = n;
        } else if (w == "fcharset") {
            m_fontEntry.font.codePage = codePageOfCharset(n);
        } else if (w == "cpg" && n > 0) {
            m_fontEntry.font.codePage = n;
        } else if (w == "froman") {
            m_fontEntry.font.kind = RtfFontKind::Serif;
        } else if (w == "fswiss") {
            m_fontEntry.font.kind = RtfFontKind::Sans;
        } else if (w == "fmodern") {
            m_fontEntry.font.kind = RtfFontKind::Mono;
        } else if (w == "fscript") {
            m_fontEntry.font.kind = RtfFontKind::Script;
        } else if (w == "fdecor" || w == "ftech") {
            m_fontEntry.font.kind = RtfFontKind::Decorative;
        }
    }

    void endFont()
    {
        // The number is negative when no \f has come since the last entry was stored, as between a
        // ';' and its '}'.
        if (m_fontEntry.number >= 0 && m_fonts.size() < kMaxTableEntries) {
            Font font = m_fontEntry.font;
            // A font without a page of its own has its name decoded in the document's page. Symbol
            // fonts use 1252 for the name, as the symbol page would turn some of its characters
            // into bullets.
            const int cp = font.codePage ? font.codePage : m_docCodePage;
            font.name
                = m_codePages
                      .decode(cp == kSymbolCodePage ? kAnsiCodePage : cp, m_fontEntry.nameBytes)
                      .trimmed();
            // A number defined twice keeps the later font.
            m_fonts.insert(m_fontEntry.number, font);
        }
        m_fontEntry = FontEntry();
    }

    void endColour()
    {
        // An entry without colour words is the automatic colour.
        if (m_colours.size() < kMaxTableEntries) {
            // "\colortbl;\red255\green128\blue0;" gives entry 0 without a colour and entry 1 as
            // 0xFF8000.
            if (m_colourGiven)
                m_colours.append(
                    (quint32(m_red) << 16) | (quint32(m_green) << 8) | quint32(m_blue));
            else
                m_colours.append(std::nullopt);
        }
        m_red = m_green = m_blue = 0;
        m_colourGiven = false;
    }

    const Font* currentFont() const
    {
        // Null when the number is not in the table; the run then has no font name and the
        // document's code page applies. The pointer holds only until m_fonts changes.
        const auto it = m_fonts.constFind(m_state.font >= 0 ? m_state.font : m_defaultFont);
        return it == m_fonts.constEnd() ? nullptr : &it.value();
    }

    int currentCodePage() const
    {
        const Font* font = currentFont();
        return font && font->codePage ? font->codePage : m_docCodePage;
    }

    // One fallback character after \u is passed over for each unit of \uc.
    bool skippedAfterUnicode()
    {
        if (m_pendingSkip <= 0)
            return false;
        --m_pendingSkip;
        return true;
    }

    void endCell(const QString& end)
    {
        if (m_state.skip || m_state.destination != Destination::Text)
            return;
        // Drops the held paragraph end before appendText, which would otherwise write it.
        m_cellPar = false;
        appendText(end, true);
    }

    // A paragraph end held back in a cell shows when more of the cell follows.
    void releaseCellPar()
    {
        if (!m_cellPar)
            return;
        // While the flag is set m_bytes is empty: \par flushed it, and appendByte comes here
        // before it gathers more. The newline therefore lands right behind the text it ends.
        m_cellPar = false;
        addRun(QStringLiteral("\n"), m_cellParFormat);
    }

    // Bytes of one code page are gathered and decoded together.
    void appendByte(char c)
    {
        if (m_state.skip || m_state.destination != Destination::Text || skippedAfterUnicode()
            || m_state.hidden)
            return;
        releaseCellPar();
        const int codePage = currentCodePage();
        // Bytes that arrive separately, such as \'82\'a0, stay together as long as format and page
        // hold, so a double-byte pair reaches the decoder whole.
        if (!m_bytes.isEmpty()
            && (!runFormat().sameFormat(m_bytesFormat) || codePage != m_bytesCodePage))
            flushBytes();
        if (m_bytes.isEmpty()) {
            m_bytesFormat = runFormat();
            m_bytesCodePage = codePage;
        }
        m_bytes.append(c);
        // Each byte gives at most one character: decode before the limit passes.
        if (m_limit >= 0 && m_produced + m_bytes.size() > m_limit)
            flushBytes();
    }

    // Hidden text hides its characters and paragraph ends, as a word
    // processor does; a table's cell and row ends stay (structural).
    void appendText(const QString& text, bool structural = false)
    {
        if (m_state.skip || m_state.destination != Destination::Text || skippedAfterUnicode()
            || (m_state.hidden && !structural))
            return;
        // Bytes gathered earlier come first in the text, so they are written before this.
        flushBytes();
        releaseCellPar();
        addRun(text, runFormat());
    }

    void flushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        // Uses the format and page noted when gathering began, as the state may have moved on
        // since.
        addRun(m_codePages.decode(m_bytesCodePage, m_bytes), m_bytesFormat);
        m_bytes.clear();
    }

    RtfRun runFormat() const
    {
        RtfRun r;
        r.bold = m_state.bold;
        r.italic = m_state.italic;
        r.underline = m_state.underline;
        r.halfPoints = m_state.halfPoints;
        // An index outside the table, or an entry without a colour, leaves rgb unset. Indices are
        // resolved when text arrives, so the colour table has to come before the text that uses
        // it.
        if (m_state.colour >= 0 && m_state.colour < m_colours.size())
            r.rgb = m_colours.at(m_state.colour);
        if (m_state.background >= 0 && m_state.background < m_colours.size())
            r.background = m_colours.at(m_state.background);
        if (const Font* font = currentFont()) {
            r.fontName = font->name;
            r.fontKind = font->kind;
        }
        return r;
    }

    void addRun(QString text, const RtfRun& format)
    {
        // With a limit of 10 and 8 units produced, a text of 5 is cut to 2 and m_cut ends the loop
        // in read(). Text that fits exactly is no cut. m_produced does not pass the limit, so the
        // difference cannot go negative.
        if (m_limit >= 0 && text.size() > m_limit - m_produced) {
            text.truncate(m_limit - m_produced);
            m_cut = true;
        }
        if (text.isEmpty())
            return;
        m_produced += text.size();
        // Neighbours in the same format become one run, however many pieces they arrived in.
        if (!m_runs.isEmpty() && m_runs.last().sameFormat(format)) {
            m_runs.last().text += text;
            return;
        }
        RtfRun run = format;
        run.text = text;
        m_runs.append(run);
    }

    QByteArrayView m_in;
    // In UTF-16 units; negative means no limit.
    qsizetype m_limit = -1;
    qsizetype m_pos = 0;
    // Counts what is in m_runs, without the bytes still waiting in m_bytes.
    qsizetype m_produced = 0;
    bool m_cut = false;
    State m_state;
    QList<State> m_stack;
    bool m_groupStart = false;
    bool m_cellPar = false;
    RtfRun m_cellParFormat;
    int m_pendingSkip = 0;
    QList<std::optional<quint32>> m_colours;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colourGiven = false;
    // Keyed by the number given with \f, which need not be consecutive.
    QHash<int, Font> m_fonts;
    FontEntry m_fontEntry;
    int m_defaultFont = 0;
    int m_docCodePage = kAnsiCodePage;
    CodePages m_codePages;
    QByteArray m_bytes;
    // This and the page below describe m_bytes and mean nothing while it is empty.
    RtfRun m_bytesFormat;
    int m_bytesCodePage = kAnsiCodePage;
    QList<RtfRun> m_runs;
};

} // namespace

// The result holds decoded strings of its own, so it may outlive the bytes passed in.
RtfDocument ReadRtf(QByteArrayView bytes, qsizetype textLimit)
{
    return Reader(bytes, textLimit).read();
}
