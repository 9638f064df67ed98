#include "panel/viewers/WebViewer.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextDocument>
#include <QUrl>

#include "platform/files/NativeFile.h"
#include "platform/files/NativeName.h"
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
    QFile file;
    if (!OpenFileForReading(file, path))
        return false;
    const QByteArray bytes = file.read(kMaxPageBytes);
    QStringDecoder decoder(
        QStringConverter::encodingForHtml(bytes).value_or(QStringConverter::Utf8));
    QString html = decoder(bytes);
    if (decoder.hasError())
        html = DecodeAnsi(bytes);
    // The URL keeps the name's own bytes, percent-encoded.
    document()->setBaseUrl(QUrl::fromEncoded(FileUrlOf(QFileInfo(path).absoluteFilePath())));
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
    const QString path = PathOfFileUrl(url.toEncoded());
    QFile file;
    if (path.isEmpty() || !StatFile(path).isFile || !OpenFileForReading(file, path))
        return {};
    return file.read(kMaxPageBytes);
}
