#include "panel/viewers/RichTextViewer.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "panel/viewers/MappedFile.h"
#include "panel/viewers/RtfReader.h"
#include "panel/viewers/TextViewer.h"

RichTextViewer::RichTextViewer(TextViewer* box)
    : m_box(box)
{
}

QString RichTextViewer::viewerName() const
{
    return m_box->viewerName();
}

QWidget* RichTextViewer::widget() const
{
    return m_box;
}

bool RichTextViewer::showFile(const QString& path)
{
    const MappedFile file(path);
    if (!file.ok())
        return false;
    const RtfDocument rtf = ReadRtf(file.bytes());
    if (!rtf.ok)
        return false;

    auto* doc = new QTextDocument;
    QFont font(m_box->look().fontName);
    font.setPointSizeF(m_box->look().fontSize > 0 ? m_box->look().fontSize : 9);
    doc->setDefaultFont(font);
    QTextCursor cursor(doc);
    for (const RtfRun& run : rtf.runs) {
        QTextCharFormat f;
        f.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(run.italic);
        f.setFontUnderline(run.underline);
        f.setFontPointSize(run.halfPoints / 2.0);
        if (run.rgb)
            f.setForeground(QColor::fromRgb(*run.rgb));
        // Paragraph ends become blocks; the rest goes in as it is.
        const QStringList lines = run.text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                cursor.insertBlock();
            cursor.insertText(lines.at(i), f);
        }
    }
    doc->setModified(false);
    m_box->showDocument(doc);
    return true;
}

void RichTextViewer::clear()
{
    m_box->clear();
}

void RichTextViewer::selectAll()
{
    m_box->selectAll();
}

bool RichTextViewer::searchNext(const QString& text)
{
    return m_box->searchNext(text);
}
