#pragma once
// The document of the web viewer and of the update window. Qt reads a page's
// pictures and style sheets through loadResource; when that gives nothing,
// its own fallback opens the path itself, a pipe or /dev/zero included. Here
// every resource goes through the reader the owner gives, and nothing else
// is ever opened. Pages come in with their nesting bounded.

#include <QHash>
#include <QTextDocument>
#include <QUrl>
#include <functional>

class QTextFrame;

class HtmlDocument : public QTextDocument {
    Q_OBJECT
public:
    // Gives a resource's bytes, or nothing.
    using ResourceReader = std::function<QByteArray(int type, const QUrl& url)>;
    explicit HtmlDocument(ResourceReader reader, QObject* parent = nullptr);

    // The page with its nesting bounded; tables that Qt still nests deeper
    // than its layout bears leave only the page's text.
    void setBoundedHtml(const QString& html);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    ResourceReader m_reader;
    QHash<QUrl, QByteArray> m_loaded;
};

// How deep the tables below root nest, as Qt laid them out.
int TableNesting(QTextFrame* root);

// A resource named by a local page: only a regular file, read up to
// maxBytes, never a remote one or anything but a file.
QByteArray ReadLocalPageResource(const QUrl& base, const QUrl& name, qint64 maxBytes);
