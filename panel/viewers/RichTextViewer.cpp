/*
 * Shows a rich-text file in the box of a TextViewer by building a QTextDocument from it. showFile
 * maps the file, has ReadRtf turn a bounded prefix into runs of equally formatted text, and
 * replays those runs through one cursor before handing the document over. The other methods pass
 * straight on to the box, so the pointer to it is the only state kept here.
 */
#include "panel/viewers/RichTextViewer.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "panel/viewers/MappedFile.h"
#include "panel/viewers/RtfReader.h"
#include "panel/viewers/TextViewer.h"
#include "panel/viewers/TextViewerRules.h"
#include "platform/shell/ScreenFont.h"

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

namespace {

QFont::StyleHint styleHintOf(RtfFontKind kind)
{
    switch (kind) {
    case RtfFontKind::Serif:
        return QFont::Serif;
    case RtfFontKind::Sans:
        return QFont::SansSerif;
    case RtfFontKind::Mono:
        return QFont::Monospace;
    case RtfFontKind::Script:
        return QFont::Cursive;
    case RtfFontKind::Decorative:
        return QFont::Decorative;
    case RtfFontKind::Any:
        break;
    }
    return QFont::AnyStyle;
}

} // namespace

bool RichTextViewer::showFile(const QString& path)
{
    const MappedFile file(path);
    if (!file.ok())
        return false;
    // The text is bounded by the Text Box Limit, as in the text view; the
    // bytes read, pictures included, by a bound of their own.
    const qint64 limit = TextLimitBytes(m_box->look().limitText).value_or(kDefaultTextBoxLimit);
    const QByteArrayView bytes = file.bytes().first(qMin(file.bytes().size(), kMaxRichTextBytes));
    // A negative limit would come through qMin unchanged, and the reader takes it as no limit at
    // all.
    const RtfDocument rtf = ReadRtf(bytes, qsizetype(qMin<qint64>(limit, kMaxRichTextBytes)));
    if (!rtf.ok)
        return false;

    // The box is not changed before this point, so a file that fails to open or parse leaves its
    // content as it was.
    auto* doc = new QTextDocument;
    doc->setDefaultFont(ScreenFont(m_box->look().fontName, m_box->look().fontSize, false));
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (const RtfRun& run : rtf.runs) {
        QTextCharFormat f;
        f.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(run.italic);
        f.setFontUnderline(run.underline);
        // RTF counts sizes in half points: 24 becomes 12 pt, 21 becomes 10.5 pt.
        f.setFontPointSize(run.halfPoints / 2.0);
        if (!run.fontName.isEmpty()) {
            f.setFontFamilies(QStringList { run.fontName });
            f.setFontStyleHint(styleHintOf(run.fontKind));
        }
        if (run.rgb)
            f.setForeground(QColor::fromRgb(*run.rgb));
        if (run.background)
            f.setBackground(QColor::fromRgb(*run.background));
        // Paragraph ends become blocks; the rest goes in as it is.
        const QStringList lines = run.text.split(QLatin1Char('\n'));
        // "a\nb" gives two pieces with one new block between them. For "a\n" the last piece is
        // empty, and the next run goes on in the block just opened.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                cursor.insertBlock();
            cursor.insertText(lines.at(i), f);
        }
    }
    cursor.endEditBlock();
    doc->setModified(false);
    // The reader stops at the brace that closes the document, so bytes after it would make a
    // complete read look partial; an uncut file is therefore reported at its full size.
    const qint64 read
        = rtf.cut || bytes.size() < file.bytes().size() ? rtf.bytesRead : file.bytes().size();
    m_box->showDocument(doc, file.bytes().size(), read);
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
