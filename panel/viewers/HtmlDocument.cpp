#include "panel/viewers/HtmlDocument.h"

#include <QFile>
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

HtmlDocument::HtmlDocument(ResourceReader reader, QObject* parent)
    : QTextDocument(parent)
    , m_reader(std::move(reader))
{
}

void HtmlDocument::setBoundedHtml(const QString& html)
{
    m_loaded.clear();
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
    m_loaded.insert(name, bytes);
    return bytes;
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
