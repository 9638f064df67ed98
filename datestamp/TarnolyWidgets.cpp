/*
 * Draws the small controls by hand, detects clicks on a label and fits a font to a width. The two
 * wrapping controls let the style paint everything but the caption, then paint the caption
 * themselves with word wrap.
 */
#include "datestamp/TarnolyWidgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <qdrawutil.h>

void ClickLabel::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs the left button to go down on the label and come up inside it, so dragging off
    // before the release cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

void CaptionFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFontMetrics fm(font());
    const int lineY = fm.height() / 2;
    // The rectangle starts half a text height down, so its top line runs through the middle of the
    // caption, whose filled background then interrupts it.
    qDrawShadeRect(&p, rect().adjusted(0, lineY, 0, 0), palette(), true, 1);
    if (title().isEmpty())
        return;
    const QRect caption(6, 0, fm.horizontalAdvance(title()) + 4, fm.height());
    p.fillRect(caption, palette().window());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(caption, Qt::AlignCenter, title());
}

void WrapButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    p.drawControl(QStyle::CE_PushButton, option);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    p.drawItemText(area.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextWordWrap, palette(),
        isEnabled(), caption, QPalette::ButtonText);
}

void WrapCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // With its text emptied, the option makes the style draw the bare button; the saved caption is
    // drawn afterwards.
    option.text.clear();
    QStyleOptionButton indicator = option;
    indicator.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    indicator.rect.moveTop((height() - indicator.rect.height()) / 2);
    p.drawPrimitive(QStyle::PE_IndicatorCheckBox, indicator);
    const int textLeft = indicator.rect.right() + 4;
    const QRect area(textLeft, 0, width() - textLeft, height());
    p.drawItemText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, palette(),
        isEnabled(), caption, QPalette::WindowText);
}

void FitFontToWidth(QWidget* widget, const QString& sample, int width)
{
    QFont font = widget->font();
    // From 8 points this tries 7.5, 7, 6.5 and 6 at most, and stops there even if the sample is
    // still too wide.
    while (font.pointSizeF() > 6.0 && QFontMetrics(font).horizontalAdvance(sample) > width)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    widget->setFont(font);
}
