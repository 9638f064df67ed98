// The FTP form's two columns, the spawn area with the worker frames, and the
// command labels with the frames' close labels.
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QTextEdit>
#include <QTreeView>

#include "ftppanel/FtpLabelButton.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpViewItems.h"
#include "ftppanel/RemoteTreeModel.h"
#include "ftppanel/SiteSettingRules.h"
#include "panel/fPanel.h"
#include "platform/helpers/LeadingNumber.h"
#include "platform/prompts/Prompts.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/Twips.h"

namespace {

// 30 more than kFrameHeight, which leaves a gap between frames.
constexpr int kSpawnRow = 450; // twips per worker frame
constexpr int kFrameHeight = 420;
constexpr int kMostWorkers = int(FindSiteSetting(SlotMaxWorkers)->most);
constexpr int kSmallestText = 6; // pixels

int maxWorkersIn(const QString& keyPath, const QString& fallback)
{
    return int(LeadingNumber(
        RegReadValue(HKEY_CURRENT_USER, keyPath, SiteSettingName(SlotMaxWorkers), fallback, false)
            .toString()));
}

// The values index cmdFTP and arrive as cmdFTP_Click's Index; picSpawn_Resize also sets the labels
// from left to right in this order.
enum Command { Quit = 0, Mkd = 1, ListAll = 2, LogQueue = 3, Fewer = 4, Count = 5, More = 6 };

} // namespace

int FtpPanel::DefaultMaxWorkers()
{
    return maxWorkersIn(kSkelvoDefaultKey, QStringLiteral("3"));
}

// The site's own value comes first, then the one under the default key, then 3.
int FtpPanel::SiteMaxWorkers() const
{
    return maxWorkersIn(SiteKeyPath(), QString::number(DefaultMaxWorkers()));
}

QString FtpPanel::SiteKeyPath() const
{
    return kSkelvoKey + QLatin1Char('\\') + ControlTag(m_panel.tvFTP);
}

// Takes what follows the first backslash of the tree's tag: "A\B\C" gives "B\C", and a tag without
// a backslash gives an empty string.
QString FtpPanel::SiteKey() const
{
    const QString tag = ControlTag(m_panel.tvFTP);
    const qsizetype back = tag.indexOf(QLatin1Char('\\'));
    return back < 0 ? QString() : tag.mid(back + 1);
}

// Mode 1 lays out the spawn area with the tree below it. Modes 0 and 2 divide the other column
// between the log and the remote list; other values change nothing.
void FtpPanel::fraFTP_Resize(int iMode)
{
    if (iMode == 1) {
        QWidget* F = m_panel.fraFTP[1];
        int n = DefaultMaxWorkers();
        if (!m_panel.bConnected) {
            cmdFTP[Count]->setText(QString::number(n));
        } else {
            const int s = SiteMaxWorkers();
            cmdFTP[Count]->setText(QString::number(s));
            // Leaves the highest visible frame's index in n, not a count, since frames can close
            // in any order. With none visible n stays the default maximum.
            for (int i = 0; i < kWorkerFrames; ++i) {
                if (!fraSpawn[size_t(i)]->isHidden())
                    n = i;
            }
            n = qMax(n, s);
        }
        n = qBound(0, n, kWorkerFrames - 1);
        // While connected the rows only grow, so that the tree below does
        // not move away under the pointer as frames come and go.
        if (m_panel.bConnected)
            n = m_spawnRows = qMax(n, m_spawnRows);
        else
            m_spawnRows = -1;
        // n is the last row's index, hence the + 1: n = 3 gives 4 * 450 = 1800 twips, plus the
        // label row and 60. picSpawn_Resize starts the frames at the same offset, so the two must
        // change together.
        const int height = (n + 1) * kSpawnRow + HeightTwips(cmdFTP[Quit]) + 60;
        MoveTwips(picSpawn, 0, 0, WidthTwips(F), height);
        // A hidden panel gets no resize events until it is shown.
        if (!picSpawn->isVisible())
            picSpawn_Resize();
        MoveTwips(m_panel.tvFTP, 0, TopTwips(picSpawn) + HeightTwips(picSpawn), WidthTwips(F),
            qMax(0, HeightTwips(F) - HeightTwips(picSpawn)));
        return;
    }
    if (iMode != 0 && iMode != 2)
        return;
    QWidget* F = m_panel.fraFTP[0];
    // Mode 2 keeps 18/24 for the log. In a column 2400 twips high that is 1800; mode 0 gives 600
    // when the list has 16 rows or more, otherwise 1000.
    double share = 18.0 / 24;
    if (iMode == 0)
        share = m_panel.lvArray[0]->model() && m_panel.lvArray[0]->model()->rowCount() >= 16
            ? 6.0 / 24
            : 10.0 / 24;
    const int logHeight = int(HeightTwips(F) * share);
    // The queue view and the log share one rectangle; the Log/Queue label shows or hides the queue
    // on top.
    MoveTwips(m_panel.lvArray[1], 0, 0, WidthTwips(F), logHeight);
    MoveTwips(m_panel.txtLog, 0, 0, WidthTwips(F), logHeight);
    MoveTwips(m_panel.lvArray[0], 0, TopTwips(m_panel.txtLog) + HeightTwips(m_panel.txtLog),
        WidthTwips(F), HeightTwips(F) - HeightTwips(m_panel.txtLog));
    // Moves the caret to the end, so the newest log line is in view after the height has changed.
    QTextCursor caret = m_panel.txtLog->textCursor();
    caret.setPosition(0);
    caret.movePosition(QTextCursor::End);
    m_panel.txtLog->setTextCursor(caret);
    m_panel.txtLog->ensureCursorVisible();
}

void FtpPanel::picSpawn_Resize()
{
    const int W = WidthTwips(picSpawn);
    // The labels stand at the top, where rows added below them (">" adds
    // one) cannot move them away from the pointer.
    int left = 0;
    for (QLabel* label : cmdFTP) {
        MoveTwips(label, left, 0);
        left += WidthTwips(label);
    }
    const int framesTop = HeightTwips(cmdFTP[Quit]) + 60;
    for (int i = 0; i < kWorkerFrames; ++i) {
        const size_t k = size_t(i);
        MoveTwips(fraSpawn[k], 0, framesTop + i * kSpawnRow, W, kFrameHeight);
        // The status text keeps clear of the close label and of the bar
        // below it; its two lines fit the frame.
        const int closeWidth = WidthTwips(lblSpawnClose[k]);
        // With a bar 90 twips high this leaves 420 - 30 - 90 = 300 twips for the two lines.
        const int textHeight = kFrameHeight - 30 - HeightTwips(lblProgress[k]);
        MoveTwips(lblSpawn[k], 30, 15, qMax(0, W - 60 - closeWidth), textHeight);
        QFont font = lblSpawn[k]->font();
        const int textPixels = TwipsToPixels(lblSpawn[k], textHeight);
        // Starts at half the text height and shrinks until two line spacings fit. The result is
        // the upper limit from which SetSpawnText fits the width.
        int size = qMax(kSmallestText, textPixels / 2);
        font.setPixelSize(size);
        while (size > kSmallestText && QFontMetrics(font).lineSpacing() * 2 > textPixels)
            font.setPixelSize(--size);
        SpawnText& shown = m_spawnText[k];
        shown.largest = size;
        // No laid-out label has this width, so the next SetSpawnText must fit the font again.
        shown.width = -1;
        if (shown.first.isEmpty() && shown.second.isEmpty()) {
            lblSpawn[k]->setFont(font);
        } else {
            const QString first = shown.first; // copies: the call rewrites them
            const QString second = shown.second;
            SetSpawnText(i, first, second);
        }
        MoveTwips(
            lblSpawnClose[k], W - closeWidth, (kFrameHeight - HeightTwips(lblSpawnClose[k])) / 2);
        MoveTwips(lblProgress[k], LeftTwips(lblProgress[k]), TopTwips(lblSpawn[k]) + textHeight);
        // The bar can grow across the frame, so the close label is kept above it.
        lblSpawnClose[k]->raise();
    }
}

// Fits the two lines into the worker's label. The font is measured anew only when a line's length
// or the label's width changes, or the text no longer fits; other updates reuse the size in
// m_spawnText.
void FtpPanel::SetSpawnText(int i, const QString& first, const QString& second)
{
    if (i < 0 || i >= kWorkerFrames)
        return;
    QLabel* label = lblSpawn[size_t(i)];
    SpawnText& shown = m_spawnText[size_t(i)];
    const int width = label->width();
    if (width <= 0) { // not laid out yet: the first resize fits it
        shown.first = first;
        shown.second = second;
        shown.width = -1;
        label->setText(second.isEmpty() ? first : first + QLatin1Char('\n') + second);
        return;
    }
    const auto fits = [&](const QFontMetrics& m) {
        return m.horizontalAdvance(first) <= width && m.horizontalAdvance(second) <= width;
    };
    // The largest size at which both lines fit, down to the smallest.
    if (first.size() != shown.firstLength || second.size() != shown.secondLength
        || width != shown.width || !fits(label->fontMetrics())) {
        QFont font = label->font();
        // Starts from the largest size, not the current one, so that the font grows back when the
        // text gets shorter.
        int size = qMax(kSmallestText, shown.largest);
        font.setPixelSize(size);
        while (size > kSmallestText && !fits(QFontMetrics(font)))
            font.setPixelSize(--size);
        if (font != label->font())
            label->setFont(font);
        shown.pixels = size;
        shown.firstLength = first.size();
        shown.secondLength = second.size();
        shown.width = width;
        // The shortened second line was measured with the old font; clearing both makes the
        // comparison below build it again.
        shown.second.clear();
        shown.shownSecond.clear();
    }
    // What fits at no size is cut in the middle: the start and the end of
    // a name, and the numbers and rate of the first line, stay.
    const QFontMetrics metrics = label->fontMetrics();
    const QString firstShown = metrics.horizontalAdvance(first) <= width
        ? first
        : metrics.elidedText(first, Qt::ElideMiddle, width);
    if (second != shown.second) {
        shown.shownSecond = metrics.horizontalAdvance(second) <= width
            ? second
            : metrics.elidedText(second, Qt::ElideMiddle, width);
    }
    // The full texts are kept, not the shortened ones, so a wider label can show more of them
    // after a resize.
    shown.first = first;
    shown.second = second;
    label->setText(
        second.isEmpty() ? firstShown : firstShown + QLatin1Char('\n') + shown.shownSecond);
}

void FtpPanel::lblSpawnClose_Click(int Index)
{
    if (Index < 0 || Index >= kWorkerFrames)
        return;
    lblSpawnClose[size_t(Index)]->restoreColour();
    // The frame stays for now; mWorkers_Closed hides it once the worker has closed.
    m_client->AddCommand(CmdQuit, QString(), Index);
}

void FtpPanel::cmdFTP_Click(int Index)
{
    // Count only displays the number of workers and is no command.
    if (Index < 0 || Index > 6 || Index == Count)
        return;
    auto* label = static_cast<FtpLabelButton*>(cmdFTP[size_t(Index)]);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    label->setPalette(pal);
    label->restoreColour();

    QTreeView* tree = m_panel.tvFTP;
    const QModelIndex node = currentRemoteNode();
    switch (Index) {
    case Quit:
        m_client->AddCommand(CmdQuit, QString(), 0);
        break;
    case Mkd:
        if (m_panel.bConnected && node.isValid()) {
            // Offers the current folder as the start of the path. At the root, "/" plus "/" would
            // give "//", which the replacement turns back into "/".
            QString answer = m_remoteTree->path(node).key() + QLatin1Char('/');
            answer.replace(QLatin1String("//"), QLatin1String("/"));
            if (Prompts::instance().inputBox(&m_panel, QStringLiteral("Make Directory"),
                    QStringLiteral(
                        "Enter a name for the new Folder.\r\ne.g. /Root/New or just New"),
                    &answer)
                && !answer.isEmpty())
                m_client->AddCommand(CmdMkd, answer, 0);
        }
        break;
    case ListAll:
        // A bookmark selected: its key is the root's.
        if (tree->currentIndex().isValid()) {
            PurgeFtpCache(m_remoteTree->path(node).key(), false);
            // The argument is set for this one command and emptied straight after it, so that
            // later listings do not carry it.
            m_client->SetParameter(SlotListArgument, QStringLiteral("-a"), 0);
            m_client->AddCommand(CmdList, QString(), 0);
            m_client->SetParameter(SlotListArgument, QString(), 0);
        }
        break;
    case LogQueue:
        // The label's text is the state: it names the view a click brings up, so "Queue" means the
        // log is showing.
        if (label->text() == QLatin1String("Queue")) {
            label->setText(QStringLiteral("Log"));
            RefreshQueueView(); // it shows what waits and runs now, not at the last change
            m_panel.lvArray[1]->show();
            m_panel.lvArray[1]->raise();
        } else {
            label->setText(QStringLiteral("Queue"));
            m_panel.lvArray[1]->hide();
        }
        break;
    case Fewer:
    case More:
        if (m_panel.bConnected) {
            // Counts from the stored value: 3 becomes 4 or 2. Results below 0 or above
            // kMostWorkers are ignored.
            const int wanted = SiteMaxWorkers() + (Index == More ? 1 : -1);
            if (wanted >= 0 && wanted <= kMostWorkers) {
                // Written before the resize, which reads the value back for the count label and
                // the rows. After "Fewer" the rows stay, as they do not shrink while connected.
                RegWriteValue(HKEY_CURRENT_USER, SiteKeyPath(), SiteSettingName(SlotMaxWorkers),
                    QString::number(wanted), false);
                m_client->setMaxWorkers(wanted);
                fraFTP_Resize(1);
            }
        }
        break;
    default:
        break;
    }
    tree->setFocus();
    label->restoreColour();
}
