#pragma once
// The web viewer: HTML shown by a text browser. No scripts run and nothing is
// fetched from the network; only local files beside the page load (pictures,
// style sheets), and links are not followed.

#include <QTextBrowser>

#include "panel/viewers/Viewer.h"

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

    // Pages and the files they pull in are read up to this size.
    static constexpr qint64 kMaxPageBytes = 16 * 1024 * 1024;
};
