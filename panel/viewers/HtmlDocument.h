#pragma once
// The document of the web viewer and of the update window. Qt reads a page's
// pictures and style sheets through loadResource; when that gives no picture
// it can decode, its own fallback opens the path itself, a pipe or /dev/zero
// included. Here every resource goes through the reader the owner gives, a
// picture is always one already decoded (a placeholder when it is refused or
// does not decode), and nothing else is ever opened. Pages come in bounded
// (HtmlBounds.h), their style sheets too, linked ones with what the page's
// own leave of the bounds (StyleSheetBounds.h), and their sizes
// (PageSizeBounds.h).

#include <QHash>
#include <QImage>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>

class QTextFrame;
struct PageStyles;

class HtmlDocument : public QTextDocument {
    Q_OBJECT
public:
    // Gives a resource's bytes, or nothing.
    using ResourceReader = std::function<QByteArray(int type, const QUrl& url)>;
    explicit HtmlDocument(ResourceReader reader, QObject* parent = nullptr);
    ~HtmlDocument() override;

    // The page with its nesting, layout, style sheets and sizes bounded;
    // tables that Qt still nests deeper than its layout bears leave only the
    // page's text. Where style rules were left out, StylesLeftOutLine() says
    // so at the end (before the line that says the page was cut).
    void setBoundedHtml(const QString& html);

    // All the pictures of one page take at most this much once decoded.
    static constexpr qint64 kMaxPictureBytes = 256 * 1024 * 1024;

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QImage decodePicture(const QByteArray& bytes);

    ResourceReader m_reader;
    QHash<std::pair<int, QUrl>, QVariant> m_loaded;
    qint64 m_pictureBytes = 0;
    std::unique_ptr<PageStyles> m_styles;
};

// What a picture that is refused, or does not decode, shows instead.
QImage PicturePlaceholder();

// How deep the tables below root nest, as Qt laid them out.
int TableNesting(QTextFrame* root);

// A resource named by a local page: only a regular file, read up to
// maxBytes, never a remote one or anything but a file.
QByteArray ReadLocalPageResource(const QUrl& base, const QUrl& name, qint64 maxBytes);
