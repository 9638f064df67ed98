#pragma once
// Which viewer shows a file: decided from the file name's extension and the
// three machine-wide extension lists, before anything is opened.

#include <QString>

// Names of the machine-wide lists and their defaults (read on every view).
inline constexpr char kBrowserListValue[] = "BrowserQuib";
inline constexpr char kBrowserListDefault[] = "htm";
inline constexpr char kMovieListValue[] = "MovieQuib";
inline constexpr char kMovieListDefault[] = "avi";
inline constexpr char kArchiveListValue[] = "ZipQuib";
// The archive list's default: the extensions of the formats read, from the
// table of formats in ArchiveListers.cpp.
QString ArchiveListDefault();

enum class ViewerKind {
    Text, // the text fallback
    ScreenSaver,
    Web,
    Movie,
    Archive,
    RichText,
    Picture,
};

struct ViewerLists {
    QString browser = QString::fromLatin1(kBrowserListDefault);
    QString movie = QString::fromLatin1(kMovieListDefault);
    QString archive = ArchiveListDefault();
};

struct ViewerRoute {
    ViewerKind kind = ViewerKind::Text;
    QString extension; // lower case, "" when the name has no "."
};

// The text after the last "." of the file name (never of a folder above it),
// in lower case; "" when the name has none. A dot-file is a name like any
// other: ".profile" has the extension "profile".
QString ViewerExtension(const QString& path);

// "," + ext + "," inside "," + list + ",", byte for byte: blanks count and
// case matters.
bool ExtensionInList(const QString& extension, const QString& list);

// The viewer for a file; asText (every file as text, or the one-shot clean
// view) sends everything to the text fallback. Earlier rules win when an
// extension stands in two lists.
ViewerRoute ChooseViewer(const QString& path, const ViewerLists& lists, bool asText);

// What a path names, links followed: only a plain file is read. A link whose
// target is missing, or that leads round in a loop, leads nowhere.
enum class ViewedEntry { File, Missing, Folder, Pipe, Socket, Device, Nowhere };
ViewedEntry ViewedEntryKind(const QString& path);
// What the viewer says of an entry it does not read ("… is a pipe and is not
// read."); "" for a file, and for a missing entry or a folder, which leave
// the viewer as it is.
QString UnreadEntryText(const QString& path, ViewedEntry kind);
