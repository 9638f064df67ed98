/*
 * Loads a shortcut from a desktop entry or a symbolic link into plain fields, and writes such
 * fields back to disk. Open clears the object and tries the path as a desktop entry first; a
 * symlink that leads to no shortcut entry becomes a shortcut to its target. Exec is divided into a
 * program and an argument text, which stays quoted until ArgumentList splits it. Save picks the
 * form to write from the fields alone.
 */
#include "platform/shell/PTxShLink.h"

#include "platform/desktop/DesktopEntry.h"
#include "platform/files/NativeName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// "%%" is a literal "%"; other field codes stay as they are typed.
QString execToText(const QString& exec)
{
    QString out = exec;
    out.replace(QLatin1String("%%"), QLatin1String("%"));
    return out;
}

} // namespace

QStringList PTxShLink::ExpandFieldCodes(const QStringList& words, const FieldValues& values)
{
    QStringList urls;
    for (const QString& f : values.files)
        urls << QString::fromLatin1(FileUrlOf(f));
    // These five codes belong to the tools when keepToolCodes is set, so "%F" then passes through
    // untouched while "%f" and "%U" are still expanded.
    const auto isToolCode = [&](QChar c) {
        return values.keepToolCodes
            && (c == u'F' || c == u'L' || c == u'R' || c == u'P' || c == u'p');
    };
    QStringList out;
    for (const QString& word : words) {
        // Codes for lists and the icon stand alone; each is its own arguments.
        if (word.size() == 2 && word.at(0) == u'%' && !isToolCode(word.at(1))) {
            // Here continue goes on to the next word, while break leaves the word to the character
            // loop below. "%F" with three files adds three arguments, with none it adds nothing.
            switch (word.at(1).unicode()) {
            case 'F':
                out << values.files;
                continue;
            case 'U':
                out << urls;
                continue;
            case 'i':
                if (!values.icon.isEmpty())
                    out << QStringLiteral("--icon") << values.icon;
                continue;
            default:
                break;
            }
        }
        QString w;
        bool dropped = false;
        for (qsizetype i = 0; i < word.size(); ++i) {
            const QChar c = word.at(i);
            // A "%" that ends the word has no code after it and is kept.
            if (c != u'%' || i + 1 >= word.size()) {
                w += c;
                continue;
            }
            // Stepping over the code keeps it from being read twice: "%%f" gives the text "%f",
            // not a file name.
            const QChar code = word.at(++i);
            if (isToolCode(code)) {
                w += c;
                w += code;
                continue;
            }
            switch (code.unicode()) {
            case '%':
                w += code;
                break;
            case 'f':
            case 'F':
                // Inside a longer word a list code can give only its first value: "--in=%F" with
                // files a and b becomes "--in=a". Without files, value(0) is an empty string.
                w += values.files.value(0);
                dropped = true;
                break;
            case 'u':
            case 'U':
                w += urls.value(0);
                dropped = true;
                break;
            case 'c':
                w += values.name;
                dropped = true;
                break;
            case 'k':
                w += values.location;
                dropped = true;
                break;
            case 'i':
            case 'd':
            case 'D':
            case 'n':
            case 'N':
            case 'v':
            case 'm':
                dropped = true;
                break;
            default:
                w += c;
                w += code;
                break;
            }
        }
        // Only a word emptied by its codes goes. An empty argument typed as such has no code in it
        // and stays, and "--in=%f" without files stays as "--in=".
        if (!w.isEmpty() || !dropped)
            out << w;
    }
    return out;
}

QStringList PTxShLink::ArgumentList() const
{
    return SplitExec(m_arguments);
}

QString PTxShLink::ArgumentsText(const QStringList& args)
{
    QStringList quoted;
    for (const QString& a : args)
        quoted << QuoteExecArgument(a);
    return quoted.join(QLatin1Char(' '));
}

void PTxShLink::setArgumentList(const QStringList& args)
{
    m_arguments = ArgumentsText(args);
}

void PTxShLink::Release()
{
    *this = PTxShLink();
}

namespace {

// The file name without folder and last extension.
QString baseNameOf(const QString& path)
{
    const QString file = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    // A dot in first place does not count as an extension: ".profile" stays whole, "a.tar.gz"
    // gives "a.tar".
    return dot > 0 ? file.left(dot) : file;
}

// A symlink's target as an absolute path, by the link's own bytes.
QString linkTarget(const QString& path)
{
    const QByteArray native = EncodeFileName(path);
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink(native.constData(), target.data(), size_t(target.size()));
    // readlink cuts a long target short without an error, so a completely filled buffer counts as
    // failure; up to 4095 bytes are accepted.
    if (n <= 0 || n >= target.size())
        return QString();
    target.truncate(n);
    // A relative target counts from the link's own folder: "../b" in "/home/u/a" becomes
    // "/home/u/../b", which Open then tidies.
    if (!target.startsWith('/'))
        target = native.left(native.lastIndexOf('/') + 1) + target;
    return DecodeFileName(target);
}

} // namespace

bool PTxShLink::Open(const QString& path)
{
    Release();
    m_path = path;
    struct stat st;
    const QByteArray native = EncodeFileName(path);
    // lstat looks at the link itself, so a link whose target is gone can still be opened.
    if (::lstat(native.constData(), &st) != 0)
        return false;
    if (!S_ISLNK(st.st_mode))
        return readEntry(path);
    // A link to a desktop entry is that entry; to anything else, a shortcut
    // to what it names.
    if (readEntry(path) && m_isShortcut)
        return true;
    // readEntry may have filled in a name, an icon or a folder from a file that is no shortcut;
    // none of that may stay with the link.
    Release();
    m_path = path;
    m_isShortcut = true;
    m_isSymLink = true;
    m_target = QDir::cleanPath(linkTarget(path));
    m_name = baseNameOf(path);
    return true;
}

// True says only that the file was read. m_isShortcut stays false for another Type, or for an
// empty Exec or URL. Flags are set here but not cleared, so the caller must Release first.
bool PTxShLink::readEntry(const QString& path)
{
    const std::optional<DesktopEntry> entry = ReadDesktopEntry(path);
    if (!entry)
        return false;
    const QString type = entry->word(QStringLiteral("Type"));
    const QString exec = entry->value(QStringLiteral("Exec"));
    const QString url = entry->word(QStringLiteral("URL"));
    m_workingDir = entry->value(QStringLiteral("Path"));
    m_description = entry->value(QStringLiteral("Comment"));
    m_name = entry->value(QStringLiteral("Name"));
    m_icon = entry->value(QStringLiteral("Icon"));
    m_terminal = entry->isTrue(QStringLiteral("Terminal"));
    if (!entry->hasEntryGroup)
        return true; // read, but no shortcut
    if (type == QLatin1String("Application") && !exec.trimmed().isEmpty()) {
        // The program is the first word of Exec; the rest stays as text.
        const QString e = exec.trimmed();
        // Finds where the program ends. In "/opt/My App/run" with its quotes, the scan stops at
        // the closing quote and steps past it; a backslash skips the next character, so an escaped
        // quote does not end it. An unclosed quote carries end beyond the text, which left and mid
        // accept: everything is then the program.
        int end = 0;
        if (e.startsWith(QLatin1Char('"'))) {
            end = 1;
            while (end < e.size() && e.at(end) != QLatin1Char('"')) {
                if (e.at(end) == QLatin1Char('\\'))
                    ++end;
                ++end;
            }
            ++end;
        } else {
            while (end < e.size() && !e.at(end).isSpace())
                ++end;
        }
        const QStringList first = SplitExec(e.left(end));
        m_target = execToText(first.value(0));
        // The format's own field codes are filled in here; a shortcut names no
        // files, so %f %u %U stand for nothing.
        FieldValues values;
        values.keepToolCodes = true;
        values.icon = m_icon;
        values.name = m_name;
        values.location = path;
        const QString rest = e.mid(end).trimmed();
        bool closed = true;
        const QStringList words = SplitExec(rest, &closed);
        // The words with nothing but "%%" replaced, to compare with the expanded ones. If both
        // lists are equal, no code was filled in and the text keeps its own spacing and quotes.
        QStringList unchanged;
        for (const QString& w : words)
            unchanged << execToText(w);
        const QStringList expanded = ExpandFieldCodes(words, values);
        // The text stays as written unless a field code was filled in.
        m_arguments = closed && expanded != unchanged ? ArgumentsText(expanded) : execToText(rest);
        m_isShortcut = true;
    } else if (type == QLatin1String("Link") && !url.isEmpty()) {
        const QUrl u(url);
        m_target = u.isLocalFile() ? u.toLocalFile() : url;
        m_isLink = true;
        m_isShortcut = true;
    }
    if (m_name.isEmpty())
        m_name = baseNameOf(m_path);
    return true;
}

bool PTxShLink::Save(const QString& path)
{
    if (m_target.isEmpty())
        return false;
    if (m_isSymLink && m_arguments.isEmpty() && m_description.isEmpty() && m_workingDir.isEmpty()) {
        // exists() follows links and is false for a broken one, hence the separate isSymLink test.
        // symlink() fails if the name is taken, so the old item has to go first.
        if (QFileInfo(path).isSymLink() || QFileInfo::exists(path))
            QFile::remove(path);
        return ::symlink(EncodeFileName(m_target).constData(), EncodeFileName(path).constData())
            == 0;
    }
    QString body = QStringLiteral("[Desktop Entry]\n");
    const QString name = m_name.isEmpty() ? QFileInfo(path).completeBaseName() : m_name;
    // A target holding "://" makes a Link entry however the shortcut was loaded; a local path in a
    // Link entry is turned back into a file URL below.
    const bool link = m_isLink || m_target.contains(QLatin1String("://"));
    if (link) {
        body += QStringLiteral("Type=Link\n");
        body += QStringLiteral("Name=") + EscapeEntryValue(name) + QLatin1Char('\n');
        const QString url = m_target.contains(QLatin1String("://"))
            ? m_target
            : QUrl::fromLocalFile(m_target).toString();
        body += QStringLiteral("URL=") + EscapeEntryValue(url) + QLatin1Char('\n');
    } else {
        body += QStringLiteral("Type=Application\n");
        body += QStringLiteral("Name=") + EscapeEntryValue(name) + QLatin1Char('\n');
        body += QStringLiteral("Exec=") + EscapeEntryValue(ExecValue(m_target, m_arguments))
            + QLatin1Char('\n');
        if (m_terminal)
            body += QStringLiteral("Terminal=true\n");
        if (!m_workingDir.isEmpty())
            body += QStringLiteral("Path=") + EscapeEntryValue(m_workingDir) + QLatin1Char('\n');
    }
    if (!m_description.isEmpty())
        body += QStringLiteral("Comment=") + EscapeEntryValue(m_description) + QLatin1Char('\n');
    if (QFileInfo(path).isSymLink())
        QFile::remove(path); // write a file of our own, not through someone's link
    // QSaveFile writes to a temporary file and puts it in place at commit, which also reports an
    // earlier failed write.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(EncodeFileName(body)); // names in it keep their own bytes
    return f.commit();
}
