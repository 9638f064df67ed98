/*
 * Makes a text label act as a push button: the text changes colour under the pointer, and clicked
 * is emitted when the left button goes down and comes up inside the label.
 */
#include "ftppanel/LabelButton.h"

#include <QMouseEvent>

LabelButton::LabelButton(const QString& text, QWidget* parent)
    : QLabel(text, parent)
    , m_hover(palette().color(QPalette::HighlightedText))
{
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    restoreColour();
}

void LabelButton::restoreColour()
{
    m_hovered = false;
    setTextColour(palette().color(QPalette::ButtonText));
}

// Changes WindowText, the colour a label draws with. ButtonText stays untouched, so restoreColour
// can still read the normal colour from the same palette.
void LabelButton::setTextColour(const QColor& colour)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colour);
    setPalette(pal);
}

void LabelButton::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    m_hovered = true;
    setTextColour(m_hover);
}

void LabelButton::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    restoreColour();
}

void LabelButton::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    // Accepting the press makes Qt send the release here too, even from outside the label.
    event->accept();
}

void LabelButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}
