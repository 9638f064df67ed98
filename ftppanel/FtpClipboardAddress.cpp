#include "ftppanel/FtpClipboardAddress.h"

#include <QUrl>

namespace {

constexpr qsizetype kMaxKeyNameLength = 255;

bool IsBreak(QChar c)
{
    return c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7F;
}

QString PercentDecoded(const QString& text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

} // namespace

QString BookmarkNameFromText(const QString& text)
{
    QString name = text.left(kMaxKeyNameLength);
    for (QChar& c : name) {
        if (c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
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
    if (out.host.isEmpty())
        return {};
    out.isAddress = true;

    // The name runs from after a host's "ftp." up to the last dot, path included.
    QString name = t;
    const qsizetype q = name.indexOf(hostStart, 0, Qt::CaseInsensitive);
    if (q >= 0)
        name = name.mid(q + hostStart.size());
    const qsizetype r = name.lastIndexOf(QLatin1Char('.'));
    if (r >= 0)
        out.name = BookmarkNameFromText(name.left(r));
    return out;
}
