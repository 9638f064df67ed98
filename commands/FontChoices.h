#pragma once
// The three fonts of the Configure menu's Fonts submenu (file, tab, viewer):
// each a name, a whole size in points and a bold flag, chosen through the
// font dialog and stored under the settings key at once.

#include <QFont>
#include <QString>

class QTextEdit;
class QWidget;
class TextLinesEdit;

struct FontChoice {
    QString name;
    float size = 0;
    bool bold = false;
};

enum class FontKind { File, Tab, Viewer };

// "File", "Tab" or "Viewer": the part of the stored names
// ("g_ConfigureFontsFile_Name" ...).
QString FontKindName(FontKind kind);
// The stored triple, with the defaults of a fresh settings store.
FontChoice ReadFontChoice(FontKind kind);
// Name, bold, size; the tab font name, size, bold.
void WriteFontChoice(FontKind kind, const FontChoice& font);

// The font dialog started from the triple: the chosen size in whole points
// (10.5 gives 10), or 0 when cancelled; bold only at weight 700 exactly.
int ShowFontDialog(QWidget* owner, FontChoice* font);

// The screen font of a triple (a size of 0 or less leaves the default size).
QFont ScreenFontOf(const FontChoice& font);
// The font a control takes: the name and boldness always, the size only
// below sizeLimit points (0: always).
QFont FontForControl(const QFont& current, const FontChoice& font, float sizeLimit);

// The viewer font on a text box: its own font and every character of the
// text take name, size and boldness; the colours and the modified flag stay.
void ApplyViewerFont(QTextEdit* viewer, const FontChoice& font);
// The plain-text box: its font, which all of its text takes.
void ApplyViewerFont(TextLinesEdit* viewer, const FontChoice& font);
