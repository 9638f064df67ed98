#include "ftppanel/FtpClipboardAddress.h"

#include <QUrl>
#include <algorithm>

#include "ftppanel/BookmarkStore.h"
#include "platform/helpers/mFunctionsEx.h"

namespace {

constexpr qsizetype kMaxKeyNameLength = 255;

bool IsBreak(QChar c)
{
    return c.isSpace() || BreaksShownLine(c.unicode());
}

QString PercentDecoded(const QString& text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// Takes a ":port" off the host ("[v6]:port" too). False for a port that
// no server can have, or more than one ":" outside brackets: such an
// address makes no site.
bool SplitPort(FtpClipboardAddress& out)
{
    QString& host = out.host;
    qsizetype colon = -1;
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        if (close + 1 < host.size()) {
            if (host[close + 1] != QLatin1Char(':'))
                return false;
            colon = close + 1;
        }
        out.port = colon < 0 ? QString() : host.mid(colon + 1);
        host = host.mid(1, close - 1);
    } else if (const qsizetype colons = host.count(QLatin1Char(':')); colons == 1) {
        colon = host.indexOf(QLatin1Char(':'));
        out.port = host.mid(colon + 1);
        host.truncate(colon);
    } else if (colons > 1) {
        // "host:21:22" names no host and no port; a v6 address comes in brackets.
        return false;
    }
    if (out.port.isEmpty())
        return true;
    bool ok = false;
    const uint number = out.port.toUInt(&ok);
    const bool digitsOnly = std::all_of(out.port.cbegin(), out.port.cend(),
        [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; });
    if (!ok || !digitsOnly || number == 0 || number > 65535)
        return false;
    out.port = QString::number(number);
    return true;
}

bool IsNumericHost(const QString& host)
{
    const bool v6 = host.contains(QLatin1Char(':'));
    return std::all_of(host.cbegin(), host.cend(), [v6](QChar c) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return true;
        if (v6)
            return u == u':' || u == u'.' || ((u | 0x20) >= u'a' && (u | 0x20) <= u'f');
        return u == u'.';
    });
}

} // namespace

QString BookmarkNameFromText(const QString& text)
{
    QString name = text.left(kMaxKeyNameLength);
    for (QChar& c : name) {
        if (!IsBookmarkNameChar(c))
            c = QLatin1Char('_');
    }
    return name;
}

FtpClipboardAddress ReadFtpClipboardAddress(const QString& clipboardText)
{
    FtpClipboardAddress out;
    const QLatin1String scheme("ftp://");
    const QLatin1String hostStart("ftp.");
    qsizetype start = clipboardText.indexOf(scheme, 0, Qt::CaseInsensitive);
    const bool hasScheme = start >= 0;
    if (hasScheme)
        start += scheme.size();
    else
        start = clipboardText.indexOf(hostStart, 0, Qt::CaseInsensitive);
    if (start < 0)
        return out;
    // The address ends where the text breaks: words after it are no part of it.
    qsizetype end = start;
    while (end < clipboardText.size() && !IsBreak(clipboardText[end]))
        ++end;
    QString t = clipboardText.mid(start, end - start);
    FtpClipboardAddress unusable;
    unusable.unusable = true;
    // A blank inside the user info ("ftp://bob:b0b pass@host/") ends the text
    // before its "@": what comes before the blank is no host.
    if (hasScheme && !t.contains(QLatin1Char('/')) && !t.contains(QLatin1Char('@'))
        && end < clipboardText.size() && !BreaksShownLine(clipboardText[end].unicode())) {
        qsizetype wordEnd = end;
        while (wordEnd < clipboardText.size() && clipboardText[wordEnd].isSpace()
            && !BreaksShownLine(clipboardText[wordEnd].unicode()))
            ++wordEnd;
        qsizetype wordStart = wordEnd;
        while (wordEnd < clipboardText.size() && !IsBreak(clipboardText[wordEnd]))
            ++wordEnd;
        const QStringView word = QStringView(clipboardText).mid(wordStart, wordEnd - wordStart);
        const qsizetype at = word.indexOf(QLatin1Char('@'));
        if (at >= 0 && !word.left(at).contains(QLatin1Char('/')))
            return unusable;
    }

    // "user:pass@" stays out of the host and the name.
    if (hasScheme) {
        const qsizetype slash = t.indexOf(QLatin1Char('/'));
        const qsizetype at
            = QStringView(t).left(slash < 0 ? t.size() : slash).lastIndexOf(QLatin1Char('@'));
        if (at >= 0) {
            const QString info = t.left(at);
            t = t.mid(at + 1);
            const qsizetype colon = info.indexOf(QLatin1Char(':'));
            out.user = PercentDecoded(info.left(colon < 0 ? info.size() : colon));
            if (colon >= 0)
                out.password = PercentDecoded(info.mid(colon + 1));
        }
    }

    const qsizetype slash = t.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        out.host = t.left(slash);
        out.initialDir = t.mid(slash).replace(QLatin1String("%20"), QLatin1String(" "));
        // A dot in the path means it names a file: keep its folder.
        if (out.initialDir.contains(QLatin1Char('.')))
            out.initialDir.truncate(out.initialDir.lastIndexOf(QLatin1Char('/')));
    } else {
        out.host = t;
    }
    const QString hostAndPort = out.host;
    if (!SplitPort(out) || out.host.isEmpty())
        return unusable;
    out.isAddress = true;
    // An address by number is named as it stands: its last dot ends no suffix.
    if (IsNumericHost(out.host)) {
        out.name = BookmarkNameFromText(out.host);
        return out;
    }

    // The name runs from after a host's "ftp." up to the last dot, path
    // included; the port is no part of it.
    QString name = t;
    if (hostAndPort != out.host)
        name.replace(0, hostAndPort.size(), out.host);
    const qsizetype q = name.indexOf(hostStart, 0, Qt::CaseInsensitive);
    if (q >= 0)
        name = name.mid(q + hostStart.size());
    const qsizetype r = name.lastIndexOf(QLatin1Char('.'));
    if (r >= 0)
        out.name = BookmarkNameFromText(name.left(r));
    return out;
}
