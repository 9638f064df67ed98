/*
 * Shows a modal, frameless about window whose bottom label is a banner driven by a timer. Each
 * tick passes the current step and the label's own text to BannerLine, which returns either a new
 * line or that same text, and then moves the step on. The system facts are copied at construction,
 * so the banner does not query the system again. A mouse or key release closes the window, and
 * closing a visible QDialog leads through reject to done, where the timer is removed.
 */
#include "commands/fSplash.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

#include "platform/icon/ProgramIcon.h"
#include "platform/shell/PTxShUtility.h"
#include "platform/shell/SystemColours.h"
#include "platform/shell/Twips.h"
#include "platform/timer/CIntervalTimer.h"

namespace {

// OLE colours carry red in the lowest byte, so kText is red FF, green E0, blue C0; read as RGB it
// would turn bluish.
constexpr qint64 kBack = 0x404040;
constexpr qint64 kText = 0xC0E0FF;

QString truthText(bool on)
{
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

SystemFacts CurrentSystemFacts()
{
    // The braces fill SystemFacts by position. Three bools stand in a row, so a changed order
    // would still compile and show wrong facts.
    return { ShellSystemInfo::IsWin95Family(), ShellSystemInfo::IsWinNTFamily(),
        ShellSystemInfo::IsWin95OSR2OrLater(), ShellSystemInfo::CommonControlsVersion(),
        QString::fromLatin1(qVersion()) };
}

QString BannerLine(int step, const QString& current, const SystemFacts& facts)
{
    switch (step) {
    case 0:
        // The Win95 answer wins if both flags are set; with neither, the line stays as it was.
        if (facts.win95Family)
            return QStringLiteral("Operating system is Win95+");
        if (facts.winNTFamily)
            return QStringLiteral("Operating system is WinNT+");
        return current;
    case 1:
        return QStringLiteral("Is OSR2+: ") + truthText(facts.osr2OrLater);
    // The common-controls lines say which toolkit the program needs and has.
    case 2:
        // These macros are fixed when the program is built, while the version in step 3 comes from
        // qVersion() and is that of the library loaded at run time.
        return QStringLiteral("Requires Qt version %1.%2+")
            .arg(QT_VERSION_MAJOR)
            .arg(QT_VERSION_MINOR);
    case 3:
        return QStringLiteral("You have Qt version ") + facts.toolkitVersion;
    // Steps 4 and 5 end here, which keeps the line of step 3 standing for two further ticks.
    default:
        return current;
    }
}

fSplash::fSplash(QWidget* owner, const ProgramVersion& version, const SystemFacts& facts)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
    , m_facts(facts)
{
    setObjectName(QStringLiteral("fSplash"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setFixedSize(TwipsToPixels(this, 4590), TwipsToPixels(this, 2145));
    QPalette pal = palette();
    const QColor back = OleColorToQColor(kBack, pal);
    const QColor text = OleColorToQColor(kText, pal);
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::WindowText, text);
    setPalette(pal);
    setAutoFillBackground(true);

    picLogo = new QLabel(this);
    picLogo->setObjectName(QStringLiteral("picLogo"));
    MoveTwips(picLogo, 120, 120, 1770, 1350);
    picLogo->setPixmap(ProgramIcon().pixmap(picLogo->size()));
    picLogo->setAlignment(Qt::AlignCenter);

    // Index order is not top to bottom: label 0 is the lowest of the three beside the logo, and
    // label 3 is the banner.
    const TwipsRect places[4] = { { 2040, 1290, 2415, 255 }, { 2040, 390, 2415, 255 },
        { 2040, 720, 2415, 255 }, { 120, 1710, 4395, 255 } };
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(9.75);
    for (int i = 0; i < 4; ++i) {
        lblAbout[i] = new QLabel(this);
        lblAbout[i]->setObjectName(QStringLiteral("lblAbout%1").arg(i));
        lblAbout[i]->setAlignment(Qt::AlignCenter);
        lblAbout[i]->setFont(font);
        MoveTwips(lblAbout[i], places[i]);
    }
    lblAbout[0]->setText(QStringLiteral("Bellwick"));
    lblAbout[1]->setText(QStringLiteral("Corvane"));
    lblAbout[2]->setText(VersionText(version));
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (QWidget* w : { static_cast<QWidget*>(picLogo), static_cast<QWidget*>(lblAbout[0]),
             static_cast<QWidget*>(lblAbout[1]), static_cast<QWidget*>(lblAbout[2]),
             static_cast<QWidget*>(lblAbout[3]) })
        w->installEventFilter(this);

    if (QScreen* screen
        = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    tmrBanner = new CIntervalTimer(this);
    connect(tmrBanner, &CIntervalTimer::Timer, this, [this] { tmrBanner_Timer(); });
    tmrBanner->setInterval(500);
}

fSplash::~fSplash() = default;

void fSplash::tmrBanner_Timer()
{
    lblAbout[3]->setText(BannerLine(m_step, lblAbout[3]->text(), m_facts));
    // Set to -1 because the increment below still runs, so the steps go 4, 5, 0, 1.
    if (m_step >= 5) {
        // After the first cycle the banner slows down for good.
        m_step = -1;
        tmrBanner->setInterval(2000);
    }
    ++m_step;
}

void fSplash::mouseReleaseEvent(QMouseEvent* event)
{
    QDialog::mouseReleaseEvent(event);
    close();
}

void fSplash::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats its release; only the real one closes.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    close();
}

bool fSplash::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        close();
        // Consumed, so that the same release does not travel on to the dialog and close it a
        // second time.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void fSplash::done(int result)
{
    // The QPointer turns null on deletion, so a repeated call skips this block.
    if (tmrBanner) {
        tmrBanner->setInterval(0);
        delete tmrBanner;
    }
    QDialog::done(result);
}
