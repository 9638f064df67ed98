#pragma once
// Small widgets of Tarnoly's window: a label that is clicked like a button, a
// frame with its caption on the border line, and a button and a check box
// whose captions wrap onto a second line within their fixed size.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

class QFont;

class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};

// The caption sits on the top border, so the places of the controls inside
// stay as laid out.
class CaptionFrame : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class WrapButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class WrapCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Shrinks a widget's font (down to 6 points) until the sample fits the width.
void FitFontToWidth(QWidget* widget, const QString& sample, int width);
