#include "panel/viewers/PictureViewer.h"

#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <limits>
#include <unistd.h>

#include "panel/viewers/PngRowDecoder.h"
#include "platform/files/NativeFile.h"
#include "platform/shell/Twips.h"

namespace {

constexpr int kHiddenLeft = -20000;

// As much as one picture may take once decoded: a quarter of the memory, and
// never below the toolkit's own limit.
int PictureAllocationLimitMiB()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const qint64 mib = pages > 0 && pageSize > 0 ? qint64(pages) * pageSize / 4 / (1 << 20) : 0;
    return int(qBound(qint64(256), mib, qint64(std::numeric_limits<int>::max())));
}

} // namespace

PictureViewer::PictureViewer(QWidget* area)
    : QWidget(area)
{
    setObjectName(viewerName());
    // One slice of the row-by-row read at each turn of the event loop.
    m_rowTimer.setInterval(0);
    connect(&m_rowTimer, &QTimer::timeout, this, &PictureViewer::readRows);
    hide();
}

PictureViewer::~PictureViewer() = default;

bool PictureViewer::showFile(const QString& path)
{
    clear();
    if (!OpenFileForReading(m_file, path))
        return false;
    const bool known = load();
    // Kept open only while a PNG is read row by row.
    if (!m_rows)
        m_file.close();
    return known;
}

bool PictureViewer::load()
{
    // The format comes from the bytes.
    QImageReader::setAllocationLimit(PictureAllocationLimitMiB());
    QImageReader reader(&m_file);
    if (!reader.canRead())
        return false;
    const QSize natural = reader.size();

    const double tpp = TwipsPerPixel(this);
    const QWidget* area = parentWidget();
    const QSizeF outer(area->width() * tpp, area->height() * tpp);
    const QSizeF inner(area->contentsRect().width() * tpp, area->contentsRect().height() * tpp);
    if (natural.isValid()) {
        // A picture fitted into the viewer is read at that size: far less
        // memory than its own, and a large one then still fits.
        const PicturePlacement fitted = FitPicture(QSizeF(natural) * tpp, outer, inner, m_autoSize);
        if (fitted.stretch) {
            const QSize shown(qMax(1, int(std::lround(fitted.width / tpp))),
                qMax(1, int(std::lround(fitted.height / tpp))));
            const qint64 pixels = qint64(natural.width()) * natural.height();
            // Readers that decode at a smaller size themselves (the PNG
            // reader claims to, but decodes whole and then scales).
            const QByteArray format = reader.format();
            const bool scaledRead = format == "jpeg" || format == "svg" || format == "svgz";
            if (format == "png") {
                if (pixels > kRowReadLimit) {
                    showFailure(
                        natural, QStringLiteral("it has more than %L1 pixels").arg(kRowReadLimit));
                    return true;
                }
                // From the first byte again, row by row, in slices.
                if (!m_file.seek(0))
                    return false;
                m_rows = std::make_unique<PngRowDecoder>(&m_file, shown);
                m_natural = natural;
                m_place = fitted;
                place();
                show();
                // The first rows come at the event loop's next turn.
                m_rowTimer.start();
                return true;
            }
            if (!scaledRead && pixels > kWholeReadLimit) {
                showFailure(
                    natural, QStringLiteral("it has more than %L1 pixels").arg(kWholeReadLimit));
                return true;
            }
            reader.setScaledSize(shown);
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        // Known but unreadable: say so rather than show the bytes as text.
        showFailure(natural, reader.errorString());
        return true;
    }
    m_natural = natural.isValid() ? natural : image.size();
    m_image = std::move(image);

    m_place = FitPicture(QSizeF(m_natural) * tpp, outer, inner, m_autoSize);
    place();
    show();
    return true;
}

void PictureViewer::showFailure(QSize natural, const QString& why)
{
    const QString size = natural.isValid()
        ? QStringLiteral(" (%1 x %2 pixels)").arg(natural.width()).arg(natural.height())
        : QString();
    m_message = QStringLiteral("The picture%1 could not be read: %2").arg(size, why);
    m_natural = QSize();
    m_place = {};
    m_image = QImage();
    m_drawn = QPixmap();
    setGeometry(parentWidget()->rect());
    show();
    update();
}

// One slice of a row-by-row read, short enough to keep the window going; the
// rows read so far are drawn as they come.
void PictureViewer::readRows()
{
    constexpr int kSliceMs = 10;
    const PngRowDecoder::State state = m_rows->readFor(kSliceMs);
    if (state == PngRowDecoder::State::Reading) {
        update();
        return;
    }
    m_rowTimer.stop();
    if (state == PngRowDecoder::State::Failed) {
        const QString why = m_rows->errorString();
        m_rows.reset();
        m_file.close();
        showFailure(m_natural, why);
        return;
    }
    m_image = m_rows->image();
    m_rows.reset();
    m_file.close();
    m_drawn = QPixmap();
    place();
}

void PictureViewer::clear()
{
    m_rowTimer.stop();
    m_rows.reset();
    m_file.close();
    hide();
    MoveLeftTwips(this, kHiddenLeft);
    m_natural = QSize();
    m_image = QImage();
    m_message.clear();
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
    if (!m_message.isEmpty()) {
        QPainter painter(this);
        painter.drawText(
            rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, m_message);
        return;
    }
    QPainter painter(this);
    if (m_rows)
        painter.drawImage(0, 0, m_rows->image());
    else if (!m_drawn.isNull())
        painter.drawPixmap(0, 0, m_drawn);
}

void PictureViewer::mousePressEvent(QMouseEvent* event)
{
    if (!m_message.isEmpty())
        return;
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
