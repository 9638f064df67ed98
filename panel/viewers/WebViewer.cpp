#include "panel/viewers/WebViewer.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextDocument>
#include <QUrl>

#include "platform/helpers/mFunctionsEx.h"

WebViewer::WebViewer(QWidget* parent)
    : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("wbViewer"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    hide();
}

bool WebViewer::showFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(kMaxPageBytes);
    QStringDecoder decoder(
        QStringConverter::encodingForHtml(bytes).value_or(QStringConverter::Utf8));
    QString html = decoder(bytes);
    if (decoder.hasError())
        html = DecodeAnsi(bytes);
    document()->setBaseUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    setHtml(html);
    show();
    return true;
}

void WebViewer::clear()
{
    hide();
    QTextBrowser::clear();
}

QVariant WebViewer::loadResource(int type, const QUrl& name)
{
    Q_UNUSED(type);
    const QUrl url = document()->baseUrl().resolved(name);
    if (!url.isLocalFile())
        return {};
    QFile file(url.toLocalFile());
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    return file.read(kMaxPageBytes);
}
