#include "commands/DesktopApplications.h"

#include "platform/shell/PTxShLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace {

// Desktop entries are small; anything larger is not one.
constexpr qint64 kLargestEntry = 256 * 1024;

struct Entry {
    DesktopApplication app;
    QStringList mimeTypes;
    bool usable = false;
};

Entry ReadEntry(const QString& path)
{
    Entry entry;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return entry;
    const QString text = QString::fromUtf8(f.read(kLargestEntry));
    bool inMain = false;
    QString type;
    bool hidden = false;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inMain || eq <= 0 || line.startsWith(QLatin1Char('#')))
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Type"))
            type = value;
        else if (key == QLatin1String("Name"))
            entry.app.name = value;
        else if (key == QLatin1String("Icon"))
            entry.app.icon = value;
        else if (key == QLatin1String("Exec"))
            entry.app.exec = value;
        else if (key == QLatin1String("Terminal"))
            entry.app.terminal = value == QLatin1String("true");
        else if (key == QLatin1String("MimeType"))
            entry.mimeTypes = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        else if ((key == QLatin1String("NoDisplay") || key == QLatin1String("Hidden"))
            && value == QLatin1String("true"))
            hidden = true;
    }
    entry.app.path = path;
    entry.usable = type == QLatin1String("Application") && !hidden && !entry.app.exec.isEmpty()
        && !entry.app.name.isEmpty();
    return entry;
}

} // namespace

QStringList XdgDataDirs()
{
    QStringList dirs;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    dirs << (home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home);
    const QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    dirs << (system.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share") : system)
                .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return dirs;
}

QList<DesktopApplication> ApplicationsForMimeType(
    const QString& mimeType, const QStringList& dataDirs)
{
    QSet<QString> wanted { mimeType };
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (type.isValid()) {
        for (const QString& parent : type.allAncestors())
            wanted.insert(parent);
    }
    QSet<QString> seen;
    QList<DesktopApplication> apps;
    for (const QString& dir : dataDirs) {
        const QDir folder(dir + QStringLiteral("/applications"));
        for (const QString& file :
            folder.entryList({ QStringLiteral("*.desktop") }, QDir::Files, QDir::Name)) {
            if (seen.contains(file))
                continue;
            seen.insert(file);
            Entry entry = ReadEntry(folder.filePath(file));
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

bool ExecCommandForFile(const DesktopApplication& app, const QString& file, const QString& terminal,
    QString* program, QStringList* arguments)
{
    bool ok = true;
    QStringList words = PTxShLink::SplitExec(app.exec, &ok);
    if (!ok || words.isEmpty() || words.first().isEmpty())
        return false;
    const QString first = words.takeFirst();
    PTxShLink::FieldValues values;
    if (!file.isEmpty())
        values.files = QStringList { file };
    values.icon = app.icon;
    values.name = app.name;
    values.location = app.path;
    QStringList out = PTxShLink::ExpandFieldCodes(words, values);
    out.prepend(first);
    if (app.terminal) {
        // Without a terminal it would die at once, with nothing on screen.
        if (terminal.isEmpty())
            return false;
        out.prepend(QStringLiteral("-e"));
        out.prepend(terminal);
    }
    *program = out.takeFirst();
    *arguments = out;
    return true;
}

QString TerminalProgram()
{
    const QString chosen = qEnvironmentVariable("TERMINAL").trimmed();
    if (!chosen.isEmpty()) {
        const QString found = chosen.contains(QLatin1Char('/'))
            ? (QFileInfo(chosen).isExecutable() ? chosen : QString())
            : QStandardPaths::findExecutable(chosen);
        if (!found.isEmpty())
            return found;
    }
    return QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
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
    QStringList lists;
    for (const QString& dir : configDirs)
        lists << dir + QStringLiteral("/mimeapps.list");
    for (const QString& dir : dataDirs)
        lists << dir + QStringLiteral("/applications/mimeapps.list");
    for (const QString& path : std::as_const(lists)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        bool inDefaults = false;
        for (const QString& raw :
            QString::fromUtf8(f.read(kLargestEntry)).split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                inDefaults = line == QLatin1String("[Default Applications]");
                continue;
            }
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (!inDefaults || eq <= 0 || line.left(eq).trimmed() != mimeType)
                continue;
            for (const QString& id : line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                // An id names a file below applications/, "-" standing for "/".
                if (id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.')))
                    continue;
                for (const QString& dir : dataDirs) {
                    Entry entry = ReadEntry(dir + QStringLiteral("/applications/") + id.trimmed());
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
