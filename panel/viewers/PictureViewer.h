#pragma once
// The picture viewer (imgViewer): a picture loaded from a file, fitted and
// centred in the viewer area, and moved by dragging it with any mouse button.
// Positions are twips inside the area, kept unrounded.

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "panel/viewers/PictureFit.h"
#include "panel/viewers/Viewer.h"

class PictureViewer : public QWidget, public Viewer {
    Q_OBJECT
public:
    // area: the viewer area the picture lies in (its parent).
    explicit PictureViewer(QWidget* area);

    QString viewerName() const override { return QStringLiteral("imgViewer"); }
    QWidget* widget() const override { return const_cast<PictureViewer*>(this); }
    // Loads the picture and shows it fitted (when autoSize) and centred; a
    // fitted picture is read at the size it is shown. False when the file is
    // no picture the loader knows; one it knows but cannot read (too large
    // for this machine, damaged) shows why instead.
    bool showFile(const QString& path) override;
    // Hides the image and lets its picture go.
    void clear() override;
    void selectAll() override { }

    void setAutoSize(bool on) { m_autoSize = on; }
    PicturePlacement placement() const { return m_place; }
    QSize pictureSize() const { return m_natural; }
    QSize decodedSize() const { return m_image.size(); }
    // Why the picture is not shown; "" while it is.
    QString message() const { return m_message; }

    // The drag, in twips: the grab point in the image, then a drop of the
    // named control on the image (its own coordinates) or on the area.
    void imgViewer_MouseDown(QPointF at);
    void imgViewer_DragDrop(const QString& source, QPointF at);
    void picViewer_DragDrop(const QString& source, QPointF at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointF toTwips(QPointF pixels) const;
    void place();

    QSize m_natural;
    QImage m_image;
    QString m_message;
    QPixmap m_drawn; // the picture at the size it is drawn
    PicturePlacement m_place;
    bool m_autoSize = true;
    bool m_dragging = false;
    qint32 lDragX = 0;
    qint32 lDragY = 0;
};
