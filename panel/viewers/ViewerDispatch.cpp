/*
 * Sorts files by two separate questions: what the path names on disk, and which viewer its
 * extension picks. fPanel::ViewFile asks ViewedEntryKind first and goes on to ChooseViewer only
 * for a plain file; for a pipe, socket, device or dead link it shows the sentence from
 * UnreadEntryText instead. No file is opened here and no state is kept between calls.
 */
#include "panel/viewers/ViewerDispatch.h"

#include <cerrno>
#include <sys/stat.h>

#include "platform/files/NativeName.h"

namespace {

// Position of the last "." of the file name, -1 when it has none.
qsizetype extensionDot(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: in "/a.d/file" the dot is at 2 and the
    // slash at 4, so the result is -1.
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
    // The added commas let only whole items match: ",htm," is found in ",htm,html," but not in
    // ",html,".
    const QString needle = QLatin1Char(',') + extension + QLatin1Char(',');
    const QString haystack = QLatin1Char(',') + list + QLatin1Char(',');
    return haystack.contains(needle, Qt::CaseSensitive);
}

ViewerRoute ChooseViewer(const QString& path, const ViewerLists& lists, bool asText)
{
    ViewerRoute route;
    if (extensionDot(path) < 0)
        return route; // no extension: text
    // Set before the asText test, so the caller gets the extension even when the file goes to the
    // text view.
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

ViewedEntry ViewedEntryKind(const QString& path)
{
    const QByteArray name = EncodeFileName(path);
    struct stat entry { };
    if (::lstat(name.constData(), &entry) != 0)
        return ViewedEntry::Missing;
    // Starts as a copy because stat runs only for a link; for anything else the tests below read
    // lstat's result.
    struct stat target = entry;
    if (S_ISLNK(entry.st_mode) && ::stat(name.constData(), &target) != 0)
        return ViewedEntry::Nowhere; // missing target, or a loop (ELOOP)
    if (S_ISREG(target.st_mode))
        return ViewedEntry::File;
    if (S_ISDIR(target.st_mode))
        return ViewedEntry::Folder;
    if (S_ISFIFO(target.st_mode))
        return ViewedEntry::Pipe;
    if (S_ISSOCK(target.st_mode))
        return ViewedEntry::Socket;
    return ViewedEntry::Device;
}

QString UnreadEntryText(const QString& path, ViewedEntry kind)
{
    const QString name = DisplayFileName(path);
    switch (kind) {
    case ViewedEntry::Pipe:
        return QStringLiteral("%1 is a pipe and is not read.").arg(name);
    case ViewedEntry::Socket:
        return QStringLiteral("%1 is a socket and is not read.").arg(name);
    case ViewedEntry::Device:
        return QStringLiteral("%1 is a device and is not read.").arg(name);
    case ViewedEntry::Nowhere:
        return QStringLiteral("%1 leads nowhere.").arg(name);
    case ViewedEntry::File:
    case ViewedEntry::Missing:
    case ViewedEntry::Folder:
        break;
    }
    return {};
}
