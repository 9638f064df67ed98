#pragma once
// A frame that holds other controls and raises its mouse events (positions in
// twips relative to the frame), as a splitter bar needs them.

#include <QFrame>

class PTxGroup : public QFrame {
    Q_OBJECT
public:
    explicit PTxGroup(QWidget* parent = nullptr);
    QString Caption() const { return m_caption; }
    void setCaption(const QString& c);

signals:
    void DblClick(); // 10
    void MouseMove(int button, int shift, float x, float y); // 12: button = buttons held
    void MouseUp(int button, int shift, float x, float y); // 13
    void MouseDown(int button, int shift, float x, float y);

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_caption;
};
