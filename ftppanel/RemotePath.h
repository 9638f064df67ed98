#pragma once
// A folder on the server as the remote view keys it: "/" for the root, else
// "/" and the names from the root down, with no trailing "/". Names hold any
// character but "/", in the form server text takes in the program
// (platform/files/ServerText.h): a path goes back to the server in the bytes
// it came in.

#include <QHashFunctions>
#include <QString>
#include <QStringList>

class RemotePath {
public:
    // The root.
    RemotePath() = default;

    // A folder as the engine or a listing writes it: one trailing "/" goes
    // and a leading one is put in front when it is missing ("pub/" is
    // "/pub", "" and "/" the root).
    static RemotePath Normalised(QStringView path);

    bool isRoot() const { return m_tag.isEmpty(); }
    // The folder's entry of that name. A name that is empty below the root
    // names the root again.
    RemotePath child(const QString& name) const;
    // The folder above; the root's is the root.
    RemotePath parent() const;
    // The last name; empty for the root.
    QString name() const;
    // The names from the root down; none for the root.
    QStringList names() const;

    // A tree node's key: "/" for the root.
    QString key() const;
    // The remote list's tag while it shows the folder: the empty text for the
    // root, else the key. A name joined to it with "/" is the key of the
    // folder's entry of that name.
    const QString& tag() const { return m_tag; }

    // The path moved from below `from` to below `to`, as a rename of `from`
    // moves it; any other path stays as it is.
    RemotePath rebased(const RemotePath& from, const RemotePath& to) const;

    friend bool operator==(const RemotePath& a, const RemotePath& b) { return a.m_tag == b.m_tag; }
    friend bool operator!=(const RemotePath& a, const RemotePath& b) { return a.m_tag != b.m_tag; }
    friend size_t qHash(const RemotePath& path, size_t seed = 0) { return qHash(path.m_tag, seed); }

private:
    explicit RemotePath(QString tag)
        : m_tag(std::move(tag))
    {
    }

    QString m_tag; // empty for the root
};
