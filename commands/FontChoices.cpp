/*
 * Reads, stores and applies a font choice of name, size and boldness. A choice comes from the
 * settings or from the font dialog, and is turned into a QFont either from scratch or on top of a
 * control's present font. The dialog function changes only the caller's record; storing it and
 * applying it to a viewer are separate calls. The rich-text viewer needs its characters
 * reformatted as well as its font set, while the plain one needs only the font.
 */
#include "commands/FontChoices.h"

#include "panel/viewers/TextLinesEdit.h"

#include <QTextCursor>
#include <QTextEdit>
#include <cmath>

#include "panel/PanelOptionDefaults.h"
#include "platform/prompts/Prompts.h"
#include "platform/registry/SettingsStore.h"

namespace {

QString valueName(FontKind kind, const char* field)
{
    return QStringLiteral("g_ConfigureFonts%1_%2").arg(FontKindName(kind), QLatin1String(field));
}

} // namespace

QString FontKindName(FontKind kind)
{
    switch (kind) {
    case FontKind::File:
        return QStringLiteral("File");
    case FontKind::Tab:
        return QStringLiteral("Tab");
    case FontKind::Viewer:
        break;
    }
    return QStringLiteral("Viewer");
}

FontChoice ReadFontChoice(FontKind kind)
{
    // The file and viewer fonts start where the panel's defaults say; the
    // tab font as the viewer's.
    const bool file = kind == FontKind::File;
    const PanelOption name = file ? PanelOption::FileFontName : PanelOption::ViewerFontName;
    const PanelOption size = file ? PanelOption::FileFontSize : PanelOption::ViewerFontSize;
    const PanelOption bold = file ? PanelOption::FileFontBold : PanelOption::ViewerFontBold;
    FontChoice f;
    f.name = ReadSettingText(valueName(kind, "Name"), QString::fromUtf8(PanelDefaultText(name)));
    f.size = float(ReadSettingNumber(valueName(kind, "Size"), PanelDefaultNumber(size)));
    // Any stored number other than 0 counts as bold.
    f.bold = ReadSettingNumber(valueName(kind, "Bold"), PanelDefaultNumber(bold)) != 0;
    return f;
}

void WriteFontChoice(FontKind kind, const FontChoice& font)
{
    // Rounds to the nearest whole number with halves away from zero: a size of 10.5 is stored as
    // 11.
    const qint64 size = std::llround(double(font.size));
    WriteSettingText(valueName(kind, "Name"), font.name);
    if (kind == FontKind::Tab) {
        WriteSettingNumber(valueName(kind, "Size"), size);
        WriteSettingNumber(valueName(kind, "Bold"), font.bold ? 1 : 0);
    } else {
        WriteSettingNumber(valueName(kind, "Bold"), font.bold ? 1 : 0);
        WriteSettingNumber(valueName(kind, "Size"), size);
    }
}

QFont ScreenFontOf(const FontChoice& font)
{
    QFont f(font.name);
    // Qt accepts only point sizes above 0.
    if (font.size > 0)
        f.setPointSizeF(font.size);
    f.setWeight(font.bold ? QFont::Bold : QFont::Normal);
    return f;
}

// Starts from the control's present font, so traits such as italics stay. With a limit of 12 a
// size of 11 is taken, but 12 keeps the size the control has.
QFont FontForControl(const QFont& current, const FontChoice& font, float sizeLimit)
{
    QFont f = current;
    f.setFamily(font.name);
    if (font.size > 0 && (sizeLimit <= 0 || font.size < sizeLimit))
        f.setPointSizeF(font.size);
    f.setWeight(font.bold ? QFont::Bold : QFont::Normal);
    return f;
}

// On a result of 0 the caller's font is untouched, so 0 can be taken as "nothing to store or
// apply".
int ShowFontDialog(QWidget* owner, FontChoice* font)
{
    QFont chosen = ScreenFontOf(*font);
    if (!Prompts::instance().fontDialog(owner, &chosen))
        return 0;
    // The dialog's size in tenths of a point, toward zero.
    double points = chosen.pointSizeF();
    // A font set in pixels reports a point size of -1. It is converted at 96 pixels to the inch:
    // 16 pixels give 12 points.
    if (points <= 0 && chosen.pixelSize() > 0)
        points = chosen.pixelSize() * 72.0 / 96.0;
    const int size = int(std::trunc(std::trunc(points * 10) / 10));
    // A size below one point is cut to 0 and ends like a cancelled dialog.
    if (size <= 0)
        return 0;
    font->name = chosen.family();
    font->size = float(size);
    font->bold = chosen.weight() == QFont::Bold;
    return size;
}

void ApplyViewerFont(TextLinesEdit* viewer, const FontChoice& font)
{
    if (viewer)
        viewer->setFont(FontForControl(viewer->font(), font, 0));
}

void ApplyViewerFont(QTextEdit* viewer, const FontChoice& font)
{
    if (!viewer)
        return;
    // Formatting the text counts as a change to the document, so the flag is saved here and put
    // back at the end.
    const bool modified = viewer->document()->isModified();
    viewer->setFont(FontForControl(viewer->font(), font, 0));
    QTextCharFormat format;
    // Only the properties set here are merged; what the text has besides, such as colours, is left
    // alone.
    format.setFontFamilies({ font.name });
    if (font.size > 0)
        format.setFontPointSize(font.size);
    format.setFontWeight(font.bold ? QFont::Bold : QFont::Normal);
    QTextCursor all(viewer->document());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
    // The merge above reaches existing characters only. This sets the format for text typed next,
    // which matters most in an empty document.
    viewer->mergeCurrentCharFormat(format);
    viewer->document()->setModified(modified);
}
