/*
 * Copies a page and leaves out the tags that would nest too deep, keeping their text. Bounder goes
 * from one "<" to the next; openTag and closeTag each read a tag, decide whether it stays and give
 * what replaces it. They share two stacks: m_chain holds the elements as Qt would nest them,
 * m_tables the page's own table tags with whether each was flattened. A tag that is left out never
 * enters m_chain, so the depth measured there is that of the output.
 */
#include "panel/viewers/HtmlNesting.h"

#include <QList>
#include <vector>

namespace {

// The tags that go together with a flattened table; the table tag itself is handled apart, as it
// also moves m_tables.
bool isTablePart(const QString& n)
{
    return n == QLatin1String("tr") || n == QLatin1String("td") || n == QLatin1String("th")
        || n == QLatin1String("thead") || n == QLatin1String("tbody") || n == QLatin1String("tfoot")
        || n == QLatin1String("caption");
}

// Elements that Qt never gives children.
bool mayNotHaveChildren(const QString& n)
{
    return n == QLatin1String("img") || n == QLatin1String("hr") || n == QLatin1String("br")
        || n == QLatin1String("meta");
}

// Opened directly inside its like, such an element becomes a sibling: two p tags in a row leave
// one p in the chain.
bool notSelfNesting(const QString& n)
{
    return n == QLatin1String("p") || n == QLatin1String("li");
}

// Where Qt moves an element up out of a parent it does not allow. Only rules
// it is known to apply: moving up where Qt does not would undercount.
bool allowedIn(const QString& n, const QString& parent)
{
    if (n == QLatin1String("dd"))
        return parent == QLatin1String("dt") || parent == QLatin1String("dl");
    if (n == QLatin1String("dt"))
        return parent == QLatin1String("dl");
    if (n == QLatin1String("tr"))
        return parent == QLatin1String("table") || parent == QLatin1String("thead")
            || parent == QLatin1String("tbody") || parent == QLatin1String("tfoot");
    if (n == QLatin1String("td") || n == QLatin1String("th"))
        return parent == QLatin1String("tr");
    if (n == QLatin1String("thead") || n == QLatin1String("tbody") || n == QLatin1String("tfoot")
        || n == QLatin1String("caption"))
        return parent == QLatin1String("table");
    return true;
}

class Bounder {
public:
    explicit Bounder(const QString& html)
        : m_in(html)
        , m_len(html.size())
    {
        m_out.reserve(html.size());
    }

    // copied marks how much of the page is already dealt with. Kept tags are not copied one by one
    // but go along with the text around them; only a dropped tag flushes the text before it, adds
    // its replacement and moves copied past the tag.
    QString run()
    {
        qsizetype copied = 0;
        while (m_pos < m_len) {
            const qsizetype lt = m_in.indexOf(QLatin1Char('<'), m_pos);
            if (lt < 0)
                break;
            m_pos = lt + 1;
            eatSpace();
            QString replacement;
            bool keep = true;
            if (hasPrefix(u'!')) {
                exclamation();
            } else if (hasPrefix(u'/')) {
                ++m_pos;
                keep = closeTag(word().toLower().trimmed(), replacement);
                skipToTagEnd();
            } else {
                keep = openTag(replacement);
            }
            if (!keep) {
                m_out += QStringView(m_in).sliced(copied, lt - copied);
                m_out += replacement;
                copied = m_pos;
            }
        }
        m_out += QStringView(m_in).sliced(copied);
        return m_out;
    }

private:
    bool hasPrefix(char16_t c, int offset = 0) const
    {
        return m_pos + offset < m_len && m_in.at(m_pos + offset) == QChar(c);
    }

    void eatSpace()
    {
        while (m_pos < m_len && m_in.at(m_pos).isSpace())
            ++m_pos;
    }

    void exclamation()
    {
        ++m_pos;
        if (hasPrefix(u'-') && hasPrefix(u'-', 1)) {
            // The search starts after both opening dashes, so these cannot serve as part of the
            // end mark. A comment that never ends takes the rest of the page, and no tag in it is
            // counted.
            const qsizetype end = m_in.indexOf(QLatin1String("-->"), m_pos + 2);
            m_pos = end >= 0 ? end + 3 : m_len;
            return;
        }
        skipToTagEnd();
    }

    void skipToTagEnd()
    {
        while (m_pos < m_len && m_in.at(m_pos++) != QLatin1Char('>')) { }
    }

    // A character reference after "&": a numeric one gives its character, a
    // named one something that is no letter of a tag name.
    QString entity()
    {
        const qsizetype start = m_pos;
        qsizetype n = 0;
        while (m_pos < m_len) {
            const QChar c = m_in.at(m_pos++);
            // Without a ";" among the first nine characters, or with a blank before it, this is no
            // reference: the position goes back to just after the "&", and what follows is read as
            // plain characters.
            if (c.isSpace() || m_pos - start > 9) {
                m_pos = start;
                return QStringLiteral("&");
            }
            if (c == QLatin1Char(';'))
                break;
            ++n;
        }
        if (n == 0 || m_pos > m_len || m_in.at(m_pos - 1) != QLatin1Char(';')) {
            m_pos = start;
            return QStringLiteral("&");
        }
        QStringView e = QStringView(m_in).sliced(start, n);
        // Tag names can be written this way: "&#116;" and "&#x74;" both give "t", so "<&#x74;d>"
        // is counted as a cell.
        if (e.size() > 1 && e.at(0) == QLatin1Char('#')) {
            e = e.sliced(1);
            int base = 10;
            if (e.at(0).toLower() == QLatin1Char('x')) {
                e = e.sliced(1);
                base = 16;
            }
            bool ok = false;
            const uint code = e.toUInt(&ok, base);
            if (ok && code < 0x80)
                return QString(QChar(char16_t(code)));
        }
        return QStringLiteral("\x01"); // matches no tag
    }

    // Reads a quoted or a bare word. References are resolved in double quotes and in bare words,
    // not in single quotes, where a backslash before the quote keeps the word going instead.
    QString word()
    {
        QString w;
        if (hasPrefix(u'"')) {
            ++m_pos;
            while (m_pos < m_len) {
                const QChar c = m_in.at(m_pos++);
                if (c == QLatin1Char('"'))
                    break;
                w += c == QLatin1Char('&') ? entity() : QString(c);
            }
        } else if (hasPrefix(u'\'')) {
            ++m_pos;
            while (m_pos < m_len) {
                const QChar c = m_in.at(m_pos++);
                if (c == QLatin1Char('\'') && m_in.at(m_pos - 2) != QLatin1Char('\\'))
                    break;
                w += c;
            }
        } else {
            while (m_pos < m_len) {
                const QChar c = m_in.at(m_pos++);
                // The character that ends a bare word is left unread for the caller. A slash ends
                // it only right before ">": "br/>" gives "br", while "a/b" stays whole.
                if (c == QLatin1Char('>') || (c == QLatin1Char('/') && hasPrefix(u'>'))
                    || c == QLatin1Char('<') || c == QLatin1Char('=') || c.isSpace()) {
                    --m_pos;
                    break;
                }
                w += c == QLatin1Char('&') ? entity() : QString(c);
            }
        }
        return w;
    }

    void attributes()
    {
        while (m_pos < m_len) {
            eatSpace();
            if (hasPrefix(u'>') || hasPrefix(u'/'))
                break;
            // An empty word may have moved nothing, as at a "<", and going on would then loop for
            // ever.
            if (word().isEmpty())
                break;
            eatSpace();
            if (hasPrefix(u'=')) {
                ++m_pos;
                eatSpace();
                // The value is read only to get past it: a ">" inside quotes, as in title="a>b",
                // must not end the tag.
                word();
            }
        }
    }

    // The element names from the root to the current element, as Qt's
    // reader nests them.
    int tableDepth() const
    {
        // Counts in the chain rather than in m_tables, so that tables Qt puts around a stray cell
        // or row count as well.
        int n = 0;
        for (const QString& e : m_chain)
            n += e == QLatin1String("table") ? 1 : 0;
        return n;
    }

    bool chainHas(const QString& name) const { return m_chain.contains(name); }

    bool openTag(QString& replacement)
    {
        const QString name = word().toLower();
        if (m_pos < m_len && m_in.at(m_pos).isSpace())
            attributes();
        bool closed = false;
        // A slash anywhere in what is left before ">" makes the tag close itself; it can be kept
        // but opens no level.
        while (m_pos < m_len && m_in.at(m_pos) != QLatin1Char('>')) {
            if (m_in.at(m_pos) == QLatin1Char('/'))
                closed = true;
            ++m_pos;
        }
        if (m_pos < m_len)
            ++m_pos;

        const bool row = name == QLatin1String("tr");
        const bool cell = name == QLatin1String("td") || name == QLatin1String("th");
        if (name == QLatin1String("table")) {
            // With six tables open the seventh is flat, and so is any table inside it, even if
            // closing tags have shortened the chain in the meantime.
            const bool flat
                = (!m_tables.empty() && m_tables.back()) || tableDepth() >= kMaxTableNesting;
            // Flat tables are pushed too, so that each closing tag meets the entry of its own
            // table.
            if (!closed)
                m_tables.push_back(flat);
            if (flat) {
                replacement = QStringLiteral("<br>");
                return false;
            }
        } else if (isTablePart(name) && !m_tables.empty() && m_tables.back()) {
            replacement = cell ? QStringLiteral(" ") : row ? QStringLiteral("<br>") : QString();
            return false;
        }

        // Where Qt puts the element: a cell or row without its table gets one.
        std::vector<QString> implicit;
        // A td with no row open brings a table and a row, a tr with no table open brings a table.
        // Both limits below are checked with these counted in, before the chain changes.
        if (name == QLatin1String("td") && !chainHas(QStringLiteral("tr")))
            implicit = { QStringLiteral("table"), QStringLiteral("tr") };
        else if (row && !chainHas(QStringLiteral("table")))
            implicit = { QStringLiteral("table") };
        if (!implicit.empty() && tableDepth() >= kMaxTableNesting) {
            replacement = cell ? QStringLiteral(" ") : QStringLiteral("<br>");
            return false;
        }
        // With 62 elements open, a stray td and the two it brings would make 65, so its tag goes;
        // with 61 open it just fits at 64.
        if (m_chain.size() + qsizetype(implicit.size()) >= kMaxElementNesting)
            return false;
        for (const QString& e : implicit)
            m_chain.append(e);
        qsizetype parent = m_chain.size(); // the new element's parent is [parent - 1]
        if (parent > 0 && notSelfNesting(name) && m_chain.at(parent - 1) == name)
            --parent;
        // Moves up to the nearest parent that may hold the element, or to the root if there is
        // none. In table, tr, td a new td steps over the open td and lands in tr, so cells left
        // unclosed do not pile up.
        while (parent > 0
            && (!allowedIn(name, m_chain.at(parent - 1))
                || mayNotHaveChildren(m_chain.at(parent - 1))))
            --parent;
        // Done for self-closed tags too: they open nothing, but still end the elements they moved
        // out of.
        m_chain.resize(parent);
        // Qt never nests under an element without a name ("<=" in text).
        if (!closed && !mayNotHaveChildren(name) && !name.isEmpty())
            m_chain.append(name);
        return true;
    }

    bool closeTag(const QString& name, QString& replacement)
    {
        if (name == QLatin1String("table")) {
            const bool flat = !m_tables.empty() && m_tables.back();
            // A closing tag beyond the page's own tables finds the stack empty and goes on to the
            // chain, where it can still end a table Qt added.
            if (!m_tables.empty())
                m_tables.pop_back();
            if (flat) {
                replacement = QStringLiteral("<br>");
                return false;
            }
        } else if (isTablePart(name) && !m_tables.empty() && m_tables.back()) {
            return false;
        }
        const qsizetype at = m_chain.lastIndexOf(name);
        if (at < 0)
            return false; // Qt passes over it too
        // Closing an element also ends everything opened inside it: "</div>" on div, p, b leaves
        // nothing of the three.
        m_chain.resize(at);
        return true;
    }

    // Held by reference: the page must outlive the Bounder, which is used within one expression.
    const QString& m_in;
    const qsizetype m_len;
    qsizetype m_pos = 0;
    QString m_out;
    QList<QString> m_chain;
    std::vector<bool> m_tables; // the page's own tables: true where flattened
};

} // namespace

QString BoundHtmlNesting(const QString& html)
{
    return Bounder(html).run();
}
