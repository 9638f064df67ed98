/*
 * Shows a file, a listing or a ready document in one of two boxes, with a search bar below and a
 * lock notice above; m_rich says which box is in use. Each way of showing starts with resetBox,
 * which stops a running load and ends a running search. For a file, showTextFile only checks,
 * prepares m_loadState and starts m_load; text, bars and result then come in through loadRead,
 * loadProgress and loadFinished. Only loadFinished sets m_tag, the path to save to. When a box
 * loses the focus, eventFilter calls saveBack, which asks and then writes the edit.
 */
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
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "panel/viewers/CleanAscii.h"
#include "panel/viewers/TextLinesEdit.h"
#include "platform/files/NativeFile.h"
#include "platform/files/NativeName.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/ScreenFont.h"
#include "platform/shell/Twips.h"

namespace {

// A text this large that leaves the box gives its memory back to the system.
constexpr qint64 kTrimAfterChars = qint64(1) << 20;
const QColor kMatchColour(0x00, 0xFF, 0x00); // "Next"
const QColor kTypingMatchColour(0x48, 0xFF, 0x04); // live search

// The hourglass for the time of a load.
class BusyCursor {
public:
    // Qt stacks override cursors, so each one set needs one restore; tying the pair to a scope
    // gives it on every way out.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// Without the auto-fill a label leaves its Window colour unpainted, and the bars, which hold no
// text, would not be seen.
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
    // The first reason that holds is the one shown: a UTF-16 file with mixed line ends is reported
    // as UTF-16 only.
    if (content.encoding == TextEncoding::Utf16LE || content.encoding == TextEncoding::Utf16BE)
        return QStringLiteral("UTF-16 text is shown as text but not edited");
    if (content.encoding == TextEncoding::Utf32LE || content.encoding == TextEncoding::Utf32BE)
        return QStringLiteral("UTF-32 text is shown as text but not edited");
    if (content.hadNul)
        return QStringLiteral("Read-only: the file holds zero bytes, shown as \u00FA.");
    // encodedText writes one line ending, m_lineEnding, for the whole text, so a mixture cannot be
    // kept.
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

// enterEvent and leaveEvent only switch m_hot and ask for a repaint; the caption's colour is
// chosen here from the palette in force at that moment.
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

// Qt sends the release to the widget that was pressed even when the pointer has left it, so the
// position is tested: dragging off the button before letting go cancels the click.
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
    // The filter is how saveBack learns that the focus leaves a box, so both boxes need it.
    rtbViewer->installEventFilter(this);
    rtbViewer->hide();
    txtViewer = new TextLinesEdit(this);
    txtViewer->setObjectName(QStringLiteral("txtViewer"));
    txtViewer->installEventFilter(this);

    lblLocked = new QLabel(this);
    lblLocked->setObjectName(QStringLiteral("lblLocked"));
    // Wrapping lets a long reason take several lines in a narrow window; layoutSearchBar asks
    // heightForWidth for the room this needs.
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
    // By index: 0 is green, 1 navy, 2 red. In a plain load 0 stands for the whole and 1 and 2 for
    // the parts read and left out; in a clean-ASCII load 0 shows bytes scanned, 1 the text
    // produced and 2 the place of the limit.
    const std::array<QColor, 3> barColours { QColor(0, 0x80, 0), QColor(0, 0, 0x80),
        QColor(0xC0, 0, 0) };
    for (int i = 0; i < 3; ++i) {
        lblProg[i] = new QLabel(picSrch);
        lblProg[i]->setObjectName(QStringLiteral("lblProg%1").arg(i));
        setBarColour(lblProg[i], barColours[i]);
        lblProg[i]->hide();
    }

    m_load = new TextFileLoad(this);
    connect(m_load, &TextFileLoad::textRead, this, &TextViewer::loadRead);
    // What was appended before a restart must go, or the text sent after it would be added behind
    // the old start.
    connect(m_load, &TextFileLoad::restarted, this, [this] { txtViewer->setPlainText(QString()); });
    connect(m_load, &TextFileLoad::progress, this, &TextViewer::loadProgress);
    connect(m_load, &TextFileLoad::finished, this, &TextViewer::loadFinished);

    connect(cmdSrch[0], &SearchButton::clicked, this, [this] { cmdSrch_Click(0); });
    connect(cmdSrch[1], &SearchButton::clicked, this, [this] { cmdSrch_Click(1); });
    // Each change of the search text runs the live search, which may stay on the same match;
    // Return acts as "Next" and moves on from it.
    connect(txtSrch, &QLineEdit::textChanged, this, [this] { txtSrch_Change(); });
    connect(txtSrch, &QLineEdit::returnPressed, this, [this] { cmdSrch_Click(0); });
    hide();
}

TextViewer::~TextViewer() = default;

void TextViewer::resizeEvent(QResizeEvent*)
{
    layoutSearchBar();
}

// The two branches have different pointer types, so one is cast to the common base for the
// conditional to compile.
QAbstractScrollArea* TextViewer::box() const
{
    return m_rich ? static_cast<QAbstractScrollArea*>(rtbViewer) : txtViewer;
}

QWidget* TextViewer::boxViewport() const
{
    return box()->viewport();
}

// layoutSearchBar gives a geometry to the box in use only, so the one just shown has to be laid
// out here.
void TextViewer::useRichBox(bool rich)
{
    m_rich = rich;
    rtbViewer->setVisible(rich);
    txtViewer->setVisible(!rich);
    layoutSearchBar();
}

QString TextViewer::text() const
{
    return m_rich ? rtbViewer->toPlainText() : txtViewer->toPlainText();
}

// An empty QTextDocument still has one block; an empty box is reported as 0 lines, not 1.
qint64 TextViewer::shownLineCount() const
{
    if (m_rich)
        return rtbViewer->document()->isEmpty() ? 0 : rtbViewer->document()->blockCount();
    return txtViewer->lines().isEmpty() ? 0 : txtViewer->rowCount();
}

// Stacks the lock notice, the box and the search bar from top to bottom. With a height of 300, a
// bar of 30 and a notice of 20 pixels, the box starts at 20 and is 250 high, and the bar starts at
// 270. In a window too low for all of them qMax keeps the box's height from going negative.
void TextViewer::layoutSearchBar()
{
    const int barHeight = TwipsToPixels(this, kSearchBarHeight);
    // isHidden tells whether the label itself was hidden. isVisible would also be false while the
    // whole viewer is hidden, and a layout done then would leave the notice no room.
    const int lockHeight = lblLocked->isHidden() ? 0 : lblLocked->heightForWidth(width());
    lblLocked->setGeometry(0, 0, width(), lockHeight);
    box()->setGeometry(0, lockHeight, width(), qMax(0, height() - barHeight - lockHeight));
    // The bar gets its new width before SearchBarLayout is asked, as the places of the field and
    // buttons are worked out from WidthTwips(picSrch).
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

// The bars share the strip with each other and with the search controls; raising puts the one
// placed last on top where they overlap.
void TextViewer::placeProgress(int index, const TwipsRect& r)
{
    MoveTwips(lblProg[index], r);
    lblProg[index]->show();
    lblProg[index]->raise();
}

// Also true while a file loads, since showTextFile makes the plain box read-only before the load
// starts; lockReason is still empty then.
bool TextViewer::locked() const
{
    return m_rich ? rtbViewer->isReadOnly() : txtViewer->isReadOnly();
}

QString TextViewer::lockReason() const
{
    return lblLocked->isHidden() ? QString() : lblLocked->text();
}

// Both boxes are set, so that the state is right whichever one is shown. The notice appears only
// for a lock that has a reason, and the layout follows at once because the notice takes its height
// from the box.
void TextViewer::setLocked(bool locked, const QString& reason)
{
    rtbViewer->setReadOnly(locked);
    txtViewer->setReadOnly(locked);
    lblLocked->setText(reason);
    lblLocked->setVisible(locked && !reason.isEmpty());
    layoutSearchBar();
    for (QWidget* b : { static_cast<QWidget*>(rtbViewer), static_cast<QWidget*>(txtViewer) }) {
        QPalette pal = b->palette();
        pal.setColor(QPalette::Text, locked ? m_look.altFore : m_look.fore);
        pal.setColor(QPalette::Base, m_look.back);
        b->setPalette(pal);
    }
}

bool TextViewer::isModified() const
{
    return m_rich ? rtbViewer->document()->isModified() : txtViewer->isModified();
}

// The flag goes to the box in use and is cleared on the other, so that no stale flag shows up
// after a switch. Callers that change the box must therefore call useRichBox first.
void TextViewer::setModified(bool modified)
{
    rtbViewer->document()->setModified(modified && m_rich);
    txtViewer->setModified(modified && !m_rich);
}

bool TextViewer::loading() const
{
    return m_load->running();
}

void TextViewer::resetBox()
{
    // findText compares this number after each round of events and gives up its search when the
    // text has been replaced.
    ++m_serial;
    // The load has to stop before the boxes are emptied, or a further slice could land in the text
    // shown next.
    m_load->stop();
    // Taken before the clear, after which the size of the text let go is no longer known.
    const qint64 held = txtViewer->lines().size();
    txtViewer->clear();
    rtbViewer->clear();
    rtbViewer->setExtraSelections({});
    // A large text just let go: its pages go back to the system at once.
#ifdef __GLIBC__
    if (held >= kTrimAfterChars)
        malloc_trim(0);
#else
    Q_UNUSED(held);
#endif
    m_tag.clear();
    m_loaded = {};
    m_encoding = TextEncoding::Utf8;
    m_lineEnding = "\n";
    // The design's "Terminal" 6 is rarely installed: the desktop's fixed
    // font then, at the desktop's size at least.
    const QFont font = ScreenFont(m_look.fontName, m_look.fontSize, false, FontPitch::Fixed);
    // showDocument may have put another document into the box since the last reset, so the font is
    // set anew on the one in place.
    rtbViewer->document()->setDefaultFont(font);
    txtViewer->setFont(font);
    // Tab stops every eight characters, so that listings line up in columns.
    rtbViewer->setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * 8);
    // Drops the format that typed text would take on, such as the colour eventFilter sets on the
    // Down key.
    rtbViewer->setCurrentCharFormat(QTextCharFormat());
    useRichBox(false);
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
    if (m_rich)
        rtbViewer->selectAll();
    else
        txtViewer->selectAll();
}

// The message takes the place of the text. Callers get here with m_tag still empty from resetBox,
// so saveBack can never write the message into the file it names.
void TextViewer::showFailure(const QString& path, const QString& reason)
{
    txtViewer->setPlainText(reason + QLatin1Char(' ') + DisplayFileName(path));
    setModified(false);
}

// `ok` must not be null. It turns false as soon as one piece cannot be encoded, and the bytes
// returned are then not fit to be written; saveBack checks it before it touches the file.
QByteArray TextViewer::encodedText(bool* ok) const
{
    // Piece by piece, so that a large text is not held twice more.
    QByteArray bytes;
    // Room for two bytes a character, capped at 1 GiB: a million characters reserve two million
    // bytes. It only saves regrowing; the array still grows when the text needs more.
    bytes.reserve(qsizetype(qMin<qint64>(txtViewer->lines().size() * 2, qint64(1) << 30)));
    bool all = true;
    txtViewer->lines().forEachPiece([&](QStringView piece) {
        bool pieceOk = false;
        bytes += EncodeTextFile(piece.toString(), m_encoding, m_lineEnding, &pieceOk);
        all = all && pieceOk;
    });
    *ok = all;
    return bytes;
}

// Returns true on each path, failures included, because a failure is shown as text in the box.
// True therefore does not mean that the file is loaded: that is settled later, in loadFinished.
bool TextViewer::showTextFile(const QString& path, bool cleanAscii)
{
    // Lives until the function returns, so the early returns below take the hourglass off as well.
    BusyCursor busy;
    resetBox();
    show();
    layoutSearchBar();
    for (QLabel* bar : lblProg)
        bar->hide();
    setSearchControlsVisible(true);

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
    // A clean extract never counts as over the limit here, whatever the file's size: its limit
    // holds for the text produced, and loadFinished reports when that was reached.
    const bool overLimit = !(length < TextLimitFits(m_look.limitText) || cleanAscii);
    if (overLimit)
        readLength = *limit;
    // What the text would take is known before a byte is read: a text that
    // cannot fit in the memory left says so instead.
    const qint64 need
        = TextMemoryNeed(cleanAscii ? qMin(length, *limit) : qMin(length, readLength + 1));
    const qint64 free = AvailableMemoryBytes();
    // A negative `free` skips the check, and the load goes ahead.
    if (free >= 0 && need > free) {
        showFailure(path, TextTooLargeMessage(need, free));
        return true;
    }

    if (cleanAscii) {
        lock = QStringLiteral("Read-only: the clean-ASCII extract of the file.");
        const int w = qMax(1, WidthTwips(picSrch));
        // Bytes of the file per twip of the bar. A file of 1,000,000 bytes on a bar 5000 wide
        // gives 200; with a limit of 100,000 the red mark then stands at 500. loadProgress divides
        // by the same number, so the navy bar meets the mark when the text produced reaches the
        // limit. Files shorter than two bar widths get no bars.
        const qint64 chunks = length / w;
        if (chunks > 1) {
            const qint64 step = *limit / chunks;
            placeProgress(0, { 0, 90, 0, kSearchBarHeight - 90 });
            placeProgress(1, { 0, 0, 0, 90 });
            // A limit beyond the end of the scale puts the mark at the bar's right end; taking the
            // minimum in 64 bits also keeps the conversion to int in range.
            placeProgress(2, { int(qMin<qint64>(step, w)), 0, 50, 90 });
        }
        // The green bar takes the height of the search controls during a clean extract. Whoever
        // ends the load must show them again: loadFinished does, and so does the failed start
        // below.
        setSearchControlsVisible(false);
    } else {
        // The green bar grows as the file comes in.
        placeProgress(0, { 0, 0, 0, 90 });
        // Over the limit need not mean cut: when the limit equals the file's length, readLength is
        // not below it, the whole file is read, and the second wording is used.
        if (overLimit) {
            lock = readLength < length
                ? QStringLiteral("Read-only: only the start of this %1-byte file is shown; the "
                                 "Text Box Limit is %2.")
                      .arg(length)
                      .arg(m_look.limitText)
                : QStringLiteral("Read-only: the file reaches the Text Box Limit (%1).")
                      .arg(m_look.limitText);
        }
    }
    // Kept in a member because the load's signals arrive in other methods, and set before the
    // start so that they never see the state of the file before. The last field is true when the
    // file is not writable or lacks its owner's write bit.
    m_loadState = { path, cleanAscii, lock, length, *limit, !info.writable || !info.ownerWrite };
    // Nothing is edited before the whole of it is in; the colour is the
    // normal one until the text turns out locked.
    txtViewer->setReadOnly(true);
    QString error;
    // The clean extract reads the whole file and ends at the limit.
    if (!m_load->start(
            path, length, cleanAscii ? *limit : readLength, overLimit, cleanAscii, &error)) {
        setSearchControlsVisible(true);
        showFailure(path, error + QLatin1Char(':'));
        return true;
    }
    // saveBack hands this to RewriteFileInPlace, together with the question to ask if the file on
    // disk has changed since.
    m_loaded = m_load->identity();
    return true;
}

void TextViewer::loadRead(const QString& text)
{
    // The clean extract breaks its runs with CR LF.
    if (m_loadState.cleanAscii)
        txtViewer->appendText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    else
        txtViewer->appendText(text);
}

// Only resizes bars that showTextFile has placed. In a plain load the green bar is the share
// scanned: 500 of 2000 bytes on a bar 3000 wide gives 750.
void TextViewer::loadProgress(qint64 scanned)
{
    const LoadState& s = m_loadState;
    const int w = qMax(1, WidthTwips(picSrch));
    // At least 1, so that an empty file does not divide by zero; qMin below keeps the bar within
    // the strip if more is scanned than the length first found.
    const qint64 length = qMax<qint64>(1, s.length);
    if (s.cleanAscii) {
        // The same scale as in showTextFile, and the same test, so bars that were not placed are
        // left alone.
        const qint64 chunks = s.length / w;
        if (chunks > 1) {
            MoveTwips(lblProg[0], { 0, 90, int(scanned / chunks), kSearchBarHeight - 90 });
            MoveTwips(lblProg[1], { 0, 0, int(m_load->cleanProduced() / chunks), 90 });
        }
        return;
    }
    MoveTwips(lblProg[0], { 0, 0, int(qint64(w) * qMin(scanned, length) / length), 90 });
}

void TextViewer::loadFinished(const TextFileLoad::Outcome& outcome)
{
    const LoadState& s = m_loadState;
    // Reasons are taken in order: the limit or the clean extract from showTextFile, then the
    // content, then the write protection. A read error replaces whichever was found before it, as
    // the text is then incomplete.
    QString lock = s.lock;
    if (s.cleanAscii) {
        setSearchControlsVisible(true);
        m_encoding = TextEncoding::Utf8;
        if (outcome.overLimit)
            Prompts::instance().messageBox(this, QMessageBox::Information,
                QApplication::applicationName(), CleanAsciiOverLimitMessage(m_look.limitText));
    } else {
        const TextProgressBars bars = TextLoadProgress(s.length, s.limit, WidthTwips(picSrch));
        // Cut: navy for the part loaded and red for the part left out take the place of the green
        // bar of the load.
        if (bars.cut) {
            lblProg[0]->hide();
            placeProgress(1, bars.loaded);
            placeProgress(2, bars.left);
        } else {
            placeProgress(0, bars.whole);
        }
        if (lock.isEmpty())
            lock = contentLockReason(outcome.facts);
        m_encoding = outcome.facts.encoding;
        m_lineEnding = outcome.facts.lineEnding;
    }
    if (!outcome.error.isEmpty()) {
        // Nothing came in, so the error becomes the text. Returning here leaves the box read-only,
        // as showTextFile set it, and m_tag empty.
        if (txtViewer->lines().isEmpty()) {
            showFailure(s.path, outcome.error + QLatin1Char(':'));
            return;
        }
        lock = QStringLiteral("Read-only: the file could not be read to its end (%1).")
                   .arg(outcome.error);
    }
    // Without its owner's write bit a file counts as read-only, even for root.
    if (lock.isEmpty() && s.writeProtected)
        lock = QStringLiteral("Read-only: the file is write-protected.");
    setLocked(!lock.isEmpty(), lock);
    // From here on an edit belongs to a file; until now saveBack would have had nowhere to write
    // it.
    m_tag = s.path;
    setModified(false);
}

// Readies an empty box for text that comes through appendListing, in one piece or many.
void TextViewer::beginListing()
{
    resetBox();
    show();
    layoutSearchBar();
    for (QLabel* bar : lblProg)
        bar->hide();
    setSearchControlsVisible(true);
    // Editable like any loaded text, but with no tag it is never saved.
    setLocked(false);
}

// Each piece is converted by itself, so a caller must not split a CR LF between two calls.
void TextViewer::appendListing(const QString& text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtViewer->appendText(lines);
}

void TextViewer::showListing(const QString& text)
{
    beginListing();
    appendListing(text);
    setModified(false);
}

// Needs no setModified, unlike showListing: setPlainText clears the flag itself.
void TextViewer::showNotice(const QString& text)
{
    beginListing();
    txtViewer->setPlainText(text);
}

void TextViewer::showDocument(QTextDocument* document, qint64 fileLength, qint64 readBytes)
{
    resetBox();
    show();
    useRichBox(true);
    for (QLabel* bar : lblProg)
        bar->hide();
    setSearchControlsVisible(true);
    const bool cut = readBytes < fileLength;
    if (cut) {
        // Navy: the part of the file read; red: the part left out.
        const int w = qMax(1, WidthTwips(picSrch));
        // The share of the strip for the part read: 1000 of 4000 bytes on a width of 6000 gives
        // 1500, which leaves 4500 for the red bar. The qMax calls guard against a negative count
        // and a length of zero.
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
    // Comes after useRichBox(true), so that it reaches the new document. m_tag stays empty, and
    // saveBack never writes a rich text in any case.
    setModified(false);
}

// ------------------------------------------------------------------ search

void TextViewer::setSelStart(qint64 position)
{
    if (!m_rich) {
        txtViewer->setCursorPosition(position);
        return;
    }
    QTextCursor c = rtbViewer->textCursor();
    // The count includes the document's closing paragraph mark: "abc" counts 4, and 3 is the last
    // place a cursor can stand. Positions outside are moved to the nearest end.
    c.setPosition(
        int(qBound<qint64>(0, position, qint64(rtbViewer->document()->characterCount()) - 1)));
    rtbViewer->setTextCursor(c);
}

qint64 TextViewer::selectionStart() const
{
    return m_rich ? rtbViewer->textCursor().selectionStart() : txtViewer->selectionStart();
}

// Only the current match is marked; the mark is no edit of the text.
void TextViewer::markMatch(qint64 start, qint64 length, const QColor& colour)
{
    const bool bold = m_look.searchBold;
    if (!m_rich) {
        txtViewer->setMark(start, length, colour, bold);
        return;
    }
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(rtbViewer->document());
    mark.cursor.setPosition(int(start));
    mark.cursor.setPosition(int(start + length), QTextCursor::KeepAnchor);
    mark.format.setForeground(colour);
    mark.format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    // The list replaces the one before it, so the former match loses its colour without a call to
    // clearMatch.
    rtbViewer->setExtraSelections({ mark });
}

void TextViewer::clearMatch()
{
    if (m_rich)
        rtbViewer->setExtraSelections({});
    else
        txtViewer->clearMark();
}

// The first match at or after `from`, case ignored: -1 when there is none,
// -2 when the search was overtaken (another search, another text). A long
// search lets the window go on between its parts.
qint64 TextViewer::findText(const QString& text, qint64 from)
{
    if (m_rich) {
        // QTextDocument::find ignores case unless told otherwise, and it runs to its end without
        // handling events, so -2 never comes from this branch.
        const QTextCursor found = rtbViewer->document()->find(text, int(from));
        return found.isNull() ? -1 : found.selectionStart();
    }
    // processEvents below may deliver a new letter or another file while this search is still on
    // the stack. The inner call raises m_searchSerial, or resetBox raises m_serial, and the outer
    // search sees the difference and stops.
    const quint64 search = ++m_searchSerial;
    const quint64 shown = m_serial;
    // The viewer itself may be deleted during those events, so `self` is tested before its members
    // are read. For the same reason a caller that gets -2 must return without touching the viewer.
    QPointer<TextViewer> self(this);
    return txtViewer->lines().find(text, from, Qt::CaseInsensitive, [&] {
        QCoreApplication::processEvents();
        return self && self->m_searchSerial == search && self->m_serial == shown;
    });
}

void TextViewer::ensureCursorVisible()
{
    if (m_rich)
        rtbViewer->ensureCursorVisible();
    else
        txtViewer->ensureCursorVisible();
}

bool TextViewer::searchNext(const QString& text)
{
    if (text.isEmpty())
        return false;
    // Read before the search and put back after it, so that marking and moving alone never make
    // saveBack ask.
    const bool dirty = isModified();
    // One past the start of the selection, so that the current match is not found again.
    // Overlapping matches still count: in "aaa" a search for "aa" goes from 0 to 1.
    const qint64 found = findText(text, selectionStart() + 1);
    if (found == -2)
        return false;
    bool hit = false;
    if (found < 0) {
        Prompts::instance().beep();
        // Back at the top, so that pressing "Next" again goes through the text once more.
        setSelStart(0);
    } else {
        markMatch(found, text.size(), kMatchColour);
        setSelStart(found);
        ensureCursorVisible();
        hit = true;
    }
    setModified(dirty);
    return hit;
}

void TextViewer::cmdSrch_Click(int index)
{
    // Stays 0 for "Top" and for an empty field. A failed or overtaken search gives -1 and so skips
    // the last block; after a failed one searchNext has already beeped and moved to the top.
    qint64 pos = 0;
    if (index == 0 && !txtSrch->text().isEmpty()) {
        pos = searchNext(txtSrch->text()) ? cursorPosition() : -1;
    } else if (index == 1) {
        setSelStart(0);
    }
    // An empty search, "Top" and a match at the very start all end at the top.
    if (pos == 0) {
        Prompts::instance().beep();
        setSelStart(0);
    }
}

qint64 TextViewer::cursorPosition() const
{
    return m_rich ? rtbViewer->textCursor().position() : txtViewer->cursorPosition();
}

void TextViewer::txtSrch_Change()
{
    const QString text = txtSrch->text();
    if (text.isEmpty())
        return;
    const bool dirty = isModified();
    // From the start of the selection itself, not one past it: with "ca" found at 5, typing "r"
    // looks for "car" from 5 again and stays there if it fits.
    const qint64 found = findText(text, selectionStart());
    if (found == -2)
        return;
    if (found < 0) {
        clearMatch();
        Prompts::instance().beep();
        setSelStart(0);
    } else {
        markMatch(found, text.size(), kTypingMatchColour);
        // The match is selected, so that the next letter searches from it.
        if (m_rich) {
            QTextCursor c(rtbViewer->document());
            c.setPosition(int(found));
            c.setPosition(int(found + text.size()), QTextCursor::KeepAnchor);
            rtbViewer->setTextCursor(c);
        } else {
            // The first call drops the old selection and sets the anchor at the match's start; the
            // second keeps that anchor and moves the cursor to its end.
            txtViewer->setCursorPosition(found);
            txtViewer->setCursorPosition(found + text.size(), true);
        }
        ensureCursorVisible();
    }
    setModified(dirty);
}

// -------------------------------------------------------------- save back

void TextViewer::saveBack()
{
    // The questions below let events run, and a loss of focus then leads back here; m_saving makes
    // that inner call return at once. Each way out after this point has to clear it.
    if (m_saving || !isModified())
        return;
    m_saving = true;
    // A file that went or was replaced while shown is still asked about: the
    // save then says where the edit is kept, rather than dropping it.
    if (m_tag.isEmpty() || m_rich) {
        // A listing or a rich text has no file to go to: the flag is dropped without a question,
        // and the text stays in the box.
        setModified(false);
        m_saving = false;
        return;
    }
    Prompts& prompts = Prompts::instance();
    QString wrote; // what the save wrote, for the lists to show
    bool nowhere = false; // the edit reached neither the file nor a copy: it stays here
    const auto answer
        = prompts.messageBox(this, QMessageBox::Question, QStringLiteral("Save File?"),
            DisplayFileName(m_tag), QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // "No" leaves `nowhere` false, so the flag is cleared below and the edit, still in the box, is
    // not asked about again until the text changes.
    if (answer == QMessageBox::Yes) {
        bool encoded = false;
        const QByteArray bytes = encodedText(&encoded);
        // One character that cannot be encoded stops the whole save before the file is opened for
        // it.
        if (!encoded) {
            nowhere = true;
            failSave(QStringLiteral("The text holds characters that the file's encoding cannot "
                                    "hold; the file was not changed. The edit stays here."));
        } else {
            // A copy that cannot lie beside the file goes where the close
            // never deletes it.
            const RewriteOutcome out = RewriteFileInPlace(
                m_tag, bytes, m_loaded, [] { return MakeWorkingFolder(WorkingFolder::KeptEdits); },
                [&] {
                    // "No" is the default button, so a hasty Return does not choose to overwrite a
                    // file that someone else has changed.
                    return prompts.messageBox(this, QMessageBox::Warning,
                               QStringLiteral("Save File?"),
                               QStringLiteral("%1\n\nhas been changed on disk since it was "
                                              "loaded. Overwrite it with the edited text?")
                                   .arg(DisplayFileName(m_tag)),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                        == QMessageBox::Yes;
                });
            QString failure;
            // Without a write this is the path of the kept copy, or empty when there is none;
            // written() is then not emitted.
            wrote = out.status == RewriteOutcome::Written ? m_tag : out.backup;
            // The file now carries the state of this save; comparing the next save with the
            // identity from the load would take our own write for a foreign change.
            if (out.status == RewriteOutcome::Written)
                m_loaded = out.identity;
            else if (out.status == RewriteOutcome::Declined)
                failure = QStringLiteral("The file was not changed.");
            else
                failure = out.error;
            if (!failure.isEmpty()) {
                // An edit kept in a copy counts as saved and the flag goes; only one that was kept
                // nowhere stays modified.
                nowhere = out.backup.isEmpty();
                failure += nowhere ? QStringLiteral(" The edit was not saved; it stays here, to be "
                                                    "saved again or copied.")
                                   : QStringLiteral(" The edited text is kept in %1")
                                         .arg(DisplayFileName(out.backup));
                failSave(failure);
            }
        }
    }
    // Leaving the text again offers the save again.
    setModified(nowhere);
    // Cleared before the signal, so that a save set off by a receiver of written() is not turned
    // away.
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
    // The filter runs before the box handles the event. It only watches: the base class's result
    // is returned, and the box still gets the key or the focus change.
    if (watched == rtbViewer || watched == txtViewer) {
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // A menu or another program taking the focus is no leaving.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                saveBack();
        } else if (watched == rtbViewer && event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
            // Sets the colour of the current format, which the text typed next takes on.
            rtbViewer->setTextColor(locked() ? m_look.altFore : m_look.fore);
        }
    }
    return QWidget::eventFilter(watched, event);
}
