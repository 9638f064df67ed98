#pragma once
// The colour dialog with a live preview: while the user moves through the
// dialog, the colour under consideration is shown on the element it is meant
// for (a tree, list, text viewer or one of the pie chart's colours).

#include <QColor>
#include <QObject>
#include <functional>

class fPanel;
class QWidget;
class TextLinesEdit;

// What each previewed colour does, by selector:
// 1 the target's text colour, 2 its background, 5 the colour of all of a
// text viewer's text (its modified flag stays as it was), 11 to 21 pie
// colour (selector - 10) and a redraw of a shown pie; anything else nothing.
inline constexpr quint8 kPreviewFore = 1;
inline constexpr quint8 kPreviewBack = 2;
inline constexpr quint8 kPreviewViewerText = 5;
inline constexpr quint8 kPreviewFirstPie = 11;
inline constexpr quint8 kPreviewLastPie = 21;

using ActivePanelFunction = std::function<fPanel*()>;

// Opens the dialog at `initialColour` (0x00BBGGRR) with the sixteen greys
// 0x000000, 0x101010 .. 0xF0F0F0 as custom colours. The confirmed colour, or
// -1 when cancelled; a cancel leaves undoing the preview to the caller.
qint32 ShowColorDialog(qint64 initialColour, QObject* target, quint8 selector, QWidget* owner,
    const ActivePanelFunction& activePanel);

// One step of the preview: `colour` applied to `target` as the selector says.
void PreviewColour(QObject* target, quint8 selector, qint64 colour, fPanel* activePanel);

// Text and background colours set on the widgets the dialogs colour: the
// shell tree, list and combo, a text box, or any other widget's palette.
void SetTargetForeColour(QObject* target, const QColor& colour);
void SetTargetBackColour(QObject* target, const QColor& colour);
// Every character of a text box in this colour; the modified flag stays.
void ColourWholeText(class QTextEdit* viewer, const QColor& colour);
void ColourWholeText(TextLinesEdit* viewer, const QColor& colour);

// 0x00BBGGRR from a colour.
qint64 QColorToOleColor(const QColor& colour);
