#pragma once
// One of the main window's two tab strips: tabs in display order, each with a
// key ("3t"), a caption and an image number of the 16-pixel image list.
// Positions count from 1, as the callers do; 0 means "none".

#include <QString>
#include <QTabBar>

class ImageList;
class QMimeData;

class TabStrip : public QTabBar {
    Q_OBJECT
public:
    explicit TabStrip(QWidget* parent = nullptr);

    int Count() const { return count(); }
    // Adds a tab at the end; returns its position.
    int Add(const QString& key, const QString& caption, int image = 0);
    void Remove(int position);
    // Moves a tab to another position; the selected tab stays selected.
    void Move(int from, int to);
    void Clear();

    // 0 when the strip has no tab.
    int SelectedPosition() const { return currentIndex() + 1; }
    void Select(int position);
    QString SelectedKey() const { return Key(SelectedPosition()); }

    QString Key(int position) const;
    void SetKey(int position, const QString& key);
    QString Caption(int position) const;
    void SetCaption(int position, const QString& caption);
    int Image(int position) const;
    void SetImage(int position, int image);
    // Position of the tab with this key, 0 when none.
    int PositionOfKey(const QString& key) const;

    // The pictures of the tabs' image numbers.
    void SetImageList(const ImageList* list);
    // 0: tabs along the top edge, 1: along the bottom edge.
    void SetPlacement(int placement);
    int Placement() const { return m_placement; }

    // Zero-based index of the tab under the mouse cursor, -1 when none.
    int HitTest() const;

signals:
    // The selected tab changed by the user: a click, a key or the wheel.
    void Clicked();
    void GotFocus();
    void MouseDown(Qt::MouseButton button);
    // hit: zero-based index of the tab under the pointer, -1 when none.
    void MouseUp(Qt::MouseButton button, int hit);
    // state: 0 enter, 1 leave, 2 over; hit as for MouseUp.
    void OLEDragOver(int state, const QMimeData* data, int hit);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refreshIcon(int position);

    const ImageList* m_images = nullptr;
    int m_placement = 0;
};
