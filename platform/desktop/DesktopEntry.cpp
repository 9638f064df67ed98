/*
 * Reads and writes the parts of a desktop entry and prepares its command for starting. A command
 * passes two layers, undone in reverse order: QuoteExecArgument quotes words and EscapeEntryValue
 * makes the value fit on one line; on the way back ParseDesktopEntry removes the line's escapes
 * and SplitExec then the quotes. SplitExec leaves "%" alone, so a "%%" made by ExecValue is still
 * "%%" after it.
 */
#include "platform/desktop/DesktopEntry.h"

#include "platform/files/NativeFile.h"
#include "platform/files/NativeName.h"

#include <QStandardPaths>

#include <unistd.h>

namespace {

// Desktop entries are small; anything larger is not one.
constexpr qint64 kLargestEntry = 256 * 1024;

// What the format lets a reader drop around a key, its "=" and a line: spaces
// and tabs only. Other blanks (U+00A0, U+3000 ...) belong to the value.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView withoutLeadingBlanks(QStringView s)
{
    qsizetype from = 0;
    while (from < s.size() && isBlank(s.at(from)))
        ++from;
    return s.sliced(from);
}

QStringView withoutBlanks(QStringView s)
{
    s = withoutLeadingBlanks(s);
    qsizetype to = s.size();
    while (to > 0 && isBlank(s.at(to - 1)))
        --to;
    return s.first(to);
}

// A single pass from left to right, so an escaped backslash cannot combine with the letter after
// it: \\s gives \s, not a backslash and a space. A lone backslash at the end is kept.
QString unescapeValue(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v.at(i);
        if (c != u'\\' || i + 1 >= v.size()) {
            out += c;
            continue;
        }
        const QChar n = v.at(++i);
        switch (n.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        default:
            // Not a string escape: it is Exec's, or a list's "\;".
            out += c;
            out += n;
            break;
        }
    }
    return out;
}

} // namespace

// Only a failed read gives no entry. A readable file without the entry group still gives one, and
// hasEntryGroup tells the difference.
std::optional<DesktopEntry> ReadDesktopEntry(const QString& path, QString* error)
{
    const std::optional<QByteArray> bytes = ReadRegularFile(path, kLargestEntry, error);
    if (!bytes)
        return std::nullopt;
    return ParseDesktopEntry(*bytes);
}

DesktopEntry ParseDesktopEntry(const QByteArray& bytes)
{
    DesktopEntry entry;
    bool inEntry = false;
    const QString text = DecodeFileName(bytes);
    for (QStringView line : QStringView(text).split(u'\n')) {
        // A line end of CR LF; a CR of a value is always written as "\r".
        if (line.endsWith(u'\r'))
            line.chop(1);
        line = withoutLeadingBlanks(line);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // The header of another group turns this off, so a "Name" in that group does not mix
            // with the entry's own.
            inEntry = withoutBlanks(line) == QLatin1String("[Desktop Entry]");
            entry.hasEntryGroup = entry.hasEntryGroup || inEntry;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines without "=" and lines with no key before it are dropped without an error.
        if (!inEntry || eq <= 0)
            continue;
        // Leading blanks go before unescaping, so a value that starts with \s keeps that space.
        // Trailing blanks are kept.
        entry.values.insert(withoutBlanks(line.first(eq)).toString(),
            unescapeValue(withoutLeadingBlanks(line.sliced(eq + 1)).toString()));
    }
    return entry;
}

QString DesktopEntry::word(const QString& key) const
{
    // Strips after unescaping, so even a space written as \s is lost at either end.
    return withoutBlanks(values.value(key)).toString();
}

QString EscapeEntryValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    // Blanks at the ends would be taken for the line's own.
    if (out.endsWith(u' '))
        out.replace(out.size() - 1, 1, QStringLiteral("\\s"));
    // One escape at each end is enough, because stripping stops there. A value of one space is
    // already \s by now and is not replaced twice.
    if (out.startsWith(u' '))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

// An argument without special characters comes back as it is; a $b becomes "a \$b", and an empty
// one becomes "" so that it is not lost.
QString QuoteExecArgument(const QString& arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needs = arg.isEmpty();
    for (const QChar c : arg) {
        // isSpace covers blanks outside the list, such as U+00A0, at which SplitExec would split
        // the argument.
        if (reserved.contains(c) || c.isSpace()) {
            needs = true;
            break;
        }
    }
    if (!needs)
        return arg;
    QString out = QStringLiteral("\"");
    for (const QChar c : arg) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

// A backslash escapes only inside quotes and is an ordinary character outside them. Quoted and
// bare parts that touch form one word: b"c d" gives bc d. With a quote left open *ok is false, but
// the words read so far are still returned.
QStringList SplitExec(const QString& exec, bool* ok)
{
    QStringList out;
    QString cur;
    bool inQuote = false, have = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuote) {
            if (c == u'\\' && i + 1 < exec.size())
                cur += exec.at(++i);
            else if (c == u'"')
                inQuote = false;
            else
                cur += c;
        } else if (c == u'"') {
            inQuote = true;
            // Marks a word even if the quotes hold nothing, so "" gives an empty argument.
            have = true;
        } else if (c.isSpace()) {
            if (have || !cur.isEmpty())
                out << cur;
            cur.clear();
            have = false;
        } else {
            cur += c;
        }
    }
    if (have || !cur.isEmpty())
        out << cur;
    if (ok)
        *ok = !inQuote;
    return out;
}

QString ExecValue(const QString& program, const QString& quotedArguments)
{
    QString exec = QuoteExecArgument(program);
    if (!quotedArguments.isEmpty())
        exec += u' ' + quotedArguments;
    // This covers the arguments too: 100% becomes 100%%, and a field code such as %f in
    // quotedArguments would turn into plain text.
    exec.replace(u'%', QLatin1String("%%"));
    return exec;
}

// An empty result means no objection. /usr/bin/vi and vi pass, while ./vi and bin/vi are refused.
QString ExecProgramRefusal(const QString& program)
{
    if (program.isEmpty())
        return QStringLiteral("The entry names no program.");
    if (program.startsWith(u'/') || !program.contains(u'/'))
        return {};
    return QStringLiteral("%1 was not started: a desktop entry names its program by a full path "
                          "or by a name on PATH, never by a path from the working folder.")
        .arg(DisplayFileName(program));
}

// TERMINAL is taken whole as one program, without arguments. If it is refused or not found as an
// executable, x-terminal-emulator is looked up instead, and an empty result means neither was
// found.
QString TerminalProgram()
{
    const QString chosen = qEnvironmentVariable("TERMINAL").trimmed();
    if (!chosen.isEmpty() && ExecProgramRefusal(chosen).isEmpty()) {
        const QString found = chosen.startsWith(u'/')
            ? (StatFile(chosen).isFile && ::access(EncodeFileName(chosen).constData(), X_OK) == 0
                    ? chosen
                    : QString())
            : QStandardPaths::findExecutable(chosen);
        if (!found.isEmpty())
            return found;
    }
    return QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
}

void RunInTerminal(const QString& terminal, QString* program, QStringList* arguments)
{
    // The program goes in first and "-e" then lands before it: vi with a.txt becomes the terminal
    // with -e, vi, a.txt. *program must be read here, before it is overwritten.
    arguments->prepend(*program);
    arguments->prepend(QStringLiteral("-e"));
    *program = terminal;
}

QString NoTerminalText(const QString& name)
{
    return QStringLiteral("%1 runs in a terminal, and this system has none: set TERMINAL or "
                          "install x-terminal-emulator.")
        .arg(name);
}
