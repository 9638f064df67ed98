#include "panel/viewers/HtmlDocument.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTextFrame>
#include <QTextTable>

#include "panel/viewers/HtmlBounds.h"
#include "platform/files/NativeFile.h"
#include "platform/files/NativeName.h"

namespace {

// Beyond this the layout's time doubles with every level.
constexpr int kMaxLaidOutTables = 10;

} // namespace

int TableNesting(QTextFrame* root)
{
    int deepest = 0;
    QList<QPair<QTextFrame*, int>> pending { { root, 0 } };
    while (!pending.isEmpty()) {
        const auto [frame, depth] = pending.takeLast();
        const int d = depth + (qobject_cast<QTextTable*>(frame) ? 1 : 0);
        deepest = qMax(deepest, d);
        for (QTextFrame* child : frame->childFrames())
            pending.append({ child, d });
    }
    return deepest;
}

QImage PicturePlaceholder()
{
    static const QImage placeholder = [] {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setPen(QColor(128, 128, 128));
        painter.drawRect(0, 0, 15, 15);
        painter.drawLine(3, 12, 12, 3);
        return image;
    }();
    return placeholder;
}

HtmlDocument::HtmlDocument(ResourceReader reader, QObject* parent)
    : QTextDocument(parent)
    , m_reader(std::move(reader))
{
}

void HtmlDocument::setBoundedHtml(const QString& html)
{
    m_loaded.clear();
    m_pictureBytes = 0;
    setHtml(BoundHtml(html));
    if (TableNesting(rootFrame()) > kMaxLaidOutTables)
        setPlainText(toPlainText());
}

QVariant HtmlDocument::loadResource(int type, const QUrl& name)
{
    const auto it = m_loaded.constFind(name);
    if (it != m_loaded.constEnd())
        return it.value();
    const QByteArray bytes = m_reader ? m_reader(type, name) : QByteArray();
    const QVariant resource
        = type == ImageResource ? QVariant(decodePicture(bytes)) : QVariant(bytes);
    m_loaded.insert(name, resource);
    return resource;
}

QImage HtmlDocument::decodePicture(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return PicturePlaceholder();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Four bytes a pixel, as Qt holds most pictures once decoded.
    const qint64 decoded = size.isValid() ? qint64(size.width()) * size.height() * 4 : -1;
    if (decoded < 0 || m_pictureBytes + decoded > kMaxPictureBytes)
        return PicturePlaceholder();
    const QImage image = reader.read();
    if (image.isNull())
        return PicturePlaceholder();
    m_pictureBytes += image.sizeInBytes();
    return image;
}

QByteArray ReadLocalPageResource(const QUrl& base, const QUrl& name, qint64 maxBytes)
{
    const QUrl url = base.resolved(name);
    if (url.scheme() != QLatin1String("file"))
        return {};
    const QString path = PathOfFileUrl(url.toEncoded());
    QFile file;
    if (path.isEmpty() || !OpenRegularFileForReading(file, path))
        return {};
    return file.read(maxBytes);
}
