/*
 * Holds the path box's rules as functions of their arguments: keeping the typed-path list,
 * completing from it, splitting a command line and naming drives. The list has its newest entry
 * first, and completion takes the first match, so recent paths win.
 */
#include "shell/PathBox.h"

#include <QtCore/qnamespace.h>

#include "platform/desktop/DesktopEntry.h"
#include "platform/shell/ShellDrives.h"

QStringList PathListAfterEnter(QStringList list, const QString& typed, bool succeeded)
{
    if (succeeded) {
        list.prepend(typed);
        while (list.size() > kPathListMost)
            list.removeLast();
    }
    // Starts from the end and stops above entry 0, which after a success is the text just added.
    // Entering "b" on a, b, c gives b, a, c; a failed "b" gives a, c.
    for (qsizetype i = list.size() - 1; i >= 1; --i) {
        if (list.at(i) == typed) {
            list.removeAt(i);
            break;
        }
    }
    return list;
}

PathCompletion CompletePath(const QStringList& list, const QString& typed)
{
    PathCompletion c;
    c.text = typed;
    if (typed.isEmpty())
        return c;
    for (const QString& entry : list) {
        if (entry.startsWith(typed)) {
            c.found = true;
            c.text = typed + entry.mid(typed.size());
            // The selection covers just the added rest: "/ho" completed to "/home" starts at 3
            // with length 2. An entry equal to the typed text is found with length 0.
            c.selectionStart = int(typed.size());
            c.selectionLength = int(entry.size() - typed.size());
            return c;
        }
    }
    return c;
}

bool IsCompletionKey(int key)
{
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return true;
    return key == Qt::Key_Slash || key == Qt::Key_Semicolon || key == Qt::Key_Colon
        || key == Qt::Key_Backslash;
}

CommandLine SplitCommandLine(const QString& line)
{
    CommandLine c;
    bool closed = false;
    QStringList words = SplitExec(line, &closed);
    // An empty program name, as from a pair of quotes with nothing inside, fails like an unclosed
    // quote, and program and arguments stay empty.
    if (!closed || words.isEmpty() || words.first().isEmpty())
        return c;
    c.ok = true;
    c.program = words.takeFirst();
    c.arguments = words;
    return c;
}

QString DriveButtonTip(int driveType, bool ready, const QString& volumeName,
    const QString& shareName, const QString& path)
{
    if (driveType != kDriveFixed && driveType != kDriveCdRom && driveType != kDriveRamDisk)
        return path;
    if (!ready)
        return path;
    // A volume without a label still gets a tip: its path.
    const QString names = (volumeName + shareName + QLatin1Char(' ')).trimmed();
    return names.isEmpty() ? path : names;
}

QString DriveLetterOf(const QString& path)
{
    QString p = path;
    // "/media/usb/" becomes "/media/usb" and gives "U"; the size check keeps a lone "/" whole.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const QString name = p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
    return name.isEmpty() ? p.left(1) : name.left(1).toUpper();
}
