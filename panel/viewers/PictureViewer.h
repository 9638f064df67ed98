#pragma once
// The picture viewer (imgViewer): a picture loaded from a file, fitted and
// centred in the viewer area, and moved by dragging it with any mouse button.
// Positions are twips inside the area, kept unrounded.

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "panel/viewers/PictureFit.h"
#include "panel/viewers/Viewer.h"

class PngRowDecoder;

class PictureViewer : public QWidget, public Viewer {
    Q_OBJECT
public:
    // area: the viewer area the picture lies in (its parent).
    explicit PictureViewer(QWidget* area);
    ~PictureViewer() override;

    QString viewerName() const override { return QStringLiteral("imgViewer"); }
    QWidget* widget() const override { return const_cast<PictureViewer*>(this); }
    // Loads the picture and shows it fitted (when autoSize) and centred; a
    // fitted picture is read at the size it is shown: a JPEG by the reader's
    // own scaled read, a PNG row by row while the window goes on (it fills
    // in as it is read), any other up to kWholeReadLimit pixels. False when
    // the file is no picture the loader knows; one it knows but cannot read
    // (too large, damaged) shows why instead.
    bool showFile(const QString& path) override;
    // Hides the image and lets its picture go.
    void clear() override;
    void selectAll() override { }

    void setAutoSize(bool on) { m_autoSize = on; }
    PicturePlacement placement() const { return m_place; }
    QSize pictureSize() const { return m_natural; }
    QSize decodedSize() const { return m_image.size(); }
    // The picture as read, at decodedSize().
    const QImage& decodedImage() const { return m_image; }
    // A PNG is still being read row by row.
    bool reading() const { return m_rows != nullptr; }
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
    bool load();
    void showFailure(QSize natural, const QString& why);
    void readRows();

    // Fitted pictures of formats with neither a scaled nor a row-by-row read
    // are read whole first, up to this many pixels (200 MB); a PNG row by
    // row up to kRowReadLimit, which takes some seconds.
    static constexpr qint64 kWholeReadLimit = 50'000'000;
    static constexpr qint64 kRowReadLimit = 1'000'000'000;

    QSize m_natural;
    QImage m_image;
    QString m_message;
    QPixmap m_drawn; // the picture at the size it is drawn
    QFile m_file; // the picture, open while it is read
    std::unique_ptr<PngRowDecoder> m_rows;
    QTimer m_rowTimer;
    PicturePlacement m_place;
    bool m_autoSize = true;
    bool m_dragging = false;
    qint32 lDragX = 0;
    qint32 lDragY = 0;
};
