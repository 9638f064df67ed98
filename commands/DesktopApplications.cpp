/*
 * Finds installed applications for a MIME type by reading .desktop entries, and turns a chosen
 * entry into a program with arguments. The folder lists come from the environment and are passed
 * in by the caller, so their order decides which entry wins. Both searches, the full list and the
 * single default, go through the same entry reader and accept only what it marks usable. The
 * command builder then works on the resulting record alone, without reading the entry's file
 * again. No state is kept between calls, so each search reads the disk afresh.
 */
#include "commands/DesktopApplications.h"

#include "platform/desktop/DesktopEntry.h"
#include "platform/files/FolderNames.h"
#include "platform/files/NativeFile.h"
#include "platform/shell/PTxShLink.h"

#include <QDir>
#include <QMimeDatabase>
#include <QSet>

#include <algorithm>

namespace {

// mimeapps.list files are small; anything larger is not one.
constexpr qint64 kLargestList = 256 * 1024;

// One parsed .desktop file. The other fields may be filled in even when usable is false, so
// callers must test it before offering app. The id is left to the caller, who knows the name it
// searched by.
struct Entry {
    DesktopApplication app;
    QStringList mimeTypes;
    bool usable = false;
};

Entry ReadEntry(const QString& path)
{
    Entry entry;
    const std::optional<DesktopEntry> read = ReadDesktopEntry(path);
    if (!read)
        return entry;
    entry.app.name = read->value(QStringLiteral("Name"));
    entry.app.icon = read->value(QStringLiteral("Icon"));
    entry.app.exec = read->value(QStringLiteral("Exec"));
    entry.app.terminal = read->isTrue(QStringLiteral("Terminal"));
    // Such lists usually end in ";": "text/plain;text/html;" gives two types, not a third empty
    // one.
    entry.mimeTypes
        = read->value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const bool hidden
        = read->isTrue(QStringLiteral("NoDisplay")) || read->isTrue(QStringLiteral("Hidden"));
    entry.app.path = path;
    // An entry without a name or a command is refused as well, since it could be neither shown nor
    // started.
    entry.usable = read->word(QStringLiteral("Type")) == QLatin1String("Application") && !hidden
        && !entry.app.exec.isEmpty() && !entry.app.name.isEmpty();
    return entry;
}

} // namespace

QStringList XdgDataDirs()
{
    QStringList dirs;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset variable reads as an empty string, so unset and empty both take the default. The
    // user's folder goes first, which lets its entries win over the system's.
    dirs << (home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home);
    const QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    dirs << (system.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share") : system)
                .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return dirs;
}

QList<DesktopApplication> ApplicationsForMimeType(
    const QString& mimeType, const QStringList& dataDirs)
{
    // An application that declares only a general type can open the special ones too: for
    // text/x-csrc one that lists text/plain also matches. A type the database does not know is
    // matched by its own name alone.
    QSet<QString> wanted { mimeType };
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (type.isValid()) {
        for (const QString& parent : type.allAncestors())
            wanted.insert(parent);
    }
    QSet<QString> seen;
    QList<DesktopApplication> apps;
    for (const QString& dir : dataDirs) {
        const QString folder = dir + QStringLiteral("/applications");
        // By their bytes; what each name is (a link to a pipe, say) the reader checks.
        QStringList files = FolderNames(folder);
        // The order of a folder listing is not fixed. The final sort leaves equal names in no
        // promised order, so a fixed input order keeps the result the same from one call to the
        // next.
        std::sort(files.begin(), files.end());
        for (const QString& file : std::as_const(files)) {
            if (!file.endsWith(QLatin1String(".desktop")) || seen.contains(file))
                continue;
            // Marked before the entry is read: a hidden or unsuitable file in an earlier folder
            // still masks the same file name in later ones. This is how a user's own copy can
            // switch off a system entry.
            seen.insert(file);
            Entry entry = ReadEntry(folder + QLatin1Char('/') + file);
            const bool opens = std::any_of(entry.mimeTypes.cbegin(), entry.mimeTypes.cend(),
                [&](const QString& m) { return wanted.contains(m); });
            if (!entry.usable || !opens)
                continue;
            entry.app.id = file;
            apps << entry.app;
        }
    }
    std::sort(
        apps.begin(), apps.end(), [](const DesktopApplication& a, const DesktopApplication& b) {
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
    return apps;
}

// The checks run from the command line's form to its program and then to the terminal. Program and
// arguments are already written when a missing terminal is found, so they count only when the
// result is true.
bool ExecCommandForFile(const DesktopApplication& app, const QString& file, const QString& terminal,
    QString* program, QStringList* arguments, QString* error)
{
    const auto refuse = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    bool ok = true;
    QStringList words = SplitExec(app.exec, &ok);
    if (!ok || words.isEmpty() || words.first().isEmpty())
        return refuse(QStringLiteral("Its command line cannot be read."));
    const QString first = words.takeFirst();
    if (const QString why = ExecProgramRefusal(first); !why.isEmpty())
        return refuse(why);
    PTxShLink::FieldValues values;
    // Without a file the list stays empty rather than holding one empty name.
    if (!file.isEmpty())
        values.files = QStringList { file };
    values.icon = app.icon;
    values.name = app.name;
    values.location = app.path;
    *arguments = PTxShLink::ExpandFieldCodes(words, values);
    *program = first;
    if (app.terminal) {
        // Without a terminal it would die at once, with nothing on screen.
        if (terminal.isEmpty())
            return refuse(NoTerminalText(app.name));
        // Changes program and arguments in place. It comes after the field codes are expanded, so
        // the terminal receives the finished command.
        RunInTerminal(terminal, program, arguments);
    }
    return true;
}

QStringList XdgConfigDirs()
{
    QStringList dirs;
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    dirs << (home.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : home);
    const QString system = qEnvironmentVariable("XDG_CONFIG_DIRS");
    dirs << (system.isEmpty() ? QStringLiteral("/etc/xdg") : system)
                .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return dirs;
}

std::optional<DesktopApplication> DefaultApplicationFor(
    const QString& mimeType, const QStringList& configDirs, const QStringList& dataDirs)
{
    // All config folders come before all data folders, so a choice made in the user's
    // configuration is met before one shipped with the system.
    QStringList lists;
    for (const QString& dir : configDirs)
        lists << dir + QStringLiteral("/mimeapps.list");
    for (const QString& dir : dataDirs)
        lists << dir + QStringLiteral("/applications/mimeapps.list");
    for (const QString& path : std::as_const(lists)) {
        const std::optional<QByteArray> list = ReadRegularFile(path, kLargestList);
        // A folder need not have a list, so one that cannot be read, or is over the size limit, is
        // passed over.
        if (!list)
            continue;
        // Starts false for each list: lines before the first section header do not count, and a
        // section does not run on into the next file.
        bool inDefaults = false;
        for (const QString& raw : QString::fromUtf8(*list).split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                inDefaults = line == QLatin1String("[Default Applications]");
                continue;
            }
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // An "=" at position 0 would mean an empty key, hence eq <= 0. The type must match
            // exactly here; its parents are not tried.
            if (!inDefaults || eq <= 0 || line.left(eq).trimmed() != mimeType)
                continue;
            // The ids stand in order of preference: for "text/plain=a.desktop;b.desktop;" b is
            // tried only when a leads to no usable entry.
            for (const QString& id : line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                // An id names a file below applications/, "-" standing for "/".
                if (id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.')))
                    continue;
                for (const QString& dir : dataDirs) {
                    Entry entry = ReadEntry(dir + QStringLiteral("/applications/") + id.trimmed());
                    // The first usable entry ends the whole search. When a matching line yields
                    // none, later lines and later lists still get their turn.
                    if (entry.usable) {
                        entry.app.id = id.trimmed();
                        return entry.app;
                    }
                }
            }
        }
    }
    return std::nullopt;
}
