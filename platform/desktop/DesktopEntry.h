#pragma once
// Desktop entries (freedesktop .desktop files): the one reader of them for
// the whole program, and the value escaping and Exec quoting that what we
// write shares with what we read. The files come from anyone who may write
// the desktop's folders, so they are read as outside bytes.

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

struct DesktopEntry {
    // The [Desktop Entry] group's keys, values with the string escapes
    // (\s \n \t \r \\) undone; other groups are left out. A value is read as
    // it stands after the "=": only the blanks (spaces and tabs) around the
    // "=" are not part of it, so its own blanks at either end stay.
    QHash<QString, QString> values;
    bool hasEntryGroup = false;

    QString value(const QString& key) const { return values.value(key); }
    // A value that is one word (a type, a switch, an address), without the
    // blanks some writers leave at its end.
    QString word(const QString& key) const;
    bool isTrue(const QString& key) const { return word(key) == QLatin1String("true"); }
};

// Reads the entry at path (a regular file of at most 256 KiB, never waiting
// on a pipe; a link is followed). Nothing when it cannot be read, the reason
// in error. Texts keep the bytes of the names they carry (see NativeName.h).
std::optional<DesktopEntry> ReadDesktopEntry(const QString& path, QString* error = nullptr);
// The same for an entry's bytes.
DesktopEntry ParseDesktopEntry(const QByteArray& bytes);

// A value escaped so that it reads back as it is, on one line: a blank that
// begins or ends it is written as "\s", so that no reader (nor an editor that
// drops blanks at the ends of lines) takes it away.
QString EscapeEntryValue(const QString& value);

// Exec quoting: an argument with a blank (Unicode ones, CR, VT and FF among
// them, since SplitExec splits on every one of them) or a reserved character
// is quoted, so that it comes back as one argument.
QString QuoteExecArgument(const QString& arg);
// Exec's words after the value was unescaped; ok is false for an open quote.
QStringList SplitExec(const QString& exec, bool* ok = nullptr);
// The Exec value for a program and its arguments, these already in Exec
// quoting: the program quoted when it needs it, every "%" doubled.
QString ExecValue(const QString& program, const QString& quotedArguments = {});

// Exec names its program by a full path or by a bare name looked up on PATH;
// a path relative to the working folder would run whatever lies there. Empty
// when program may be started, else why it is not.
QString ExecProgramRefusal(const QString& program);

// The desktop's terminal: $TERMINAL, else x-terminal-emulator on PATH; empty
// when there is none.
QString TerminalProgram();
// Puts a program and its arguments into terminal with "-e".
void RunInTerminal(const QString& terminal, QString* program, QStringList* arguments);
// What is said when an entry that runs in a terminal finds none.
QString NoTerminalText(const QString& name);
