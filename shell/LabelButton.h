#pragma once
// A label that acts as a button: the pointer over it highlights it, leaving
// it brings its normal look back, and a left click on it (pressed and
// released over it) is its click. Also carries drops of local files for the
// labels and boxes that take them.

#include <QObject>
#include <QStringList>
#include <functional>

class QWidget;
class QMimeData;

class LabelButton : public QObject {
    Q_OBJECT
public:
    // Watches the label; owned by it.
    explicit LabelButton(QWidget* label);

    std::function<void()> onHover; // the pointer came over the label
    std::function<void()> onLeave; // the pointer left it
    std::function<void()> onClick;
    // Any button released over the label (after onClick for the left one).
    std::function<void(Qt::MouseButton)> onMouseUp;
    std::function<void()> onDoubleClick;
    // Local files dropped on the label (only drops that carry a file list).
    std::function<void(const QStringList&)> onFilesDropped;

    // Installs the drop handling on the widget (the label itself by default).
    void acceptFileDrops(QWidget* target = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_label;
    QWidget* m_dropTarget = nullptr;
    bool m_hot = false;
    bool m_pressed = false;
};
