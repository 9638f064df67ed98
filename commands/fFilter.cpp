/*
 * Builds one semicolon-joined filter text from check boxes or free typing and gives it to the
 * active panel's list. Checking a box rebuilds the text in ApplyFilter and filters at once; a
 * change of the text box goes through txtF_Change, which leaves the filtering to the timer. The
 * host holds the text both paths share, so applyPattern reads it from there and not from the box.
 * Captions edited with the right button are kept in the settings and replace the defaults when the
 * window is next built.
 */
#include "commands/fFilter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "commands/mMenuCommands.h"
#include "platform/prompts/Prompts.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/Twips.h"
#include "platform/timer/CIntervalTimer.h"

namespace {

// The order is column by column, seven to a column: entry 9, "*.bat;*.sys", is column 9 / 7 = 1,
// row 9 % 7 = 2. Edited captions are stored by index, so moving an entry would attach a stored
// caption to another group.
const char* const kDefaults[kFilterGroups]
    = { "*.txt", "*.doc", "*.wri", "*.xls", "*.nfo;*.me", "*.log", "*.bak", "*.exe", "*.com",
          "*.bat;*.sys", "*.ini;*.inf", "*.reg;*.drv", "*.ocx", "*.dll", "*.html", "*.htm",
          "*.java;*.jav", "*.asp", "*.tmp", "*.hlp", "*.vbp;*.cpp", "*.wav;*.au", "*.mid;*.psd",
          "*.mp3;*.mp2", "*.mpg;*.mov", "*.avi;*.scr", "*.gif;*.jpg", "*.bmp;*.ico" };
constexpr int kColumnLeft[4] = { 60, 1200, 2340, 3480 };
constexpr int kRowTop[7] = { 810, 1020, 1215, 1425, 1635, 1830, 2040 };
constexpr int kApplyDelay = 2000;

// Serves both as object name and as settings key, so a change here would orphan the captions
// already stored.
QString groupValueName(int index)
{
    return QStringLiteral("chkF%1").arg(index);
}

} // namespace

QString DefaultFilterGroup(int index)
{
    return index >= 0 && index < kFilterGroups ? QString::fromLatin1(kDefaults[index]) : QString();
}

QString JoinFilterGroups(const std::array<bool, kFilterGroups>& checked,
    const std::array<QString, kFilterGroups>& captions)
{
    // A caption may itself hold several patterns: "*.txt" and "*.nfo;*.me" give
    // "*.txt;*.nfo;*.me". Nothing checked gives an empty text, and duplicates are kept.
    QStringList parts;
    for (int i = 0; i < kFilterGroups; ++i) {
        if (checked[i])
            parts << captions[i];
    }
    return parts.join(QLatin1Char(';'));
}

fFilter::fFilter(FilterHost* host, QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowCloseButtonHint)
    , m_host(host)
{
    setObjectName(QStringLiteral("fFilter"));
    setWindowTitle(QStringLiteral("File Filter"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFixedSize(TwipsToPixels(this, 4800), TwipsToPixels(this, 2400));

    // The design's small font, so that every pattern list fits its column.
    QFont small = font();
    small.setPixelSize(10);
    setFont(small);

    txtF = new QLineEdit(this);
    txtF->setObjectName(QStringLiteral("txtF"));
    MoveTwips(txtF, 60, 90, 4680, 315);
    for (int k = 0; k < 4; ++k) {
        chkAll[k] = new QCheckBox(QStringLiteral("All"), this);
        chkAll[k]->setObjectName(QStringLiteral("chkAll%1").arg(k));
        MoveTwips(chkAll[k], kColumnLeft[k], 600, 1100, 210);
        connect(chkAll[k], &QCheckBox::clicked, this, [this, k] { chkAll_Click(k); });
    }
    for (int i = 0; i < kFilterGroups; ++i) {
        // Load: an edited caption replaces the default.
        const QString edited = ReadSettingText(groupValueName(i), QString());
        chkF[i] = new QCheckBox(edited.isEmpty() ? DefaultFilterGroup(i) : edited, this);
        chkF[i]->setObjectName(groupValueName(i));
        // toggled also fires when code sets the box, which is why chkAll_Click needs its guard
        // flag.
        connect(chkF[i], &QCheckBox::toggled, this, [this, i] { chkF_Click(i); });
        chkF[i]->installEventFilter(this);
    }
    layOutGroups();
    tmrF = new CIntervalTimer(this);
    connect(tmrF, &CIntervalTimer::Timer, this, [this] { tmrF_Timer(); });
    connect(txtF, &QLineEdit::textChanged, this, [this] { txtF_Change(); });

    if (owner)
        move(owner->geometry().center() - rect().center());
    // Like any change of the box: mirrored, and applied again in two seconds.
    const QString current = m_host ? m_host->FileFilterText() : QString();
    // setText emits textChanged only when the text differs, so an equal text, such as empty on
    // empty, needs the direct call. Both branches rely on the timer and the connection made above.
    if (txtF->text() == current)
        txtF_Change();
    else
        txtF->setText(current);
}

fFilter::~fFilter()
{
    // closeEvent has usually deleted the timer, leaving the QPointer null; this covers a window
    // destroyed without being closed, for instance along with its owner.
    if (tmrF)
        tmrF->setInterval(0);
}

void fFilter::applyPattern()
{
    if (!m_host)
        return;
    if (PTxShList* list = m_host->ActiveList())
        list->setFileFilter(FileFilterPattern(m_host->FileFilterText()));
}

void fFilter::ApplyFilter()
{
    if (!m_host)
        return;
    std::array<bool, kFilterGroups> checked {};
    std::array<QString, kFilterGroups> captions;
    for (int i = 0; i < kFilterGroups; ++i) {
        checked[i] = chkF[i]->isChecked();
        captions[i] = chkF[i]->text();
    }
    m_host->SetFileFilterText(JoinFilterGroups(checked, captions));
    // If this changes the box, txtF_Change runs inside the call: it mirrors the text to the main
    // window and starts the delay. The pattern is then applied now and once more when the timer
    // fires.
    txtF->setText(m_host->FileFilterText());
    applyPattern();
}

void fFilter::chkF_Click(int)
{
    if (!m_settingAll)
        ApplyFilter();
}

void fFilter::chkF_MouseUp(int index, Qt::MouseButton button)
{
    if (button != Qt::RightButton || index < 0 || index >= kFilterGroups)
        return;
    // A false return or an empty answer leaves caption and setting alone. The constructor reads an
    // empty setting as "not edited".
    QString answer = chkF[index]->text();
    if (!Prompts::instance().inputBox(this, QStringLiteral("Edit Filter"),
            QStringLiteral("Enter the desired Filter String"), &answer)
        || answer.isEmpty())
        return;
    // The filter is not rebuilt: the new caption counts from the next rebuild.
    chkF[index]->setText(answer);
    WriteSettingText(groupValueName(index), answer);
    layOutGroups();
}

void fFilter::layOutGroups()
{
    // The design's columns, each widened to its longest pattern list so that
    // no caption runs under the next column; the window grows to hold them.
    int left = kColumnLeft[0];
    int widest = 0;
    for (int k = 0; k < 4; ++k) {
        // With the minimum of 1080 the columns land on the design's places: 60 + 1080 + 60 = 1200.
        // If the first column needs 1500, the second starts at 1620 instead and the later ones
        // shift as far as they must.
        int need = 1080;
        for (int row = 0; row < 7; ++row)
            need = qMax(need, PixelsToTwips(this, chkF[k * 7 + row]->sizeHint().width()));
        left = qMax(left, kColumnLeft[k]);
        MoveTwips(chkAll[k], left, 600, need, 210);
        for (int row = 0; row < 7; ++row)
            MoveTwips(chkF[k * 7 + row], left, kRowTop[row], need, 210);
        left += need + 60;
        widest = left;
    }
    const int width = qMax(4800, widest);
    setFixedSize(TwipsToPixels(this, width), TwipsToPixels(this, 2400));
    MoveTwips(txtF, 60, 90, width - 120, 315);
}

void fFilter::chkAll_Click(int index)
{
    // Each box that changes state calls chkF_Click; the flag holds those back, so that seven boxes
    // cause one rebuild and not seven. Index 2 covers boxes 14 to 20.
    m_settingAll = true;
    for (int i = 7 * index; i < 7 * index + 7; ++i)
        chkF[i]->setChecked(chkAll[index]->isChecked());
    m_settingAll = false;
    ApplyFilter();
}

void fFilter::txtF_Change()
{
    if (m_host) {
        m_host->SetFileFilterText(txtF->text());
        m_host->SetFilterBoxText(txtF->text());
    }
    if (tmrF)
        tmrF->setInterval(kApplyDelay);
}

void fFilter::tmrF_Timer()
{
    // Turned off first, so that one change leads to one delayed application.
    tmrF->setInterval(0);
    applyPattern();
}

void fFilter::Form_Click()
{
    applyPattern();
}

void fFilter::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void fFilter::mouseReleaseEvent(QMouseEvent* event)
{
    QDialog::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        Form_Click();
}

bool fFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        for (int i = 0; i < kFilterGroups; ++i) {
            // Only the right button is consumed here; a left release must go on to the check box,
            // or it would no longer toggle.
            if (watched == chkF[i] && mouse->button() == Qt::RightButton) {
                chkF_MouseUp(i, mouse->button());
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void fFilter::closeEvent(QCloseEvent* event)
{
    // Deleting the timer drops an application still pending, but the text itself has already
    // reached the host.
    if (tmrF) {
        tmrF->setInterval(0);
        delete tmrF;
    }
    QDialog::closeEvent(event);
}
