#pragma once
// The web viewer: HTML shown by a text browser. No scripts run and nothing is
// fetched from the network; only regular local files load (pictures, style
// sheets), each up to a bound. Links to anchors and to local files are
// followed in the viewer area, links elsewhere go to the desktop's handler.

#include <QPointer>
#include <QTextBrowser>
#include <functional>

#include "panel/viewers/Viewer.h"

class HtmlDocument;

class WebViewer : public QTextBrowser, public Viewer {
    Q_OBJECT
public:
    explicit WebViewer(QWidget* parent = nullptr);

    QString viewerName() const override { return QStringLiteral("wbViewer"); }
    QWidget* widget() const override { return const_cast<WebViewer*>(this); }
    bool showFile(const QString& path) override;
    // Parks the viewer on an empty page and hides it.
    void clear() override;
    void selectAll() override { QTextBrowser::selectAll(); }
    bool searchNext(const QString& text) override { return find(text); }

    QVariant loadResource(int type, const QUrl& name) override;

    // A click on a link: an anchor of this page scrolls to it, a local file
    // goes to openLocal (after the click has been handled), an address on the
    // network to openRemote; anything else does nothing.
    void followLink(const QUrl& link);
    std::function<void(const QString& path)> openLocal;
    std::function<void(const QUrl& url)> openRemote;

    // Pages and the files they pull in are read up to this size.
    static constexpr qint64 kMaxPageBytes = 16 * 1024 * 1024;

protected:
    // Narrower than kMinPageWidth (PageSizeBounds.h), the page is laid out
    // that wide and scrolls sideways: its height is bounded for that width.
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitLineWidth(int width);

    QPointer<HtmlDocument> m_page;
    QByteArray m_path; // the shown page's own bytes
    QByteArray m_pendingPath; // a local link being followed, and its anchor
    QString m_pendingAnchor;
};
