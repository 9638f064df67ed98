/*
 * Loads a page with its markup and sizes bounded, and answers Qt's requests for pictures and style
 * sheets with bytes from the owner's reader. setBoundedHtml first resets what belongs to one page:
 * the resource cache, the count of decoded picture bytes and the style bounds. Qt calls
 * loadResource already while setHtml runs, so that state must be in place before it.
 */
#include "panel/viewers/HtmlDocument.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>

#include "panel/viewers/HtmlBounds.h"
#include "panel/viewers/PageSizeBounds.h"
#include "panel/viewers/StyleSheetBounds.h"
#include "platform/files/NativeFile.h"
#include "platform/files/NativeName.h"

namespace {

// Beyond this the layout's time doubles with every level.
constexpr int kMaxLaidOutTables = 10;

} // namespace

// Walks the frames with a stack of its own, each entry carrying the number of tables above it;
// frames that are no tables pass that number on unchanged.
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
    , m_styles(std::make_unique<PageStyles>())
{
}

HtmlDocument::~HtmlDocument() = default;

void HtmlDocument::setBoundedHtml(const QString& html)
{
    m_loaded.clear();
    m_pictureBytes = 0;
    m_styles = std::make_unique<PageStyles>();
    // No layout until the sizes are bounded: one that starts on what the
    // page gives may never end.
    const QSizeF page = pageSize();
    setPageSize(QSizeF(0, 0));
    setHtml(BoundHtml(html, m_styles.get()));
    // Measured on the frames Qt built, as these can nest deeper than the markup: ten levels stay,
    // eleven leave only the text.
    if (TableNesting(rootFrame()) > kMaxLaidOutTables)
        setPlainText(toPlainText());
    BoundPageSizes(this);
    if (m_styles->leftOut) {
        QTextCursor cursor(this);
        cursor.movePosition(QTextCursor::End);
        const bool cut = lastBlock().text() == PageCutLine();
        // The split at the start of the cut line leaves an empty block before it and the cursor
        // after the split, so the cursor steps back to write there and the cut line stays last.
        if (cut)
            cursor.movePosition(QTextCursor::StartOfBlock);
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        if (cut)
            cursor.movePosition(QTextCursor::PreviousBlock);
        cursor.insertText(StylesLeftOutLine(), QTextCharFormat());
    }
    setPageSize(page);
}

QVariant HtmlDocument::loadResource(int type, const QUrl& name)
{
    // By type as well: a picture asked for under a style sheet's name must
    // not get its bytes, which Qt would decode itself, unbounded.
    const auto it = m_loaded.constFind({ type, name });
    if (it != m_loaded.constEnd())
        return it.value();
    const QByteArray bytes = m_reader ? m_reader(type, name) : QByteArray();
    QVariant resource;
    if (type == ImageResource)
        resource = decodePicture(bytes);
    else if (type == StyleSheetResource)
        resource = BoundStyleSheet(QString::fromUtf8(bytes), *m_styles);
    else
        resource = bytes;
    // Placeholders and empty results are kept too, so asking again neither reads again nor adds to
    // the picture total twice.
    m_loaded.insert({ type, name }, resource);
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
    // Refused before any pixel is decoded, also when the size is unknown. A picture of 8000 by
    // 8000 counts 256,000,000 bytes and fits the 268,435,456 once; a second one gets the
    // placeholder.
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
    // Resolved before the scheme is looked at, as an absolute name replaces the base and its
    // scheme.
    const QUrl url = base.resolved(name);
    if (url.scheme() != QLatin1String("file"))
        return {};
    const QString path = PathOfFileUrl(url.toEncoded());
    QFile file;
    if (path.isEmpty() || !OpenRegularFileForReading(file, path))
        return {};
    return file.read(maxBytes);
}
