/*
 * Makes a label act as a button by recolouring its text as the pointer enters and leaves, and by
 * pairing a left press with a left release before clicked is emitted.
 */
#include "ftppanel/FtpLabelButton.h"

#include <QMouseEvent>

FtpLabelButton::FtpLabelButton(const QString& text, QWidget* parent)
    : QLabel(text, parent)
    , m_hover(palette().color(QPalette::HighlightedText))
{
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    restoreColour();
}

void FtpLabelButton::restoreColour()
{
    m_hovered = false;
    setTextColour(palette().color(QPalette::ButtonText));
}

void FtpLabelButton::setTextColour(const QColor& colour)
{
    QPalette pal = palette();
    // QLabel draws its text in the WindowText role, so the button-text colour is copied there.
    pal.setColor(QPalette::WindowText, colour);
    setPalette(pal);
}

void FtpLabelButton::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    m_hovered = true;
    setTextColour(m_hover);
}

void FtpLabelButton::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    restoreColour();
}

void FtpLabelButton::mousePressEvent(QMouseEvent* event)
{
    // Pressing another button meanwhile cancels the click. Accepting the press keeps the release
    // coming to this label.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void FtpLabelButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}
