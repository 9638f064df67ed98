/*
 * Opens a colour dialog and shows each colour tried on the element it is meant for.
 * ShowColorDialog hands the prompt a callback that turns the colour into a number and passes it to
 * PreviewColour, which picks the action by selector: widget colours go through the setters here,
 * pie colours into the shared gPieColours array. Nothing here restores the former colours.
 */
#include "commands/mWinDiagColor.h"

#include <QApplication>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>

#include "panel/PieAppearance.h"
#include "panel/fPanel.h"
#include "panel/viewers/TextLinesEdit.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/PTxShCombo.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShTree.h"
#include "platform/shell/SystemColours.h"

qint64 QColorToOleColor(const QColor& colour)
{
    // Red takes the lowest byte: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023, or
    // 0x0080FF. Alpha is dropped.
    return qint64(colour.red()) | (qint64(colour.green()) << 8) | (qint64(colour.blue()) << 16);
}

void SetTargetForeColour(QObject* target, const QColor& colour)
{
    // The shell widgets are tried first because they have their own setters; the palette branch
    // for plain widgets must stay last. A null target matches no branch.
    if (auto* tree = qobject_cast<PTxShTree*>(target)) {
        tree->setForeColor(colour);
    } else if (auto* list = qobject_cast<PTxShList*>(target)) {
        list->setForeColor(colour);
    } else if (auto* combo = qobject_cast<PTxShCombo*>(target)) {
        combo->setForeColor(colour);
    } else if (auto* w = qobject_cast<QWidget*>(target)) {
        QPalette p = w->palette();
        // Text boxes draw with Text and labels with WindowText, so both roles are set.
        p.setColor(QPalette::Text, colour);
        p.setColor(QPalette::WindowText, colour);
        w->setPalette(p);
    }
}

void SetTargetBackColour(QObject* target, const QColor& colour)
{
    if (auto* tree = qobject_cast<PTxShTree*>(target)) {
        tree->setBackColor(colour);
    } else if (auto* list = qobject_cast<PTxShList*>(target)) {
        list->setBackColor(colour);
    } else if (auto* combo = qobject_cast<PTxShCombo*>(target)) {
        combo->setBackColor(colour);
    } else if (auto* w = qobject_cast<QWidget*>(target)) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, colour);
        p.setColor(QPalette::Window, colour);
        w->setPalette(p);
        // A plain child widget does not paint its Window colour unless it is told to fill its
        // background.
        w->setAutoFillBackground(true);
    }
}

void ColourWholeText(TextLinesEdit* viewer, const QColor& colour)
{
    // The plain box has one colour for all of its text.
    if (!viewer)
        return;
    QPalette p = viewer->palette();
    p.setColor(QPalette::Text, colour);
    viewer->setPalette(p);
}

void ColourWholeText(QTextEdit* viewer, const QColor& colour)
{
    if (!viewer)
        return;
    // Through character formats: resetting the text would lose an edit's undo
    // and the rich text's own look.
    const bool modified = viewer->document()->isModified();
    QTextCharFormat format;
    format.setForeground(colour);
    QTextCursor all(viewer->document());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
    // The merge above reaches only characters that exist; this gives the colour to text typed next
    // as well, which matters in an empty box.
    viewer->mergeCurrentCharFormat(format);
    viewer->document()->setModified(modified);
}

void PreviewColour(QObject* target, quint8 selector, qint64 colour, fPanel* activePanel)
{
    const QColor c = OleColorToQColor(colour, QApplication::palette());
    if (selector == kPreviewFore) {
        SetTargetForeColour(target, c);
    } else if (selector == kPreviewBack) {
        SetTargetBackColour(target, c);
    } else if (selector == kPreviewViewerText) {
        if (auto* lines = qobject_cast<TextLinesEdit*>(target))
            ColourWholeText(lines, c);
        else
            ColourWholeText(qobject_cast<QTextEdit*>(target), c);
    } else if (selector >= kPreviewFirstPie && selector <= kPreviewLastPie) {
        // Selector 11 sets entry 1 and 21 sets entry 11; the colour is stored before the redraw so
        // that the pie is drawn with it.
        gPieColours[selector - 10] = colour;
        if (activePanel)
            activePanel->RedrawPie();
    }
}

qint32 ShowColorDialog(qint64 initialColour, QObject* target, quint8 selector, QWidget* owner,
    const ActivePanelFunction& activePanel)
{
    QList<QColor> greys;
    for (int i = 0; i < 16; ++i)
        greys << QColor(16 * i, 16 * i, 16 * i);
    // The target may go while the dialog is open (its panel closed).
    const QPointer<QObject> guarded(target);
    const auto preview = [guarded, selector, activePanel](const QColor& c) {
        // Pie colours belong to no widget, so their preview goes on without a target; the lower
        // selectors need one that still exists.
        if (!guarded && selector < kPreviewFirstPie)
            return;
        // The panel is asked for at each step, not once at the start, since another may have
        // become active while the dialog is open.
        PreviewColour(
            guarded, selector, QColorToOleColor(c), activePanel ? activePanel() : nullptr);
    };
    const QColor chosen = Prompts::instance().colourDialog(
        owner, OleColorToQColor(initialColour, QApplication::palette()), greys, preview);
    // -1 cannot be mistaken for a colour, as those run from 0 to 0xFFFFFF.
    return chosen.isValid() ? qint32(QColorToOleColor(chosen)) : -1;
}
