#pragma once
// One item of a PTxShList: a small handle that stays valid while the item is
// listed (it turns null once the item is gone, for instance after the list
// re-read its folder).

#include <QDateTime>
#include <QPointer>
#include <QString>

class PTxShList;

class PTxShListItem {
public:
    PTxShListItem() = default;
    PTxShListItem(PTxShList* list, quint64 id)
        : m_list(list)
        , m_id(id)
    {
    }

    bool isNull() const;
    explicit operator bool() const { return !isNull(); }
    bool operator==(const PTxShListItem& o) const;

    // Position in the list as shown (sorted, filtered), from 0; -1 when null.
    int Position() const;
    // Full path; empty for virtual items (My Computer on the desktop).
    QString PathName() const;
    // Name as shown.
    QString DisplayName() const;
    // Name without its folder.
    QString Name() const { return DisplayName(); }
    bool IsFolder() const;
    qint64 Size() const; // bytes; -1 for folders
    QDateTime Modified() const;
    QString TypeName() const; // "File Folder", or the type's description

    bool Selected() const;
    void setSelected(bool on) const;
    bool Checked() const;
    void setChecked(bool on) const;

    // Starts the in-place rename of the item.
    void EditText() const;
    // Runs a shell verb on this item alone.
    bool DoCommand(const QString& verb) const;
    // What a double click does: opens a folder in the list, a file with its program.
    void DefaultAction() const;

    PTxShList* list() const;
    quint64 id() const { return m_id; }

private:
    QPointer<PTxShList> m_list;
    quint64 m_id = 0;
};
