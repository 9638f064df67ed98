/*
 * Builds cache file names from a site key and a folder. Both public functions start from
 * fullName(), which escapes and joins the two, and both cut at the same limit with readablePart(),
 * so a prefix stays comparable with the names made here.
 */
#include "platform/propertybag/ListingCacheName.h"

#include <QCryptographicHash>

#include "platform/propertybag/CleanFileName.h"

namespace {

// Bytes of UTF-8 kept readable; with "~" and the hash the name stays under
// the 255 bytes of a file name.
constexpr qsizetype kReadableBytes = 180;

// Escaping "_" leaves the separator as the only bare one: "a_b" with "c" gives "a%5Fb_c", but "a"
// with "b_c" gives "a_b%5Fc".
void appendEscaped(QString& out, const QString& text)
{
    for (const QChar c : text) {
        if (IsReservedFileNameChar(c) || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('%')
                + QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            out += c;
    }
}

QString fullName(const QString& siteKey, const QString& folder)
{
    QString name;
    appendEscaped(name, siteKey);
    name += QLatin1Char('_');
    appendEscaped(name, folder);
    return name;
}

// The readable part: whole characters only, at most kReadableBytes of UTF-8.
QString readablePart(const QString& name)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < name.size()) {
        // A surrogate pair is taken as one step, since half of it has no UTF-8 form.
        const qsizetype step = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const qsizetype width = name.mid(i, step).toUtf8().size();
        if (bytes + width > kReadableBytes)
            break;
        bytes += width;
        i += step;
    }
    return name.left(i);
}

} // namespace

QString ListingCacheName(const QString& siteKey, const QString& folder)
{
    const QString name = fullName(siteKey, folder);
    if (name.toUtf8().size() <= kReadableBytes)
        return name;
    // The hash covers the whole name, so names that agree in their first part still differ. The
    // longest result is 180 + 1 + 32 = 213 bytes.
    const QByteArray hash
        = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return readablePart(name) + QLatin1Char('~') + QString::fromLatin1(hash);
}

// Leaves out "~" and the hash, which differ from one folder to the next.
QString ListingCachePrefix(const QString& siteKey, const QString& folder)
{
    return readablePart(fullName(siteKey, folder));
}
