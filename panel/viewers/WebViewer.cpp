#include "panel/viewers/WebViewer.h"

#include <QFile>
#include <QFileInfo>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStringDecoder>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include "panel/viewers/HtmlDocument.h"
#include "panel/viewers/PageSizeBounds.h"
#include "platform/files/NativeFile.h"
#include "platform/files/NativeName.h"
#include "platform/helpers/mFunctionsEx.h"

WebViewer::WebViewer(QWidget* parent)
    : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("wbViewer"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &WebViewer::followLink);
    fitLineWidth(width());
    hide();
}

bool WebViewer::showFile(const QString& path)
{
    QFile file;
    if (!OpenRegularFileForReading(file, path))
        return false;
    const QByteArray bytes = file.read(kMaxPageBytes);
    QStringDecoder decoder(
        QStringConverter::encodingForHtml(bytes).value_or(QStringConverter::Utf8));
    QString html = decoder(bytes);
    if (decoder.hasError())
        html = DecodeAnsi(bytes);

    // The URL keeps the name's own bytes, percent-encoded.
    const QUrl base = QUrl::fromEncoded(FileUrlOf(QFileInfo(path).absoluteFilePath()));
    auto* page = new HtmlDocument(
        [base](int, const QUrl& name) { return ReadLocalPageResource(base, name, kMaxPageBytes); },
        this);
    page->setBaseUrl(base);
    page->setBoundedHtml(html);
    fitLineWidth(width());
    HtmlDocument* old = m_page;
    setDocument(page);
    m_page = page;
    delete old;
    m_path = EncodeFileName(PathOfFileUrl(base.toEncoded()));
    show();
    if (!m_pendingPath.isEmpty() && m_pendingPath == m_path && !m_pendingAnchor.isEmpty())
        scrollToAnchor(m_pendingAnchor);
    m_pendingPath.clear();
    m_pendingAnchor.clear();
    return true;
}

void WebViewer::resizeEvent(QResizeEvent* event)
{
    fitLineWidth(event->size().width());
    QTextBrowser::resizeEvent(event);
}

// Before a page is laid out too: a viewer not shown yet has no size of its own.
void WebViewer::fitLineWidth(int width)
{
    // With the vertical scroll bar's room taken off, which a long page takes.
    const int room = width - 2 * frameWidth()
        - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    if (room < kMinPageWidth) {
        setLineWrapColumnOrWidth(int(kMinPageWidth));
        setLineWrapMode(FixedPixelWidth);
    } else {
        setLineWrapMode(WidgetWidth);
    }
}

void WebViewer::clear()
{
    hide();
    QTextBrowser::clear();
    m_path.clear();
}

// Only the empty document the viewer starts with asks here (a page's own
// document reads its resources itself), and it gets nothing Qt would go and
// load on its own.
QVariant WebViewer::loadResource(int type, const QUrl& name)
{
    Q_UNUSED(name);
    return type == QTextDocument::ImageResource ? QVariant(PicturePlaceholder())
                                                : QVariant(QByteArray());
}

void WebViewer::followLink(const QUrl& link)
{
    const QUrl target = document()->baseUrl().resolved(link);
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("file")) {
        const QByteArray path = EncodeFileName(PathOfFileUrl(target.toEncoded()));
        if (path.isEmpty())
            return;
        const QString anchor = target.fragment(QUrl::FullyDecoded);
        if (path == m_path) {
            if (anchor.isEmpty())
                verticalScrollBar()->setValue(0);
            else
                scrollToAnchor(anchor);
            return;
        }
        m_pendingPath = path;
        m_pendingAnchor = anchor;
        // Not from inside the click: showing another file may hide this viewer.
        QTimer::singleShot(0, this, [this, path] {
            if (openLocal)
                openLocal(DecodeFileName(path));
        });
        return;
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("ftp") || scheme == QLatin1String("mailto")) {
        if (openRemote)
            openRemote(target);
    }
}
