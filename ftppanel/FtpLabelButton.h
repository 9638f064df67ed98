#pragma once
// A label that acts as a button: its text takes the hover colour while the
// pointer is over it and the button-text colour otherwise, and a click counts
// only when the button is pressed and released on the label itself.

#include <QColor>
#include <QLabel>

class FtpLabelButton : public QLabel {
    Q_OBJECT
public:
    explicit FtpLabelButton(const QString& text, QWidget* parent = nullptr);

    // The text colour while hovered.
    void setHoverColour(const QColor& colour) { m_hover = colour; }
    bool hovered() const { return m_hovered; }
    // Back to the button-text colour.
    void restoreColour();

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setTextColour(const QColor& colour);
    QColor m_hover;
    bool m_hovered = false;
    bool m_pressed = false;
};
