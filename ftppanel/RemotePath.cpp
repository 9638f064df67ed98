/*
 * Builds and takes apart server paths over one stored text, in which the root is empty. New texts
 * pass through tagOf, so comparing and hashing see a single form of the root, and adding "/" and a
 * name works at any depth.
 */
#include "ftppanel/RemotePath.h"

namespace {

const QString kRootKey = QStringLiteral("/");

// A path's text with the root's "/" as the empty tag.
QString tagOf(QString text)
{
    if (text == kRootKey)
        text.clear();
    return text;
}

} // namespace

RemotePath RemotePath::Normalised(QStringView path)
{
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.startsWith(QLatin1Char('/')))
        return RemotePath(tagOf(path.toString()));
    QString text;
    text.reserve(path.size() + 1);
    text.append(QLatin1Char('/')).append(path);
    return RemotePath(tagOf(std::move(text)));
}

RemotePath RemotePath::child(const QString& name) const
{
    return RemotePath(tagOf(m_tag + QLatin1Char('/') + name));
}

RemotePath RemotePath::parent() const
{
    // "/pub/a" keeps its first 4 characters, "/pub"; "/pub" keeps none and becomes the root.
    return RemotePath(tagOf(m_tag.left(qMax<qsizetype>(0, m_tag.lastIndexOf(QLatin1Char('/'))))));
}

QString RemotePath::name() const
{
    return m_tag.mid(m_tag.lastIndexOf(QLatin1Char('/')) + 1);
}

QStringList RemotePath::names() const
{
    return isRoot() ? QStringList() : m_tag.mid(1).split(QLatin1Char('/'));
}

QString RemotePath::key() const
{
    return isRoot() ? kRootKey : m_tag;
}

RemotePath RemotePath::rebased(const RemotePath& from, const RemotePath& to) const
{
    if (*this == from)
        return to;
    // The closing slash keeps siblings apart: moving "/a" to "/b" turns "/a/x" into "/b/x", while
    // "/ab" does not start with "/a/" and stays.
    const auto folderOf = [](const RemotePath& p) {
        const QString k = p.key();
        return k.endsWith(QLatin1Char('/')) ? k : k + QLatin1Char('/');
    };
    const QString below = folderOf(from);
    const QString own = key();
    if (!own.startsWith(below))
        return *this;
    return RemotePath(tagOf(folderOf(to) + own.mid(below.size())));
}
