// A page as the web viewer takes it: the bounds, Qt's reader and layout, and
// the resource hook, which may read regular files only. Tables nested deeper
// than the bound in Qt's own reader, or a document beyond the layout's
// bounds or, laid out as narrow as the viewers lay out, beyond its sizes'
// bounds, count as a crash.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextFrame>
#include <QTextTable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "panel/viewers/HtmlBounds.h"
#include "panel/viewers/HtmlDocument.h"
#include "platform/files/NativeName.h"
#include "tests/support/LayoutBounds.h"

namespace {

QTemporaryDir* gDir = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QGuiApplication app(*argc, *argv);
    // The page's folder holds a picture, a style sheet, a pipe and a link to
    // /dev/zero.
    gDir = new QTemporaryDir;
    QFile picture(gDir->filePath(QStringLiteral("a.png")));
    if (picture.open(QIODevice::WriteOnly))
        picture.write("\x89PNG\r\n\x1a\n");
    picture.close();
    // And a style sheet that imports itself.
    QFile sheet(gDir->filePath(QStringLiteral("s.css")));
    if (sheet.open(QIODevice::WriteOnly))
        sheet.write("@import url(s.css); b { color: red } *[title] i ~ b { margin: 9e9px }");
    sheet.close();
    ::mkfifo(QFile::encodeName(gDir->filePath(QStringLiteral("p"))).constData(), 0600);
    QFile::link(QStringLiteral("/dev/zero"), gDir->filePath(QStringLiteral("z")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString bounded = BoundHtml(html);
    {
        QTextDocument plain;
        plain.setHtml(bounded);
        if (TableNesting(plain.rootFrame()) > kMaxTableNesting)
            std::abort();
        const QString fault = LayoutBoundFault(&plain);
        if (!fault.isEmpty()) {
            std::fprintf(stderr, "beyond the bounds: %s\n", qPrintable(fault));
            std::abort();
        }
    }
    const QUrl base = QUrl::fromEncoded(FileUrlOf(gDir->filePath(QStringLiteral("page.htm"))));
    HtmlDocument doc([base](int, const QUrl& name) {
        const QByteArray bytes = ReadLocalPageResource(base, name, 1 << 20);
        if (bytes.size() > (1 << 20))
            std::abort();
        return bytes;
    });
    doc.setBaseUrl(base);
    doc.setBoundedHtml(html);
    doc.setTextWidth(kMinPageWidth);
    LayOutWhole(&doc);
    const QString fault = SizeBoundFault(&doc);
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "beyond the bounds: %s\n", qPrintable(fault));
        std::abort();
    }
    return 0;
}
