#include "panel/viewers/PictureViewer.h"

#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "platform/files/NativeFile.h"
#include "platform/shell/Twips.h"

namespace {

constexpr int kHiddenLeft = -20000;

} // namespace

PictureViewer::PictureViewer(QWidget* area)
    : QWidget(area)
{
    setObjectName(viewerName());
    hide();
}

bool PictureViewer::showFile(const QString& path)
{
    clear();
    QFile file;
    if (!OpenFileForReading(file, path))
        return false;
    // The format comes from the bytes; the reader refuses pictures too big to
    // hold in memory.
    QImageReader reader(&file);
    QImage image = reader.read();
    if (image.isNull())
        return false;
    m_image = std::move(image);

    const double tpp = TwipsPerPixel(this);
    const QWidget* area = parentWidget();
    const QSizeF natural(m_image.width() * tpp, m_image.height() * tpp);
    const QSizeF outer(area->width() * tpp, area->height() * tpp);
    const QSizeF inner(area->contentsRect().width() * tpp, area->contentsRect().height() * tpp);
    m_place = FitPicture(natural, outer, inner, m_autoSize);
    place();
    show();
    return true;
}

void PictureViewer::clear()
{
    hide();
    MoveLeftTwips(this, kHiddenLeft);
    m_image = QImage();
    m_drawn = QPixmap();
    m_place = {};
    m_dragging = false;
    unsetCursor();
}

void PictureViewer::imgViewer_MouseDown(QPointF at)
{
    lDragX = qint32(std::nearbyint(at.x()));
    lDragY = qint32(std::nearbyint(at.y()));
    m_dragging = true;
}

void PictureViewer::imgViewer_DragDrop(const QString& source, QPointF at)
{
    if (source != viewerName())
        return;
    m_place.left += at.x() - lDragX;
    m_place.top += at.y() - lDragY;
    place();
}

void PictureViewer::picViewer_DragDrop(const QString& source, QPointF at)
{
    if (source != viewerName())
        return;
    m_place.left = at.x() - lDragX;
    m_place.top = at.y() - lDragY;
    place();
}

QPointF PictureViewer::toTwips(QPointF pixels) const
{
    const double tpp = TwipsPerPixel(this);
    return pixels * tpp;
}

void PictureViewer::place()
{
    const double tpp = TwipsPerPixel(this);
    const QRect r(int(std::lround(m_place.left / tpp)), int(std::lround(m_place.top / tpp)),
        int(std::lround(m_place.width / tpp)), int(std::lround(m_place.height / tpp)));
    setGeometry(r);
    if (m_image.isNull())
        m_drawn = QPixmap();
    else if (m_drawn.size() == r.size())
        return update();
    else if (r.size() == m_image.size())
        m_drawn = QPixmap::fromImage(m_image);
    else
        m_drawn = QPixmap::fromImage(
            m_image.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    update();
}

void PictureViewer::paintEvent(QPaintEvent*)
{
    if (m_drawn.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_drawn);
}

void PictureViewer::mousePressEvent(QMouseEvent* event)
{
    imgViewer_MouseDown(toTwips(event->position()));
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

// The drag ends where the button comes up: on the picture, on the empty
// area around it, or elsewhere (ignored).
void PictureViewer::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    unsetCursor();
    QWidget* area = parentWidget();
    const QPoint inArea = mapTo(area, event->position().toPoint());
    if (!area->rect().contains(inArea))
        return;
    QWidget* under = area->childAt(inArea);
    if (under == this)
        imgViewer_DragDrop(viewerName(), toTwips(event->position()));
    else if (!under)
        picViewer_DragDrop(viewerName(), toTwips(QPointF(inArea)));
}
