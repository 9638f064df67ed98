#pragma once
// The commands of the File, Edit, View, Viewer and Help menus and the panel
// menu that carry their own logic. They act on the active panel's shell list
// (and viewer) handed in by the main window; without one they do nothing.
// The one-line forwardings stay with the menu wiring.

#include <QColor>
#include <QString>
#include <functional>

class PTxShList;
class QTextEdit;
class QWidget;
class TextLinesEdit;

// New Folder: marks the panel (newObjectFlag, the panel's
// g_bNewFileSystemObject) so that it starts the in-place rename, and creates
// the folder. Nothing in a folder without a file-system path.
void mnuFileNewFolder_Click(PTxShList* list, bool* newObjectFlag);

// New File: an empty file named from the clipboard text (see NewFileName),
// numbered when the name is taken; an existing file is never opened or
// truncated. The path created, or "" when nothing was.
QString mnuFileNewFile_Click(PTxShList* list, const QString& clipboardText, bool* newObjectFlag);

// Open With: the chooser for the selected file; nothing for no selection, a
// folder or a volume root.
void mnuFileOpenWith_Click(PTxShList* list, QWidget* owner);

// The file filter rule: a text without "*" matches anywhere in a name, each
// ";"-separated part on its own; any other text is used as it is.
QString FileFilterPattern(const QString& text);
void mnuFileFilter_Click(PTxShList* list, const QString& filterText);

// Map Network Drive has no counterpart here.
void mnuFileMapNetworkDrive_Click(QWidget* owner);

// The main window's ways of starting things: "" on success, else the error
// text.
struct ShellStarters {
    std::function<QString(const QString& file, const QString& parameters)> openFile;
    std::function<QString(const QString& editor, const QString& file)> openWithEditor;
};

// Edit File: each selected file to the editor, 500 ms apart, a failure shown
// under "Problem with the Editor"; the editor alone when none was opened.
// Returns how many files were handed over.
int mnuEditEditFile_Click(
    PTxShList* list, const QString& editor, const ShellStarters& shell, QWidget* owner);

// Sort By item 0 to 7: name, size, type, date ascending, then descending.
void mnuPRMS_Click(PTxShList* list, int index);

// Select All (Text): gives the selection that stood before the viewer colour,
// selects the whole text and leaves the panel's modified flag as it was.
void mnuViewerSelectAll_Click(QTextEdit* viewer, bool viewerShown, const QColor& viewerForeColor);
// The same in the plain-text box, whose text has one colour.
void mnuViewerSelectAll_Click(TextLinesEdit* viewer, bool viewerShown);

// Read Help: the help file beside the program when it is there, else the
// text that says it is missing.
void mnuHelpHelp_Click(const QString& helpFile, const ShellStarters& shell, QWidget* owner);
