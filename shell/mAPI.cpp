#include "shell/mAPI.h"

#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTabBar>
#include <QUrl>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/DetachedProcess.h"
#include "platform/files/NativeFile.h"
#include "platform/files/NativeName.h"
#include "platform/helpers/mAppPaths.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/VolumeSpace.h"

// ----------------------------------------------------------------- tab strip

int TabHitTest(const QTabBar* tabStrip)
{
    if (!tabStrip)
        return -1;
    // The cursor's position now, not that of the event being handled.
    return tabStrip->tabAt(tabStrip->mapFromGlobal(QCursor::pos()));
}

// ---------------------------------------------------------------- disk space

qint32 BytesToKB(qint64 bytes)
{
    return qint32(std::min<qint64>(RoundedKB(bytes), std::numeric_limits<qint32>::max()));
}

DiskSpaceKB DiskSpaceFromBytes(qint64 freeToCaller, qint64 total, qint64 totalFree)
{
    DiskSpaceKB space;
    space.FreeToCallerKB = BytesToKB(freeToCaller);
    space.TotalFreeKB = BytesToKB(totalFree);
    space.UsedKB = BytesToKB(total - totalFree);
    space.TotalKB = BytesToKB(total);
    return space;
}

DiskSpaceKB GetDiskSpaceKB(const QString& path)
{
    const VolumeBytes volume = ReadVolumeBytes(path);
    if (!volume.valid)
        return {};
    return DiskSpaceFromBytes(volume.available, volume.total, volume.free);
}

// ------------------------------------------------------------ opening things

QString ShellOpenErrorText(int answer, const QString& file)
{
    if (answer > 32)
        return {};
    switch (answer) {
    case 2:
        return file + QStringLiteral(" Not Found");
    case 3:
        return file + QStringLiteral(" : Path not found");
    case 5:
        return QStringLiteral("Access denied");
    case 8:
        return QStringLiteral("Out of memory");
    case 11:
        return QStringLiteral("Invalid EXE file or error in EXE image");
    case 26:
        return QStringLiteral("A sharing violation occurred");
    case 27:
        return QStringLiteral("Incomplete or invalid file association");
    case 28:
        return QStringLiteral("DDE Time out");
    case 29:
        return QStringLiteral("DDE transaction failed");
    case 30:
        return QStringLiteral("DDE busy");
    case 31:
        return QStringLiteral("No association for file extension");
    case 32:
        return QStringLiteral("DLL not found");
    default:
        return QStringLiteral("Unknown error");
    }
}

QString EditorErrorText(int answer)
{
    switch (answer) {
    case 2:
        return QStringLiteral("Editor not found");
    case 3:
        return QStringLiteral("Editor Path not found");
    case 5:
    case 8:
    case 11:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
        return ShellOpenErrorText(answer, QString());
    default:
        return answer > 32 ? QString() : QStringLiteral("Unknown error");
    }
}

namespace {

// The path up to and including its last "/", "" when it has none.
QString FolderPart(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

// A working folder the child can start in: the given one when it exists,
// else ours.
QString UsableFolder(const QString& folder)
{
    return !folder.isEmpty() && StatFile(folder).isDir ? folder : QString();
}

// Whether an executable file is a program: a binary or a script with "#!".
// Volumes without Unix modes mark every file executable; those files are
// documents.
bool LooksLikeProgram(const QString& path)
{
    QFile file;
    if (!OpenFileForReading(file, path))
        return true; // execute-only: let the exec decide
    const QByteArray head = file.read(4);
    return head.startsWith("\x7f"
                           "ELF")
        || head.startsWith("#!");
}

bool Allowed(const QString& path, int mode)
{
    return ::access(EncodeFileName(path).constData(), mode) == 0;
}

QString Absolute(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path;
}

int NotFoundAnswer(const QString& path)
{
    const QString folder = FolderPart(path);
    return folder.isEmpty() || StatFile(folder).isDir ? kShellFileNotFound : kShellPathNotFound;
}

int StartProgram(const QString& program, const QStringList& arguments, const QString& folder)
{
    // Arguments and folder keep the bytes of the names they carry.
    const int error = StartDetachedProcess(program, arguments, UsableFolder(folder));
    return error == 0 ? kShellOk : error == EACCES ? kShellAccessDenied : kShellBadFormat;
}

int OpenUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url) ? kShellOk : kShellNoAssociation;
}

int OpenLocal(const QString& file, const QStringList& arguments)
{
    // A bare name is a program on PATH, never a file in our working folder.
    const QString path = FindProgram(file);
    if (path.isEmpty())
        return kShellFileNotFound;
    const FileStatus status = StatFile(path);
    if (!status.exists)
        return NotFoundAnswer(path);
    if (status.isFile && Allowed(path, X_OK) && LooksLikeProgram(path))
        return StartProgram(Absolute(path), arguments, FolderPart(file));
    if (!Allowed(path, R_OK))
        return kShellAccessDenied;
    // Documents and folders go to the desktop's default application; there is
    // no second verb to fall back on.
    return OpenUrl(QUrl::fromEncoded(FileUrlOf(Absolute(path))));
}

} // namespace

bool IsAddress(const QString& text)
{
    if (text.startsWith(QLatin1Char('/')) || !text.contains(QLatin1Char(':')))
        return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() >= 2;
}

QString ShellOpenFile(const QString& file, const QString& parameters)
{
    int answer = kShellFileNotFound;
    if (!file.isEmpty()) {
        const bool isUrl = IsAddress(file);
        if (isUrl && file.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            // By the path's own bytes, percent-encoded in the address.
            const QString path = PathOfFileUrl(file.toUtf8());
            answer = path.isEmpty() ? kShellFileNotFound
                                    : OpenLocal(path, QProcess::splitCommand(parameters));
        } else if (isUrl) {
            answer = OpenUrl(QUrl(file, QUrl::StrictMode));
        } else {
            answer = OpenLocal(file, QProcess::splitCommand(parameters));
        }
    }
    return ShellOpenErrorText(answer, DisplayFileName(file));
}

QString ExploreFolder(const QString& text, const QString& fallback)
{
    QString folder = text.trimmed().isEmpty() ? fallback : text;
    if (folder.isEmpty())
        folder = QDir::homePath();
    const FileStatus status = StatFile(folder);
    if (status.exists && !status.isDir)
        folder = FolderPart(folder);
    if (!folder.startsWith(QLatin1Char('/')) || !StatFile(folder).isDir)
        return ShellOpenErrorText(kShellPathNotFound, DisplayFileName(text));
    return ShellOpenErrorText(OpenUrl(QUrl::fromEncoded(FileUrlOf(folder))), QString());
}

QString ShellStartProgram(const QString& program, const QStringList& arguments)
{
    const int answer = program.isEmpty() ? kShellFileNotFound : OpenLocal(program, arguments);
    return ShellOpenErrorText(answer, DisplayFileName(program));
}

QString ShellOpenWithEditor(const QString& editor, const QString& file)
{
    int answer = kShellFileNotFound;
    if (!editor.isEmpty()) {
        const QString path = FindProgram(editor);
        const FileStatus status = StatFile(path);
        if (path.isEmpty())
            answer = kShellFileNotFound;
        else if (!status.exists)
            answer = NotFoundAnswer(path);
        else if (!status.isFile || !Allowed(path, X_OK))
            answer = kShellAccessDenied;
        else
            // The file is one argument, whatever blanks or quotes it holds.
            answer = StartProgram(Absolute(path),
                file.isEmpty() ? QStringList() : QStringList { file }, FolderPart(file));
    }
    return EditorErrorText(answer);
}

// --------------------------------------------------------------- deleting

namespace {

namespace fs = std::filesystem;

fs::path ToFsPath(const QString& path)
{
    return fs::path(EncodeFileName(path).toStdString());
}

// The path the removal acts on, resolved the way the kernel will walk it:
// every folder on the way (links and ".." included) is resolved, the last part
// is kept so that a symlink names itself; a last "." or ".." (or a trailing
// "/") leads to a folder and is resolved as well. Empty when nothing is there.
QString RemovalTarget(const QString& path)
{
    const QByteArray native = EncodeFileName(path);
    QByteArray trimmed = native;
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf('/');
    const QByteArray last = trimmed.mid(slash + 1);
    auto real = [](const QByteArray& p) {
        char* r = ::realpath(p.constData(), nullptr);
        const QByteArray out = r ? QByteArray(r) : QByteArray();
        ::free(r);
        return out;
    };
    if (slash < 0 || trimmed != native || last == "." || last == ".." || last.isEmpty())
        return DecodeFileName(real(native));
    const QByteArray parent = real(slash == 0 ? QByteArray("/") : trimmed.left(slash));
    if (parent.isEmpty())
        return QString();
    const QByteArray target = parent == "/" ? "/" + last : parent + '/' + last;
    struct stat st;
    return ::lstat(target.constData(), &st) == 0 ? DecodeFileName(target) : QString();
}

bool Holds(const QString& folder, const QString& path)
{
    return path == folder || folder == QStringLiteral("/")
        || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

QString DeleteRefusal(const QString& path, const QString& root)
{
    if (path.isEmpty())
        return QStringLiteral("empty path");
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("relative path");
    const QString clean = QDir::cleanPath(path);
    if (clean == QStringLiteral("/"))
        return QStringLiteral("file system root");
    if (root.isEmpty())
        return QStringLiteral("working folder unresolved");
    // Decided on the spelling and on what the removal will really reach.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString target = RemovalTarget(path);
    if (target == QStringLiteral("/"))
        return QStringLiteral("file system root");
    if (Holds(clean, root)
        || (!target.isEmpty()
            && (Holds(target, root) || (!canonicalRoot.isEmpty() && Holds(target, canonicalRoot)))))
        return QStringLiteral("holds the working folder");
    return {};
}

void ShellDeleteFile(const QString& paths)
{
    const QString root = AppDataPath();
    QStringList failures;
    for (const QString& path : paths.split(QChar(0), Qt::SkipEmptyParts)) {
        const QString refusal = DeleteRefusal(path, root);
        if (!refusal.isEmpty()) {
            qWarning(
                "ShellDeleteFile: not deleting %s (%s)", qPrintable(path), qPrintable(refusal));
            continue;
        }
        // What was checked is what goes.
        const QString resolved = RemovalTarget(path);
        if (resolved.isEmpty())
            continue; // nothing there to delete
        const fs::path target = ToFsPath(resolved);
        std::error_code ec;
        // remove_all removes symlinks themselves, never what they point to.
        fs::remove_all(target, ec);
        if (ec)
            failures << path + QStringLiteral(": ") + QString::fromLocal8Bit(ec.message());
    }
    if (!failures.isEmpty()) {
        Prompts::instance().messageBox(nullptr, QMessageBox::Warning,
            QStringLiteral("Error Deleting File or Folder"),
            QStringLiteral("Cannot delete ") + failures.join(QStringLiteral("\nCannot delete ")));
    }
}

// ------------------------------------------------------------------- fonts

qint32 PointsToPixelsAtDpi(float points, int dpi)
{
    if (dpi <= 0)
        return 0;
    const float product = points * float(dpi);
    if (!std::isfinite(product))
        return 0;
    // nearbyint rounds halves to the even neighbour.
    const double rounded = std::clamp<double>(std::nearbyint(double(product)),
        std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    return qint32(rounded) / 72;
}

qint32 PointsToPixels(float points)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    return PointsToPixelsAtDpi(points, qRound(screen->logicalDotsPerInchY()));
}
