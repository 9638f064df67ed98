/*
 * Reads shortcut files into menu entries and starts what they name. LoadUserTools takes its
 * entries from ReadShortcutFolder, and an entry's tag is what RunUserTool later receives.
 * RunUserTool fills placeholders into a temporary copy of the shortcut when there are any, then
 * leaves the start to StartShortcut, which runs a program or hands a path to goToPath. Errors of
 * these two travel back as text, with an empty string for success, while the disk commands show
 * their own message box.
 */
#include "commands/UserTools.h"

#include "platform/desktop/DesktopEntry.h"
#include "platform/files/DetachedProcess.h"
#include "platform/files/FolderNames.h"
#include "platform/files/NativeFile.h"
#include "platform/files/NativeName.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/PTxShLink.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace {

const QString kTitle = QStringLiteral("Corvane");

void StartDiskUtility(QWidget* owner, const QString& command)
{
    const QString program = DiskUtilityProgram();
    if (!program.isEmpty() && StartDetachedProcess(program, {}) == 0)
        return;
    Prompts::instance().messageBox(owner, QMessageBox::Information, kTitle,
        QStringLiteral("%1 is not available on this system: no disk utility is installed.")
            .arg(command),
        QMessageBox::Ok);
}

} // namespace

QString StartShortcut(const QString& path, const GoToPathFunction& goToPath)
{
    PTxShLink link;
    if (!link.Open(path) || !link.IsShortcut())
        return goToPath(path);
    if (link.IsSymLink() || link.IsLink()) {
        // A folder, a document or a web page opens the way the path box opens it.
        const QString target = link.Target();
        return goToPath(target.isEmpty() ? path : target);
    }
    // Checked before FindProgram, so a refused target is neither searched for nor started.
    if (const QString why = ExecProgramRefusal(link.Target()); !why.isEmpty())
        return why;
    // The result of the search must also be an existing file; a folder of that name is reported as
    // not found.
    QString program = FindProgram(link.Target());
    if (program.isEmpty() || !StatFile(program).isFile)
        return link.Target() + QStringLiteral(" Not Found");
    // The arguments keep the bytes of the names put in for placeholders.
    QStringList arguments = link.ArgumentList();
    if (link.Terminal()) {
        const QString terminal = TerminalProgram();
        if (terminal.isEmpty())
            return NoTerminalText(link.Name());
        RunInTerminal(terminal, &program, &arguments);
    }
    const QString folder = link.WorkingDirectory();
    // A missing working folder does not stop the start: an empty text is passed in its place.
    const int error
        = StartDetachedProcess(program, arguments, StatFile(folder).isDir ? folder : QString());
    return error == 0
        ? QString()
        : QStringLiteral("Cannot start %1: %2")
              .arg(DisplayFileName(program), QString::fromLocal8Bit(std::strerror(error)));
}

QString RunUserTool(const QString& tag, const ToolPlaceholders& values, const QString& tmpFolder,
    const GoToPathFunction& goToPath)
{
    PTxShLink link;
    // Placeholders are looked for only in a real shortcut; an empty tag, a folder, a symbolic link
    // or another kind of file goes to StartShortcut as it is.
    if (tag.isEmpty() || StatFile(tag).isDir || !link.Open(tag) || !link.IsShortcut()
        || link.IsSymLink())
        return StartShortcut(tag, goToPath);
    const QStringList arguments = link.ArgumentList();
    const QStringList filled = ExpandPlaceholders(arguments, values);
    // Nothing was filled in, so the user's own file can be started without a copy.
    if (filled == arguments)
        return StartShortcut(tag, goToPath);
    if (tmpFolder.isEmpty() || !QDir().mkpath(tmpFolder))
        return QStringLiteral("The folder %1 cannot be made").arg(tmpFolder);
    // The change is made in the opened object and saved under another name, so the user's shortcut
    // keeps its placeholders for the next run.
    link.setArgumentList(filled);
    const QString temporary = tmpFolder + QStringLiteral("/~tmp.lnk");
    if (!link.Save(temporary))
        return QStringLiteral("Cannot write %1").arg(temporary);
    link.Release();
    return StartShortcut(temporary, goToPath);
}

QList<ShortcutFile> ReadShortcutFolder(const QString& folder, int most)
{
    QList<ShortcutFile> files;
    if (folder.isEmpty())
        return files;
    // By their own bytes: a name that is no UTF-8 must reach its own file.
    QStringList names = FolderNames(folder);
    std::sort(names.begin(), names.end());
    for (const QString& name : std::as_const(names)) {
        // Only usable files count: skipped entries do not use up the limit, and a most of 0 gives
        // an empty list.
        if (most >= 0 && files.size() >= most)
            break;
        const QString path = folder + QLatin1Char('/') + name;
        // A link to a folder counts; a folder does not.
        struct stat st;
        // lstat does not follow links, so a link to a folder is not S_ISDIR here and passes.
        if (::lstat(EncodeFileName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        if (!name.contains(QLatin1Char('.')))
            continue;
        PTxShLink link;
        const bool shortcut = link.Open(path) && link.IsShortcut();
        if (!shortcut && !name.endsWith(QLatin1String(".scf")))
            continue;
        const QString target = shortcut ? link.Target() : QString();
        const bool toFolder = !target.isEmpty() && StatFile(target).isDir;
        // The caption is cut at the last dot, so "a.b.lnk" shows as "a.b".
        files << ShortcutFile { path, name.left(name.lastIndexOf(QLatin1Char('.'))),
            toFolder ? target : path, shortcut ? link.Description() : QString() };
    }
    return files;
}

QList<UserTool> LoadUserTools(const QString& toolsFolder)
{
    constexpr int kMostTools = 9;
    QList<UserTool> tools;
    for (const ShortcutFile& file : ReadShortcutFolder(toolsFolder, kMostTools))
        tools << UserTool { file.caption, file.tag };
    return tools;
}

QString DiskUtilityProgram()
{
    // The order is the preference: the first program found is taken.
    for (const char* name : { "gnome-disks", "partitionmanager" }) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

void mnuToolsCopyDisk_Click(QWidget* owner)
{
    StartDiskUtility(owner, QStringLiteral("Copy Disk"));
}

void mnuToolsFormatFloppy_Click(QWidget* owner)
{
    StartDiskUtility(owner, QStringLiteral("Format"));
}
