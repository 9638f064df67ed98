#pragma once
// A folder as the shell controls see it: a file-system path, or one of the two
// special folders (the desktop, CSIDL 0, and My Computer, CSIDL 17). A folder
// owned by a list or tree navigates its owner when it is set.

#include <QObject>
#include <QString>

class PTxShFolderHost;

class PTxShFolder : public QObject {
    Q_OBJECT
public:
    static constexpr int kCsidlNone = -1;
    static constexpr int kCsidlDesktop = 0;
    static constexpr int kCsidlDrives = 17; // My Computer

    explicit PTxShFolder(QObject* parent = nullptr);
    PTxShFolder(PTxShFolderHost* host, QObject* parent);

    // Native path; empty for folders without one (My Computer).
    QString PathName() const { return m_path; }
    // Navigates the owner. False (and LastError) when the folder cannot be shown;
    // the old folder stays. "" is My Computer, "Desktop" the desktop.
    bool setPathName(const QString& path);

    // kCsidlNone for an ordinary folder.
    int CSIDL() const { return m_csidl; }
    bool setCSIDL(int csidl);

    // Identifier of the folder: empty for the desktop, "::{drives}" for My Computer,
    // else the path.
    QString Pidl() const;
    // "Desktop", "My Computer", a volume's name, or the folder's own name.
    QString DisplayName() const;
    bool IsDesktop() const { return m_csidl == kCsidlDesktop; }
    bool IsMyComputer() const { return m_csidl == kCsidlDrives; }
    bool IsSameFolder(const PTxShFolder& other) const;

    // Runs a shell verb on this folder itself ("cut", "copy", "paste", "Delete",
    // "Properties", "FIND"; ShellVerbs::VerbNamed). False when it is not done:
    // LastError then tells why, and is empty when the user cancelled it.
    bool DoCommand(const QString& verb, QWidget* parentWidget = nullptr);

    QString LastError() const { return m_lastError; }

    // Used by the owners: set the value without navigating.
    void assign(int csidl, const QString& path);

    // The XDG desktop folder, or home when there is none.
    static QString DesktopPath();
    // Resolves a text to a folder. False with an error text when it cannot be shown.
    static bool Resolve(const QString& text, int* csidl, QString* path, QString* error);

private:
    PTxShFolderHost* m_host = nullptr;
    int m_csidl = kCsidlDrives;
    QString m_path;
    QString m_lastError;
};

// What a list or tree does when its folder object is set.
class PTxShFolderHost {
public:
    virtual ~PTxShFolderHost() = default;
    virtual bool navigateFolder(int csidl, const QString& path, QString* error) = 0;
};
