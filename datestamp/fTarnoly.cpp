/*
 * Builds the window in code, fills its three date rows and stamps the checked files. The rows get
 * their text from the clock label, from a right-clicked file or from typing, and that text is the
 * only store of the dates: it is parsed again when the files are changed. Construction has a fixed
 * order: controls first, then the folder, then the clock label, then the rows copied from it.
 * Focus changes of the date boxes and double clicks in the list arrive through one event filter.
 */
#include "datestamp/fTarnoly.h"

#include "datestamp/mDateStamp.h"
#include "datestamp/mFileTimes.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/Twips.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

using namespace Tarnoly;

const QString fTarnoly::kCaption = QStringLiteral("Created, Accessed and Modified DateTimes");

namespace {

constexpr int kFormWidth = 7650;
constexpr int kListWidth = 7545; // the file list, twips
constexpr int kFormHeight = 5970;

// Screen rows stand in the order created, modified, accessed.
constexpr int kLabelTop[3] = { 240, 900, 570 };
// The index is the row number, not the place on screen: row 1 (accessed) at 870 twips lies below
// row 2 (modified) at 540. The tab order therefore runs 0, 2, 1.
constexpr int kBoxTop[3] = { 240, 870, 540 };
const char* const kRowCaption[3] = { "Date Created", "Last Accessed", "Last Modified" };

QIcon UpIcon()
{
    QIcon icon = QIcon::fromTheme(QStringLiteral("go-up"));
    if (!icon.isNull())
        return icon;
    // Drawn arrow so the button is never blank.
    QPixmap pm(16, 16);
    // A new pixmap has undefined contents, so it must be cleared before the arrow is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 96, 0));
    p.setPen(Qt::NoPen);
    const QPointF arrow[]
        = { { 8, 2 }, { 14, 9 }, { 10, 9 }, { 10, 14 }, { 6, 14 }, { 6, 9 }, { 2, 9 } };
    p.drawPolygon(arrow, 7);
    return QIcon(pm);
}

} // namespace

fTarnoly::fTarnoly(const QStringList& arguments, Clock clock, QWidget* parent)
    : QWidget(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
            | Qt::MSWindowsFixedSizeDialogHint)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    // The order matters: buildControls sets the fixed size that the centring uses, and creates the
    // widgets that Form_Load fills.
    setWindowTitle(kCaption);
    buildControls();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Form_Load(arguments);
}

fTarnoly::~fTarnoly()
{
    tmrST.setInterval(0);
}

void fTarnoly::buildControls()
{
    // The layout was drawn for a narrow 8-point face; prefer one of those.
    QFont formFont = font();
    formFont.setFamilies({ QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"),
        QStringLiteral("Arial"), formFont.family() });
    // Set before the children exist, because FitFontToWidth starts from the font each of them
    // inherits from the form.
    formFont.setPointSizeF(8);
    setFont(formFont);

    // One factor, taken from the vertical resolution, scales both directions, so the proportions
    // of the layout hold even where the two resolutions differ.
    const double tpp = TwipsPerPixel(logicalDpiY());
    auto px = [tpp](int twips) { return TwipsToPixels(twips, tpp); };
    auto place = [&](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(px(left), px(top), px(width), px(height));
    };
    setFixedSize(px(kFormWidth), px(kFormHeight));

    QFont terminal(QStringLiteral("Terminal"));
    terminal.setStyleHint(QFont::TypeWriter);
    terminal.setPointSizeF(6);
    terminal.setBold(true);

    ShLD = new PTxShList(this);
    place(ShLD, 60, 300, kListWidth, 3525);

    cmdBrowse = new QToolButton(this);
    cmdBrowse->setIcon(UpIcon());
    place(cmdBrowse, 90, -30, 465, 375);

    lblSHLD = new QLabel(QStringLiteral("RightClick a file to use it's Dates/Time Stamp"), this);
    lblSHLD->setAlignment(Qt::AlignCenter);
    place(lblSHLD, 1260, 30, 3375, 195);
    FitFontToWidth(lblSHLD, lblSHLD->text(), lblSHLD->width());

    txtFileName = new QLineEdit(QStringLiteral("No File Selected"), this);
    txtFileName->setReadOnly(true);
    // Tab passes over this box, while a click still lets the user select and copy the path.
    txtFileName->setFocusPolicy(Qt::ClickFocus);
    {
        QPalette pal = txtFileName->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Button));
        txtFileName->setPalette(pal);
    }
    place(txtFileName, 120, 3870, 7485, 315);

    // The array index doubles as the state to set: cmdCheck_Click(1) checks the items and
    // cmdCheck_Click(0) unchecks them.
    cmdCheck[1] = new QPushButton(QStringLiteral("Check All"), this);
    place(cmdCheck[1], 330, 4350, 1335, 285);
    cmdCheck[0] = new QPushButton(QStringLiteral("Uncheck All"), this);
    place(cmdCheck[0], 1800, 4350, 1335, 285);

    frsST = new CaptionFrame(QStringLiteral("System Time (Click to use)"), this);
    place(frsST, 30, 4680, 3405, 465);
    // The placeholder has month 0 and day 0, which ReadDateTimeText refuses, so it cannot reach
    // the date rows if it is clicked before the clock has filled the label.
    lblST = new ClickLabel(QStringLiteral(" 0000/00/00 00:00:00 AM"), frsST);
    lblST->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblST->setFont(terminal);
    // Without this the label would not paint its Window colour, and the palette set below would
    // change the text alone.
    lblST->setAutoFillBackground(true);
    {
        QPalette pal = lblST->palette();
        pal.setColor(QPalette::Window, QColor(255, 192, 128));
        pal.setColor(QPalette::WindowText, QColor(0, 64, 0));
        lblST->setPalette(pal);
    }
    lblST->setCursor(Qt::PointingHandCursor);
    place(lblST, 660, 240, 2205, 165);

    fraOriginal = new CaptionFrame(QStringLiteral("Original Dates (Click a file)"), this);
    place(fraOriginal, 30, 5130, 3405, 795);
    lblOriginal = new QLabel(fraOriginal);
    lblOriginal->setFont(terminal);
    lblOriginal->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(lblOriginal, 120, 300, 3165, 435);

    fraNew = new CaptionFrame(QStringLiteral("Set New Dates for checked file(s)"), this);
    place(fraNew, 3480, 4260, 4125, 1665);
    for (int r = 0; r < 3; ++r) {
        lblChange[r] = new QLabel(QLatin1String(kRowCaption[r]), fraNew);
        place(lblChange[r], 120, kLabelTop[r], 1335, 255);
        txtChange[r] = new QLineEdit(fraNew);
        place(txtChange[r], 1500, kBoxTop[r], 1695, 285);
        txtChange[r]->setTextMargins(0, 0, 0, 0);
        // The sample is a date-time of full length, so one font size serves whatever
        // FormatDateTimeText puts in the box; the 8 pixels leave room for the frame.
        FitFontToWidth(txtChange[r],
            FormatDateTimeText(WallClock(QDate(2000, 12, 28), QTime(20, 0, 0))),
            txtChange[r]->width() - 8);
        // QLineEdit has no signal for gaining focus, so eventFilter supplies both
        // txtChange_GotFocus and txtChange_LostFocus.
        txtChange[r]->installEventFilter(this);
        txtInc[r] = new QLineEdit(fraNew);
        txtInc[r]->setAlignment(Qt::AlignRight);
        place(txtInc[r], 3270, kBoxTop[r], 735, 285);
        // The row is captured by value, since the loop variable is gone by the time the signal
        // fires.
        connect(txtInc[r], &QLineEdit::textChanged, this, [this, r] { txtInc_Change(r); });
    }
    lblInc = new QLabel(QStringLiteral("Increment by.."), fraNew);
    place(lblInc, 2970, 0, 1035, 225);
    FitFontToWidth(lblInc, lblInc->text(), lblInc->width());
    lblInc->raise();
    cboInc = new QComboBox(fraNew);
    place(cboInc, 3060, 1200, 1035, 315);
    FitFontToWidth(cboInc, QStringLiteral("Second(s)"), cboInc->width() - 24);
    chkClrRO = new WrapCheckBox(QStringLiteral("Include if readonly"), fraNew);
    place(chkClrRO, 120, 1170, 1185, 465);
    cmdChange = new WrapButton(QStringLiteral("Modify Checked Files Dates Now"), fraNew);
    place(cmdChange, 1530, 1200, 1455, 435);

    // Tab order as the rows stand on screen.
    setTabOrder(txtChange[0], txtInc[0]);
    setTabOrder(txtInc[0], txtChange[2]);
    setTabOrder(txtChange[2], txtInc[2]);
    setTabOrder(txtInc[2], txtChange[1]);
    setTabOrder(txtChange[1], txtInc[1]);

    connect(&tmrST, &CIntervalTimer::Timer, this, &fTarnoly::tmrST_Timer);
    connect(lblST, &ClickLabel::clicked, this, &fTarnoly::lblST_Click);
    connect(cmdBrowse, &QToolButton::clicked, this, &fTarnoly::cmdBrowse_Click);
    for (int k = 0; k < 2; ++k) {
        connect(cmdCheck[k], &QPushButton::clicked, this, [this, k] { cmdCheck_Click(k); });
        // Releasing the mouse over either button hands the focus back to the list.
        connect(cmdCheck[k], &QPushButton::released, this, [this] { ShLD->setFocus(); });
    }
    connect(cmdChange, &QPushButton::clicked, this, &fTarnoly::cmdChange_Click);
    connect(ShLD, &PTxShList::OnListingDone, this, &fTarnoly::fitListColumns);
    connect(ShLD, &PTxShList::OnSelectionChanged, this, &fTarnoly::ShLD_OnSelectionChanged);
    connect(ShLD, &PTxShList::OnMouseUp, this, &fTarnoly::ShLD_OnMouseUp);
    // handled is a reference that the list reads back after emitting, so the slot has to run
    // inside the emit; a queued call would answer too late.
    connect(
        ShLD, &PTxShList::OnItemExecute, this, &fTarnoly::ShLD_OnItemExecute, Qt::DirectConnection);
}

void fTarnoly::fitListColumns()
{
    PTxShColumns& columns = ShLD->Columns();
    // The widths below address columns 0 to 3, so a listing with fewer columns is left alone.
    if (columns.Count() < 4)
        return;
    // Size, Type and Modified as wide as their texts want; Name the rest.
    const QFontMetrics fm(ShLD->font());
    const qreal dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // A twip is 1/1440 inch: at 96 dpi one pixel is 15 twips, so the padding of 16 pixels adds
    // 240.
    const auto twips = [dpi](int px) { return float(px * 1440.0 / dpi); };
    const int pad = 16;
    const float size = twips(fm.horizontalAdvance(QStringLiteral("0,000,000KB")) + pad);
    const float type = twips(fm.horizontalAdvance(QStringLiteral("Text Document")) + pad);
    const float modified = twips(fm.horizontalAdvance(QStringLiteral("0000-00-00 00:00")) + pad);
    const float scrollBar = twips(style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 6);
    const float name = float(kListWidth) - size - type - modified - scrollBar;
    columns.setWidth(1, size);
    columns.setWidth(2, type);
    columns.setWidth(3, modified);
    // Name takes what is left of the list width but at least 900 twips; with a very wide font the
    // columns together may then exceed the list.
    columns.setWidth(0, qMax(name, 900.0f));
}

void fTarnoly::Form_Load(const QStringList& arguments)
{
    ShLD->setOptions(PTxShList::Options(PTxShList::NonFilesystemAncestors));
    ShLD->setViewStyle(PTxShList::Details);
    ShLD->setCheckBoxes(true);

    // Every double click, on an item or on the background, comes here.
    if (QWidget* view = ShLD->ViewWidget()) {
        // A scroll area receives its mouse events on the viewport, so a filter on the area itself
        // would miss the double clicks.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(view))
            area->viewport()->installEventFilter(this);
        else
            view->installEventFilter(this);
    }

    QString folder = FolderFromCommandLine(arguments);
    if (folder.isEmpty())
        folder = QDir::homePath();
    if (!ShLD->Folder()->setPathName(folder)) {
        const QString error = ShLD->Folder()->LastError();
        // Both texts go in through a single arg call, so a folder name that contains %2 is not
        // taken for a place marker.
        Prompts::instance().messageBox(this, QMessageBox::Warning, QStringLiteral("Tarnoly"),
            QStringLiteral("The folder cannot be shown:\n%1%2")
                .arg(folder, error.isEmpty() ? QString() : QStringLiteral("\n") + error));
        ShLD->Folder()->setPathName(QDir::homePath());
    }

    cboInc->addItems(UnitCaptions());
    // Entry 1 of UnitCaptions is "Minute(s)". With the increments at 0 the unit has no effect
    // until the user enters a step.
    cboInc->setCurrentIndex(1);
    for (QLineEdit* box : txtInc)
        box->setText(QStringLiteral("0"));

    // The label has to be filled before lblST_Click copies it into the rows, since that handler
    // reads the label and not the clock.
    tmrST_Timer();
    lblST_Click();
    tmrST.setInterval(100);
}

void fTarnoly::setRow(int row, const QString& text)
{
    // The tag changes together with the box, so a later rejected edit falls back to this text and
    // not to one from before the fill.
    m_tag[row] = text;
    txtChange[row]->setText(text);
}

void fTarnoly::tmrST_Timer()
{
    const QString text = QLatin1Char(' ') + SystemTimeToText(m_clock());
    // The timer fires more often than the text changes, so an equal text is not set again.
    if (lblST->text() != text)
        lblST->setText(text);
}

void fTarnoly::lblST_Click()
{
    // Reads the label instead of asking the clock again, so the rows get exactly the time the user
    // saw when clicking. A label without a readable date leaves the rows as they are.
    const std::optional<QDateTime> now = ReadDateTimeText(lblST->text());
    if (!now)
        return;
    const QString text = FormatDateTimeText(*now);
    for (int r = 0; r < 3; ++r)
        setRow(r, text);
}

void fTarnoly::txtChange_GotFocus(int row)
{
    // Keeps the text from before the edit; txtChange_LostFocus puts it back if the new text cannot
    // be read.
    m_tag[row] = txtChange[row]->text();
}

void fTarnoly::txtChange_LostFocus(int row)
{
    const QString text = txtChange[row]->text();
    if (const std::optional<QDateTime> read = ReadDateTimeText(text)) {
        // Rewrites what was typed in the standard form: "2024/3/5 14:05" becomes "2024-03-05
        // 02:05:00 PM" where the locale uses AM and PM. The tag is not touched here; the next
        // focus-in picks up the new text.
        txtChange[row]->setText(FormatDateTimeText(*read));
        return;
    }
    // A row filled from a file without that time keeps "(Not Set)": it leaves
    // the time alone.
    if (text.trimmed() == kNotSetText) {
        txtChange[row]->setText(kNotSetText);
        return;
    }
    Prompts::instance().beep();
    txtChange[row]->setText(m_tag[row]);
}

void fTarnoly::txtInc_Change(int row)
{
    // Runs on every edit: "007" becomes "7", "5x" becomes "5" and an emptied box becomes "0". The
    // setText below re-enters this handler, and the comparison ends that second pass because the
    // text is by then in its final form.
    const QString text = DecimalText(LeadingNumber(txtInc[row]->text()));
    if (txtInc[row]->text() != text)
        txtInc[row]->setText(text);
}

void fTarnoly::ShLD_OnSelectionChanged(const PTxShListItem& item)
{
    if (item.isNull()) {
        lblOriginal->clear();
        return;
    }
    // An item that was just deselected clears the file name but leaves its dates on show.
    if (!item.Selected()) {
        txtFileName->clear();
        return;
    }
    const QString path = item.PathName();
    const std::optional<FileTimes> times = ReadFileTimes(path);
    if (!times)
        return;
    // The accessed time is shown as a date without a clock time here, while a right click copies
    // it into its row in full.
    lblOriginal->setText(
        QStringLiteral("Created  : %1\nModified : %2\nAccessed : %3")
            .arg(FileTimeToText(times->created, false), FileTimeToText(times->written, false),
                FileTimeToText(times->accessed, true)));
    txtFileName->setText(path);
}

void fTarnoly::ShLD_OnMouseUp(int button, int, float, float)
{
    if (button != PTxShList::RightButton)
        return;
    const PTxShListItem item = ShLD->CurrentItem();
    if (item.isNull())
        return;
    const std::optional<FileTimes> times = ReadFileTimes(item.PathName());
    if (!times)
        return;
    // A time of zero comes back as the "(Not Set)" text, which NewFileDate later takes as a
    // request to leave that time alone.
    setRow(RowCreated, FileTimeToText(times->created, false));
    setRow(RowAccessed, FileTimeToText(times->accessed, false));
    setRow(RowWritten, FileTimeToText(times->written, false));
}

void fTarnoly::ShLD_DblClick()
{
    PTxShListItem item = ShLD->CurrentItem();
    // With no current item a double click moves up one folder; otherwise it toggles the item's
    // check box.
    if (item.isNull()) {
        ShLD->UpOneLevel();
        return;
    }
    item.setChecked(!item.Checked());
}

void fTarnoly::ShLD_OnItemExecute(bool& handled)
{
    // The list never opens anything by itself here.
    handled = true;
}

void fTarnoly::cmdBrowse_Click()
{
    ShLD->setFocus();
    ShLD->UpOneLevel();
}

void fTarnoly::cmdCheck_Click(int index)
{
    const int count = ShLD->Items().Count();
    for (int i = 0; i < count; ++i) {
        PTxShListItem item = ShLD->Items().Item(i);
        if (!item.isNull())
            item.setChecked(index != 0);
    }
}

void fTarnoly::cmdChange_Click()
{
    const bool ro = chkClrRO->checkState() != Qt::Unchecked;
    const QString folder = ShLD->Folder()->PathName();
    const QMessageBox::StandardButton answer
        = Prompts::instance().messageBox(this, QMessageBox::Question, QStringLiteral("Tarnoly"),
            QStringLiteral("Warning: Do you wish to alter the checked items in the following "
                           "folder?\n\n%1\n")
                .arg(folder),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    // Closing the box counts like Cancel: anything but OK ends here, before a file is touched.
    if (answer != QMessageBox::Ok)
        return;

    // Increments and unit are read once, so all files of a run are stepped by the same values.
    // Fractions go to the nearest whole number and halves to the even one: 2.5 gives 2, 3.5 gives
    // 4.
    std::array<std::int64_t, 3> inc {};
    for (int r = 0; r < 3; ++r)
        inc[r] = RoundHalfEven(LeadingNumber(txtInc[r]->text()));
    const QString unit = UnitCode(cboInc->currentText());

    bool createdLeftAlone = false;
    QStringList notStamped;
    const int count = ShLD->Items().Count();
    for (int n = 0; n < count; ++n) {
        const PTxShListItem item = ShLD->Items().Item(n);
        // The step follows the list position, checked or not.
        if (item.isNull() || !item.Checked())
            continue;
        // With an increment of 5 minutes, checked items at positions 0 and 3 get the row's time
        // plus 0 and plus 15 minutes. An entry stays empty when NewFileDate yields no time or the
        // step count overflows.
        std::array<std::optional<FileTime>, 3> times;
        for (int r = 0; r < 3; ++r) {
            std::int64_t steps = 0;
            // RoundHalfEven caps an increment at 1e15, so the product can leave 64 bits only from
            // position 9224 on.
            if (!__builtin_mul_overflow(static_cast<std::int64_t>(n), inc[r], &steps))
                times[r] = NewFileDate(txtChange[r]->text(), steps, unit);
        }
        const StampOutcome outcome = StampFile(item.PathName(), times, ro);
        if (outcome.result == StampResult::Stamped && outcome.createdLeftAlone)
            createdLeftAlone = true;
        // An empty text means there is nothing to report for this file; otherwise the loop notes
        // the reason and goes on with the next one.
        const QString failure = StampFailureText(outcome);
        if (!failure.isEmpty())
            notStamped << item.DisplayName() + QStringLiteral(": ") + failure;
    }
    // Refreshed only after the loop, because n serves as both the item index and the step count,
    // and a list rebuilt midway could put other items at those positions.
    ShLD->Refresh();

    // Nothing is lost silently: every checked file left unchanged by a failure is named.
    if (!notStamped.isEmpty()) {
        constexpr int kShown = 20;
        QString text = QStringLiteral("These checked files were not changed:\n\n")
            + notStamped.mid(0, kShown).join(QLatin1Char('\n'));
        // With 25 failures the box names 20 and adds "... and 5 more", which keeps it at a
        // readable height.
        if (notStamped.size() > kShown)
            text += QStringLiteral("\n... and %1 more").arg(notStamped.size() - kShown);
        Prompts::instance().messageBox(
            this, QMessageBox::Warning, QStringLiteral("Tarnoly"), text, QMessageBox::Ok);
    }

    // The note goes into the title once and stays there; the flag keeps later runs from setting it
    // again.
    if (createdLeftAlone && !m_createdNoteShown) {
        m_createdNoteShown = true;
        setWindowTitle(kCaption
            + QStringLiteral(" - created dates cannot be set on this system; left unchanged"));
    }
}

bool fTarnoly::eventFilter(QObject* watched, QEvent* event)
{
    for (int r = 0; r < 3; ++r) {
        if (watched != txtChange[r])
            continue;
        // Switching windows or opening a popup is no focus change within the form.
        if (event->type() == QEvent::FocusIn) {
            // Without this test, switching to another program halfway through typing a date would
            // beep and throw the unfinished text away.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                txtChange_GotFocus(r);
        } else if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                txtChange_LostFocus(r);
        }
        // Returning here keeps a double click in a date box, which selects a word, from reaching
        // the list's double-click handling below.
        return QWidget::eventFilter(watched, event);
    }
    // What remains is the list's view. The event is passed on afterwards, so the list still does
    // its own handling of the double click.
    if (event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        ShLD_DblClick();
    return QWidget::eventFilter(watched, event);
}

void fTarnoly::closeEvent(QCloseEvent* event)
{
    tmrST.setInterval(0);
    QWidget::closeEvent(event);
}
