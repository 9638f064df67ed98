/*
 * Turns Qt mouse events on the frame into signals whose positions are in twips. Press, release and
 * move share one conversion helper and differ in which button value they report. Handled events
 * are accepted here, so they do not travel on to the parent widget.
 */
#include "platform/shell/PTxGroup.h"

#include "platform/shell/ShellFormat.h"
#include "platform/shell/Twips.h"

#include <QMouseEvent>
#include <QPainter>

PTxGroup::PTxGroup(QWidget* parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
}

void PTxGroup::setCaption(const QString& c)
{
    m_caption = c;
    update();
}

namespace {

// Each axis uses its own dpi, with 96 standing in when the widget reports none; there 10 pixels
// make 150 twips.
void twips(QWidget* w, QMouseEvent* e, float* x, float* y)
{
    const double dpiX = w->logicalDpiX() > 0 ? w->logicalDpiX() : 96.0;
    const double dpiY = w->logicalDpiY() > 0 ? w->logicalDpiY() : 96.0;
    *x = float(PixelsToTwipsExact(e->position().x(), dpiX));
    *y = float(PixelsToTwipsExact(e->position().y(), dpiY));
}

} // namespace

// QWidget's own handler would call mousePressEvent, so the second press raises DblClick without
// another MouseDown.
void PTxGroup::mouseDoubleClickEvent(QMouseEvent* e)
{
    emit DblClick();
    e->accept();
}

void PTxGroup::mouseMoveEvent(QMouseEvent* e)
{
    float x, y;
    twips(this, e, &x, &y);
    emit MouseMove(
        ShellFormat::MouseButton(e->buttons()), ShellFormat::ShiftState(e->modifiers()), x, y);
    e->accept();
}

void PTxGroup::mousePressEvent(QMouseEvent* e)
{
    float x, y;
    twips(this, e, &x, &y);
    emit MouseDown(
        ShellFormat::MouseButton(e->button()), ShellFormat::ShiftState(e->modifiers()), x, y);
    e->accept();
}

void PTxGroup::mouseReleaseEvent(QMouseEvent* e)
{
    float x, y;
    twips(this, e, &x, &y);
    // On release buttons() no longer holds the released button, so button() is what names it.
    emit MouseUp(
        ShellFormat::MouseButton(e->button()), ShellFormat::ShiftState(e->modifiers()), x, y);
    e->accept();
}

void PTxGroup::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    if (m_caption.isEmpty())
        return;
    QPainter p(this);
    p.drawText(rect().adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop, m_caption);
}
