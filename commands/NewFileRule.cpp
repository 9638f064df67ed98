/*
 * Turns clipboard text into a name for a new file, finds a free path for it and creates the file.
 * NewFileName picks the name, NewFileCandidate numbers it until its exists test says no, and
 * CreateFileExclusive makes the file. Test and creation are separate steps, so another program can
 * take the path in between; the creation then fails and leaves what is there alone.
 */
#include "commands/NewFileRule.h"

#include "platform/files/NativeName.h"
#include "platform/helpers/mFunctionsEx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype kLongestSuggestion = 20;
constexpr int kLastTestedNumber = 100;

// Clipboard text may hold anything; a name with a line break or another
// control character is not one a user meant.
bool HasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

} // namespace

QString NewFileName(const QString& clipboardText)
{
    const qsizetype slash
        = std::max(clipboardText.lastIndexOf(QLatin1Char('/')), clipboardText.lastIndexOf('\\'));
    QString name = clipboardText.mid(slash + 1);
    // The name is used unchanged or not at all: one that MakeValidFileName would alter gives way
    // to the default and is not repaired.
    const bool usable = !name.isEmpty() && name.size() <= kLongestSuggestion
        && MakeValidFileName(name, false) == name && !HasControlCharacter(name)
        && name != QLatin1String(".") && name != QLatin1String("..");
    if (!usable)
        name = QStringLiteral("New File.txt");
    if (!name.contains(QLatin1Char('.')))
        name += QLatin1String(".txt");
    return name;
}

QString NewFileCandidate(
    const QString& folder, const QString& name, const std::function<bool(const QString&)>& exists)
{
    // The number goes before the last dot, so "a.tar.gz" becomes "a.tar (2).gz".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QString candidate = prefix + name;
    // Each round tests the path built in the round before: n = 101 tests (100) and builds (101),
    // where the loop ends.
    for (int n = 2; n <= kLastTestedNumber + 1 && exists(candidate); ++n)
        candidate = prefix + base + QStringLiteral(" (%1)").arg(n) + extension;
    return candidate;
}

bool PathIsTaken(const QString& path)
{
    struct stat st;
    return ::lstat(EncodeFileName(path).constData(), &st) == 0;
}

bool CreateFileExclusive(const QString& path)
{
    // O_EXCL makes the check and the creation one step; a link at the path, even a dangling one,
    // makes it fail too.
    const int fd = ::open(EncodeFileName(path).constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
