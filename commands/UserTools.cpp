#include "commands/UserTools.h"

#include "platform/prompts/Prompts.h"
#include "platform/shell/PTxShLink.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString kTitle = QStringLiteral("Corvane");

QString ResolveProgram(const QString& program)
{
    if (program.contains(QLatin1Char('/')))
        return program;
    return QStandardPaths::findExecutable(program);
}

void StartDiskUtility(QWidget* owner, const QString& command)
{
    const QString program = DiskUtilityProgram();
    if (!program.isEmpty() && QProcess::startDetached(program, {}))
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
    const QString program = ResolveProgram(link.Target());
    if (program.isEmpty() || !QFileInfo(program).isFile())
        return link.Target() + QStringLiteral(" Not Found");
    const QString folder = link.WorkingDirectory();
    const bool started = QProcess::startDetached(
        program, link.ArgumentList(), QFileInfo(folder).isDir() ? folder : QString());
    return started ? QString() : QStringLiteral("Cannot start %1").arg(program);
}

QString RunUserTool(const QString& tag, const ToolPlaceholders& values, const QString& tmpFolder,
    const GoToPathFunction& goToPath)
{
    PTxShLink link;
    if (tag.isEmpty() || QFileInfo(tag).isDir() || !link.Open(tag) || !link.IsShortcut()
        || link.IsSymLink())
        return StartShortcut(tag, goToPath);
    const QStringList arguments = link.ArgumentList();
    const QStringList filled = ExpandPlaceholders(arguments, values);
    if (filled == arguments)
        return StartShortcut(tag, goToPath);
    if (tmpFolder.isEmpty() || !QDir().mkpath(tmpFolder))
        return QStringLiteral("The folder %1 cannot be made").arg(tmpFolder);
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
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (most >= 0 && files.size() >= most)
            break;
        // A link to a folder counts; a folder does not.
        if (entry.isDir() && !entry.isSymLink())
            continue;
        const QString name = entry.fileName();
        if (!name.contains(QLatin1Char('.')))
            continue;
        PTxShLink link;
        const bool shortcut = link.Open(entry.absoluteFilePath()) && link.IsShortcut();
        if (!shortcut && entry.suffix() != QLatin1String("scf"))
            continue;
        const QString target = shortcut ? link.Target() : QString();
        const bool toFolder = !target.isEmpty() && QFileInfo(target).isDir();
        files << ShortcutFile { entry.absoluteFilePath(),
            name.left(name.lastIndexOf(QLatin1Char('.'))),
            toFolder ? target : entry.absoluteFilePath(),
            shortcut ? link.Description() : QString() };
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
