#include "panel/viewers/ViewerDispatch.h"

namespace {

// Position of the last "." of the file name, -1 when it has none.
qsizetype extensionDot(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > path.lastIndexOf(QLatin1Char('/')) ? dot : -1;
}

} // namespace

QString ViewerExtension(const QString& path)
{
    const qsizetype dot = extensionDot(path);
    return dot < 0 ? QString() : path.mid(dot + 1).toLower();
}

bool ExtensionInList(const QString& extension, const QString& list)
{
    const QString needle = QLatin1Char(',') + extension + QLatin1Char(',');
    const QString haystack = QLatin1Char(',') + list + QLatin1Char(',');
    return haystack.contains(needle, Qt::CaseSensitive);
}

ViewerRoute ChooseViewer(const QString& path, const ViewerLists& lists, bool asText)
{
    ViewerRoute route;
    if (extensionDot(path) < 0)
        return route; // no extension: text
    route.extension = ViewerExtension(path);
    if (asText)
        return route;
    const QString& ext = route.extension;
    if (ext == QLatin1String("scr"))
        route.kind = ViewerKind::ScreenSaver;
    else if (ExtensionInList(ext, lists.browser))
        route.kind = ViewerKind::Web;
    else if (ExtensionInList(ext, lists.movie))
        route.kind = ViewerKind::Movie;
    else if (ExtensionInList(ext, lists.archive))
        route.kind = ViewerKind::Archive;
    else if (ext == QLatin1String("rtf"))
        route.kind = ViewerKind::RichText;
    else
        route.kind = ViewerKind::Picture;
    return route;
}
