#pragma once
// Option items of the main window's menus: the rules of their clicks, which
// come after the toolkit has set a checked item's new mark, and their store
// under the item's name in the program's settings key. The item holds the
// option; every other part of the program asks the item.

#include <QList>
#include <QString>

class QAction;
class PTxShList;

// The check mark from the store (any non-zero number is true); default when missing.
bool ReadCheckOption(const QString& name, bool defaultValue);
// Stores the check mark as a number under the item's name.
void StoreCheckOption(const QAction* item);

// Choice group click: items[first..last] are the children, parent holds the
// chosen index in its Tag. When the index differs from the Tag the old child
// loses its mark, the Tag takes the index and the index is stored under the
// parent's name; the clicked child gets the mark. Returns whether anything
// was stored; an index outside the group changes nothing.
bool SelectChoice(QAction* parent, QAction* const* items, int first, int last, int index);
// The index in the parent's Tag, or fallback when the Tag holds none.
int ChoiceIndex(const QAction* parent, int fallback);

// Delay of the recent-folders update for the delay menu's item index
// (1 to 5); -1 for any other index.
int MruAddDelayForIndex(int index);

// Shrink 'Type' Column: remembers the wide width (in hundreds of twips, one
// byte) for as long as its window lives.
class TypeColumnShrinker {
public:
    // After a click on the item: gives the Type column of every list that
    // shows one 300 twips (on) or the remembered width (off).
    void click(QAction* item, const QList<PTxShList*>& lists);
    quint8 remembered() const { return m_w100; }

private:
    quint8 m_w100 = 0;
};

// Remember Folders: Set Panels is usable only while remembering is off,
// Remember if Ftp Tab only while it is on (its mark goes, unstored, when a
// click switches remembering off).
void RememberFoldersClick(
    const QAction* rememberFolders, QAction* setFolders, QAction* rememberFtp);
// The same rule at load.
void ApplyRememberFoldersRule(
    const QAction* rememberFolders, QAction* setFolders, QAction* rememberFtp);

// Startup with the system: the Run value "Corvane" names the program and its
// autostart entry is in place.
bool StartupWithSystemOn(const QString& programPath);
// Click: writes the Run value (which writes the autostart entry) when on,
// else removes both.
void StartupWithSystemClick(bool on, const QString& programPath);

// The editor's menu caption: the file name without folder and extension.
QString EditorCaption(const QString& path);
// The desktop's default application for plain text, else xdg-open.
QString DefaultEditorPath();
