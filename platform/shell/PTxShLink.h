#pragma once
// Shortcut files: freedesktop .desktop entries (Type=Application: Exec, Path,
// Comment; Type=Link: URL) and symbolic links.

#include <QString>
#include <QStringList>

class PTxShLink {
public:
    // Loads a file; false when it cannot be read. Whether it is a shortcut is IsShortcut.
    bool Open(const QString& path);
    bool IsShortcut() const { return m_isShortcut; }
    // The program (Type=Application), the local path or URL (Type=Link), or the
    // symlink's target.
    QString Target() const { return m_target; }
    void setTarget(const QString& target) { m_target = target; }
    QString Description() const { return m_description; }
    void setDescription(const QString& text) { m_description = text; }
    // The arguments as one text (quoted as in Exec, with "%%" read as "%").
    QString Arguments() const { return m_arguments; }
    void setArguments(const QString& text) { m_arguments = text; }
    // The arguments split into a list the way a program receives them.
    QStringList ArgumentList() const;
    // Sets the arguments from a list, each quoted so it stays one argument
    // whatever it holds (paths put in for placeholders go in this way).
    void setArgumentList(const QStringList& args);
    QString WorkingDirectory() const { return m_workingDir; }
    void setWorkingDirectory(const QString& dir) { m_workingDir = dir; }
    QString Name() const { return m_name; }
    // The entry's Icon: a theme icon name or an image file's path.
    QString IconName() const { return m_icon; }
    bool IsSymLink() const { return m_isSymLink; }
    // A Type=Link entry: the target is a URL or a path to open, not a program.
    bool IsLink() const { return m_isLink; }
    // Terminal=true: the program runs in the desktop's terminal.
    bool Terminal() const { return m_terminal; }
    // Writes the shortcut as a .desktop entry (a plain symlink stays a symlink
    // when nothing but the target is set). False on failure.
    bool Save(const QString& path);
    // Forgets what was loaded.
    void Release();

    // What the desktop entry format's field codes of Exec stand for.
    struct FieldValues {
        QStringList files; // %F all, %f the first; %U and %u the same as file URLs
        bool keepToolCodes = false; // %F %L %R %P %p stay for the tools' placeholders
        QString icon; // %i: "--icon" and this, nothing when empty
        QString name; // %c
        QString location; // %k: the entry's own file
    };
    // Expands the field codes of Exec's words (after the program): "%%" is a
    // "%", a word that was only a code for nothing goes, the old codes
    // (%d %D %n %N %v %m) go. Other "%x" stay as typed.
    static QStringList ExpandFieldCodes(const QStringList& words, const FieldValues& values);

private:
    // Reads a desktop entry; false when the file cannot be read.
    bool readEntry(const QString& path);
    static QString ArgumentsText(const QStringList& args);

    QString m_path;
    QString m_target;
    QString m_description;
    QString m_arguments;
    QString m_workingDir;
    QString m_name;
    QString m_icon;
    bool m_isShortcut = false;
    bool m_isSymLink = false;
    bool m_isLink = false; // Type=Link
    bool m_terminal = false;
};
