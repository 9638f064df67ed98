#include "panel/viewers/TextViewer.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "panel/viewers/CleanAscii.h"
#include "platform/files/NativeFile.h"
#include "platform/files/NativeName.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/ScreenFont.h"
#include "platform/shell/Twips.h"

namespace {

constexpr qint64 kCleanBlock = 32000;
const QColor kMatchColour(0x00, 0xFF, 0x00); // "Next"
const QColor kTypingMatchColour(0x48, 0xFF, 0x04); // live search

// The hourglass for the time of a load.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

void setBarColour(QLabel* label, const QColor& back, const QColor& fore = Qt::white)
{
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::WindowText, fore);
    label->setPalette(pal);
}

// Why a file's text may not be edited, "" when it may.
QString contentLockReason(const TextFileContent& content)
{
    if (content.encoding == TextEncoding::Utf16LE || content.encoding == TextEncoding::Utf16BE)
        return QStringLiteral("UTF-16 text is shown as text but not edited");
    if (content.encoding == TextEncoding::Utf32LE || content.encoding == TextEncoding::Utf32BE)
        return QStringLiteral("UTF-32 text is shown as text but not edited");
    if (content.hadNul)
        return QStringLiteral("Read-only: the file holds zero bytes, shown as \u00FA.");
    if (content.mixedEndings)
        return QStringLiteral("Read-only: its lines end in more than one way (CR LF, LF, CR); "
                              "saving would make them all alike.");
    if (!content.lossless)
        return QStringLiteral("Read-only: some bytes are no text in the file's encoding and "
                              "would not be written back as they are.");
    return {};
}

} // namespace

// ------------------------------------------------------------ SearchButton

SearchButton::SearchButton(const QString& caption, QWidget* parent)
    : QWidget(parent)
    , m_caption(caption)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void SearchButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    p.setPen(m_hot ? pal.color(QPalette::Highlight) : pal.color(QPalette::Text));
    p.drawText(rect(), Qt::AlignCenter, m_caption);
}

void SearchButton::enterEvent(QEnterEvent*)
{
    m_hot = true;
    update();
}

void SearchButton::leaveEvent(QEvent*)
{
    m_hot = false;
    update();
}

void SearchButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

// -------------------------------------------------------------- TextViewer

TextViewer::TextViewer(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TextViewer"));
    rtbViewer = new QTextEdit(this);
    rtbViewer->setObjectName(QStringLiteral("rtbViewer"));
    rtbViewer->setAcceptRichText(false);
    rtbViewer->setLineWrapMode(QTextEdit::NoWrap);
    rtbViewer->installEventFilter(this);

    lblLocked = new QLabel(this);
    lblLocked->setObjectName(QStringLiteral("lblLocked"));
    lblLocked->setWordWrap(true);
    lblLocked->setContentsMargins(4, 2, 4, 2);
    lblLocked->setForegroundRole(QPalette::ToolTipText);
    lblLocked->setBackgroundRole(QPalette::ToolTipBase);
    lblLocked->setAutoFillBackground(true);
    lblLocked->hide();

    picSrch = new QWidget(this);
    picSrch->setObjectName(QStringLiteral("picSrch"));
    txtSrch = new QLineEdit(picSrch);
    txtSrch->setObjectName(QStringLiteral("txtSrch"));
    cmdSrch[0] = new SearchButton(QStringLiteral("Next"), picSrch);
    cmdSrch[0]->setObjectName(QStringLiteral("cmdSrch0"));
    cmdSrch[1] = new SearchButton(QStringLiteral("Top"), picSrch);
    cmdSrch[1]->setObjectName(QStringLiteral("cmdSrch1"));
    const std::array<QColor, 3> barColours { QColor(0, 0x80, 0), QColor(0, 0, 0x80),
        QColor(0xC0, 0, 0) };
    for (int i = 0; i < 3; ++i) {
        lblProg[i] = new QLabel(picSrch);
        lblProg[i]->setObjectName(QStringLiteral("lblProg%1").arg(i));
        setBarColour(lblProg[i], barColours[i]);
        lblProg[i]->hide();
    }

    connect(cmdSrch[0], &SearchButton::clicked, this, [this] { cmdSrch_Click(0); });
    connect(cmdSrch[1], &SearchButton::clicked, this, [this] { cmdSrch_Click(1); });
    connect(txtSrch, &QLineEdit::textChanged, this, [this] { txtSrch_Change(); });
    connect(txtSrch, &QLineEdit::returnPressed, this, [this] { cmdSrch_Click(0); });
    hide();
}

TextViewer::~TextViewer() = default;

void TextViewer::resizeEvent(QResizeEvent*)
{
    layoutSearchBar();
}

void TextViewer::layoutSearchBar()
{
    const int barHeight = TwipsToPixels(this, kSearchBarHeight);
    const int lockHeight = lblLocked->isHidden() ? 0 : lblLocked->heightForWidth(width());
    lblLocked->setGeometry(0, 0, width(), lockHeight);
    rtbViewer->setGeometry(0, lockHeight, width(), qMax(0, height() - barHeight - lockHeight));
    picSrch->setGeometry(0, qMax(0, height() - barHeight), width(), barHeight);
    const SearchBarRects r
        = SearchBarLayout(WidthTwips(picSrch), kSearchBarHeight, kSearchButtonWidth);
    MoveTwips(txtSrch, r.txtSrch);
    MoveTwips(cmdSrch[0], r.next);
    MoveTwips(cmdSrch[1], r.top);
}

void TextViewer::setSearchControlsVisible(bool visible)
{
    txtSrch->setVisible(visible);
    cmdSrch[0]->setVisible(visible);
    cmdSrch[1]->setVisible(visible);
}

void TextViewer::placeProgress(int index, const TwipsRect& r)
{
    MoveTwips(lblProg[index], r);
    lblProg[index]->show();
    lblProg[index]->raise();
}

bool TextViewer::locked() const
{
    return rtbViewer->isReadOnly();
}

QString TextViewer::lockReason() const
{
    return lblLocked->isHidden() ? QString() : lblLocked->text();
}

void TextViewer::setLocked(bool locked, const QString& reason)
{
    rtbViewer->setReadOnly(locked);
    lblLocked->setText(reason);
    lblLocked->setVisible(locked && !reason.isEmpty());
    layoutSearchBar();
    QPalette pal = rtbViewer->palette();
    pal.setColor(QPalette::Text, locked ? m_look.altFore : m_look.fore);
    pal.setColor(QPalette::Base, m_look.back);
    rtbViewer->setPalette(pal);
}

bool TextViewer::isModified() const
{
    return rtbViewer->document()->isModified();
}

void TextViewer::setModified(bool modified)
{
    rtbViewer->document()->setModified(modified);
}

void TextViewer::resetBox()
{
    rtbViewer->clear();
    rtbViewer->setExtraSelections({});
    m_tag.clear();
    m_loaded = {};
    m_encoding = TextEncoding::Utf8;
    m_lineEnding = "\n";
    // The design's "Terminal" 6 is rarely installed: the desktop's fixed
    // font then, at the desktop's size at least.
    const QFont font = ScreenFont(m_look.fontName, m_look.fontSize, false, FontPitch::Fixed);
    rtbViewer->document()->setDefaultFont(font);
    // Tab stops every eight characters, so that listings line up in columns.
    rtbViewer->setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * 8);
    rtbViewer->setCurrentCharFormat(QTextCharFormat());
    setLocked(false);
    setModified(false);
}

void TextViewer::clear()
{
    hide();
    resetBox();
    for (QLabel* bar : lblProg)
        bar->hide();
}

void TextViewer::selectAll()
{
    rtbViewer->selectAll();
}

void TextViewer::showFailure(const QString& path, const QString& reason)
{
    rtbViewer->setPlainText(reason + QLatin1Char(' ') + DisplayFileName(path));
    setModified(false);
}

// The box's text with "\n" between lines, as it would be written back.
QString TextViewer::boxText() const
{
    QString text = rtbViewer->document()->toRawText();
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    return text;
}

bool TextViewer::showTextFile(const QString& path, bool cleanAscii)
{
    BusyCursor busy;
    resetBox();
    show();
    layoutSearchBar();
    for (QLabel* bar : lblProg)
        bar->hide();

    const FileStatus info = StatFile(path);
    if (!info.isFile) {
        showFailure(path, QStringLiteral("File not found:"));
        return true;
    }
    const qint64 length = info.size;
    const std::optional<qint64> limit = TextLimitBytes(m_look.limitText);
    if (!limit) {
        showFailure(path,
            QStringLiteral("The Text Box Limit \"%1\" is not a number:").arg(m_look.limitText));
        return true;
    }
    QString lock; // why the view is read-only
    qint64 readLength = length;
    const bool overLimit = !(length < TextLimitFits(m_look.limitText) || cleanAscii);
    if (overLimit)
        readLength = *limit;

    QString error;
    QString text;
    if (cleanAscii) {
        lock = QStringLiteral("Read-only: the clean-ASCII extract of the file.");
        text = loadClean(path, length, error);
    } else {
        const TextProgressBars bars = TextLoadProgress(length, *limit, WidthTwips(picSrch));
        if (bars.cut) {
            placeProgress(1, bars.loaded);
            placeProgress(2, bars.left);
        } else {
            placeProgress(0, bars.whole);
        }
        if (overLimit) {
            lock = readLength < length
                ? QStringLiteral("Read-only: only the start of this %1-byte file is shown; the "
                                 "Text Box Limit is %2.")
                      .arg(length)
                      .arg(m_look.limitText)
                : QStringLiteral("Read-only: the file reaches the Text Box Limit (%1).")
                      .arg(m_look.limitText);
        }
        text = loadPlain(path, length, readLength, overLimit, lock, error);
    }
    if (!error.isEmpty()) {
        showFailure(path, error);
        return true;
    }
    // Without its owner's write bit a file counts as read-only, even for root.
    if (lock.isEmpty() && (!info.writable || !info.ownerWrite))
        lock = QStringLiteral("Read-only: the file is write-protected.");

    rtbViewer->setPlainText(text);
    // Only text that comes back out of the box byte for byte may be edited.
    if (lock.isEmpty() && boxText() != text)
        lock = QStringLiteral("Read-only: the text holds characters that the box would not "
                              "give back as they are.");
    setLocked(!lock.isEmpty(), lock);
    m_tag = path;
    setModified(false);
    return true;
}

QString TextViewer::loadPlain(const QString& path, qint64 length, qint64 readLength, bool cut,
    QString& lockReason, QString& error)
{
    QFile file;
    if (!OpenFileForReading(file, path, &error)) {
        error += QLatin1Char(':');
        return {};
    }
    // What was read, so a save can tell whether the file changed meanwhile.
    m_loaded = IdentityOfOpenFile(file.handle(), path);
    // One byte more than the limit: it ends the text when it is zero, else it
    // is shown too.
    QByteArray bytes = file.read(qMin(length, readLength + 1));
    if (bytes.size() > readLength) {
        if (bytes.at(readLength) == '\0')
            bytes.truncate(readLength);
    }
    const bool partial = cut && bytes.size() < length;
    const TextFileContent content = DecodeTextFile(bytes, partial);
    if (lockReason.isEmpty())
        lockReason = contentLockReason(content);
    m_encoding = content.encoding;
    m_lineEnding = content.lineEnding;
    return content.text;
}

QString TextViewer::loadClean(const QString& path, qint64 length, QString& error)
{
    QFile file;
    if (!OpenFileForReading(file, path, &error)) {
        error += QLatin1Char(':');
        return {};
    }
    const std::optional<qint64> limit = TextLimitBytes(m_look.limitText);
    const int w = qMax(1, WidthTwips(picSrch));
    const qint64 chunks = length / w;
    if (chunks > 1) {
        const qint64 step = *limit / chunks;
        placeProgress(0, { 0, 90, 0, kSearchBarHeight - 90 });
        placeProgress(1, { 0, 0, 0, 90 });
        placeProgress(2, { int(qMin<qint64>(step, w)), 0, 50, 90 });
    }
    setSearchControlsVisible(false);
    picSrch->repaint();

    CleanAsciiConverter converter(*limit);
    qint64 scanned = 0;
    while (!file.atEnd()) {
        const QByteArray block = file.read(kCleanBlock);
        if (block.isEmpty())
            break;
        scanned += block.size();
        if (!converter.feed(block)) {
            Prompts::instance().messageBox(this, QMessageBox::Information,
                QApplication::applicationName(), CleanAsciiOverLimitMessage(m_look.limitText));
            break;
        }
        if (chunks > 1) {
            TwipsRect scan { 0, 90, int(scanned / chunks), kSearchBarHeight - 90 };
            TwipsRect produced { 0, 0, int(converter.output().size() / chunks), 90 };
            MoveTwips(lblProg[0], scan);
            MoveTwips(lblProg[1], produced);
            picSrch->repaint();
        }
    }
    setSearchControlsVisible(true);
    m_encoding = TextEncoding::Utf8;
    return QString::fromLatin1(converter.output());
}

void TextViewer::showListing(const QString& text)
{
    resetBox();
    show();
    layoutSearchBar();
    for (QLabel* bar : lblProg)
        bar->hide();
    setSearchControlsVisible(true);
    rtbViewer->setPlainText(text);
    // Editable like any loaded text, but with no tag it is never saved.
    setLocked(false);
    setModified(false);
}

void TextViewer::showDocument(QTextDocument* document, qint64 fileLength, qint64 readBytes)
{
    resetBox();
    show();
    layoutSearchBar();
    for (QLabel* bar : lblProg)
        bar->hide();
    setSearchControlsVisible(true);
    const bool cut = readBytes < fileLength;
    if (cut) {
        // Navy: the part of the file read; red: the part left out.
        const int w = qMax(1, WidthTwips(picSrch));
        const int loaded
            = int(qint64(w) * qMax<qint64>(0, readBytes) / qMax<qint64>(1, fileLength));
        placeProgress(1, { 0, 0, loaded, 90 });
        placeProgress(2, { loaded, 0, w - loaded, 90 });
    }
    rtbViewer->setDocument(document);
    // The box's own document stays its parent's; the new one belongs to the box.
    document->setParent(rtbViewer);
    setLocked(
        cut, cut ? QStringLiteral("Read-only: only the start of the file was read.") : QString());
    setModified(false);
}

// ------------------------------------------------------------------ search

void TextViewer::setSelStart(int position)
{
    QTextCursor c = rtbViewer->textCursor();
    c.setPosition(qBound(0, position, rtbViewer->document()->characterCount() - 1));
    rtbViewer->setTextCursor(c);
}

// Only the current match is marked; the mark is no edit of the text.
void TextViewer::markMatch(const QTextCursor& match, const QColor& colour)
{
    QTextEdit::ExtraSelection mark;
    mark.cursor = match;
    mark.format.setForeground(colour);
    mark.format.setFontWeight(m_look.searchBold ? QFont::Bold : QFont::Normal);
    rtbViewer->setExtraSelections({ mark });
}

bool TextViewer::searchNext(const QString& text)
{
    if (text.isEmpty())
        return false;
    const bool dirty = isModified();
    const int from = rtbViewer->textCursor().selectionStart() + 1;
    const QTextCursor found = rtbViewer->document()->find(text, from);
    bool hit = false;
    if (found.isNull()) {
        Prompts::instance().beep();
        setSelStart(0);
    } else {
        markMatch(found, kMatchColour);
        setSelStart(found.selectionStart());
        rtbViewer->ensureCursorVisible();
        hit = true;
    }
    setModified(dirty);
    return hit;
}

void TextViewer::cmdSrch_Click(int index)
{
    int pos = 0;
    if (index == 0 && !txtSrch->text().isEmpty()) {
        pos = searchNext(txtSrch->text()) ? rtbViewer->textCursor().position() : -1;
    } else if (index == 1) {
        setSelStart(0);
    }
    // An empty search, "Top" and a match at the very start all end at the top.
    if (pos == 0) {
        Prompts::instance().beep();
        setSelStart(0);
    }
}

void TextViewer::txtSrch_Change()
{
    const QString text = txtSrch->text();
    if (text.isEmpty())
        return;
    const bool dirty = isModified();
    const QTextCursor found
        = rtbViewer->document()->find(text, rtbViewer->textCursor().selectionStart());
    if (found.isNull()) {
        rtbViewer->setExtraSelections({});
        Prompts::instance().beep();
        setSelStart(0);
    } else {
        markMatch(found, kTypingMatchColour);
        rtbViewer->setTextCursor(found);
        rtbViewer->ensureCursorVisible();
    }
    setModified(dirty);
}

// -------------------------------------------------------------- save back

void TextViewer::saveBack()
{
    if (m_saving || !isModified())
        return;
    m_saving = true;
    // A file that went or was replaced while shown is still asked about: the
    // save then says where the edit is kept, rather than dropping it.
    if (m_tag.isEmpty()) {
        setModified(false);
        m_saving = false;
        return;
    }
    Prompts& prompts = Prompts::instance();
    QString wrote; // what the save wrote, for the lists to show
    const auto answer
        = prompts.messageBox(this, QMessageBox::Question, QStringLiteral("Save File?"),
            DisplayFileName(m_tag), QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
        bool encoded = false;
        const QByteArray bytes = EncodeTextFile(boxText(), m_encoding, m_lineEnding, &encoded);
        if (!encoded) {
            failSave(QStringLiteral("The text holds characters that the file's encoding cannot "
                                    "hold; the file was not changed."));
        } else {
            // A copy that cannot lie beside the file goes where the close
            // never deletes it.
            const RewriteOutcome out = RewriteFileInPlace(
                m_tag, bytes, m_loaded, [] { return MakeWorkingFolder(WorkingFolder::KeptEdits); },
                [&] {
                    return prompts.messageBox(this, QMessageBox::Warning,
                               QStringLiteral("Save File?"),
                               QStringLiteral("%1\n\nhas been changed on disk since it was "
                                              "loaded. Overwrite it with the edited text?")
                                   .arg(DisplayFileName(m_tag)),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                        == QMessageBox::Yes;
                });
            QString failure;
            wrote = out.status == RewriteOutcome::Written ? m_tag : out.backup;
            if (out.status == RewriteOutcome::Written)
                m_loaded = out.identity;
            else if (out.status == RewriteOutcome::Declined)
                failure = QStringLiteral("The file was not changed.");
            else
                failure = out.error;
            if (!failure.isEmpty()) {
                failure += out.backup.isEmpty() ? QStringLiteral(" The edit was not saved.")
                                                : QStringLiteral(" The edited text is kept in %1")
                                                      .arg(DisplayFileName(out.backup));
                failSave(failure);
            }
        }
    }
    setModified(false);
    m_saving = false;
    if (!wrote.isEmpty())
        emit written(wrote);
}

void TextViewer::failSave(const QString& failure)
{
    // Named, as the questions before it name it: the panel may show another by now.
    Prompts::instance().messageBox(this, QMessageBox::Warning, QApplication::applicationName(),
        DisplayFileName(m_tag) + QStringLiteral("\n\n") + failure);
}

bool TextViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == rtbViewer) {
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // A menu or another program taking the focus is no leaving.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                saveBack();
        } else if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
            rtbViewer->setTextColor(locked() ? m_look.altFore : m_look.fore);
        }
    }
    return QWidget::eventFilter(watched, event);
}
