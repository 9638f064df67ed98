#include "shell/fQuibTray.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QWindow>

#include "platform/files/NativeName.h"
#include "platform/icon/ProgramIcon.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/PopupMenu.h"
#include "platform/shell/Twips.h"
#include "shell/MainFormFactory.h"
#include "shell/ShutdownService.h"
#include "shell/mCorvane.h"

namespace {

const QString kTrayCaption = QStringLiteral("QuibTray");
const QString kScanCaption = QStringLiteral("Scanning Drive For Mp3's (Please Wait)");
// The program line of Restart Windows. It names a Windows file; only an
// absolute path to an executable file is ever started, never a name looked
// up on the search path, so on Linux this always reports the file missing.
const QString kExitToDosProgram = QStringLiteral("C:\\Windows\\Exit To Dos.pif");
const QStringList kExitToDosArguments = { QStringLiteral("/K"), QStringLiteral("exit") };

// A click on the tray can take the focus from our window a moment before the
// click itself arrives; within this time the window still counts as in front.
constexpr qint64 kForegroundGraceMs = 500;

bool StartProgramLine(const QString& program, const QStringList& arguments)
{
    const QFileInfo file(program);
    if (!file.isAbsolute() || !file.isFile() || !file.isExecutable())
        return false;
    return QProcess::startDetached(program, arguments);
}

} // namespace

QRect RollUpStripRect(int tx, int ty)
{
    return QRect(1250 / tx, -1, 10000 / tx, 600 / ty);
}

fQuibTray::fQuibTray(const QStringList& arguments, bool trayAvailable, QWidget* parent)
    : QWidget(parent)
    , m_arguments(arguments)
    , m_trayAvailable(trayAvailable)
{
    setObjectName(QStringLiteral("fQuibTray"));
    setWindowTitle(kTrayCaption);
    setWindowIcon(ProgramIcon());
    // The "SkelvoFiles" clipboard format is a MIME type (gTransferClipFormat)
    // and needs no registration; file-system facts come from Qt's classes.
    BuildMenu();
}

fQuibTray::~fQuibTray()
{
    Form_Unload();
}

void fQuibTray::BuildMenu()
{
    m_mP = new QMenu(QStringLiteral("mP"), this);
    m_mP->setObjectName(QStringLiteral("mP"));
    const auto item = [this](QMenu* menu, const char* name, const QString& caption,
                          void (fQuibTray::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        if (handler)
            connect(action, &QAction::triggered, this, handler);
        return action;
    };
    item(m_mP, "mSc", QStringLiteral("ShutDown PC"), &fQuibTray::mSc_Click);
    item(m_mP, "mRC", QStringLiteral("Restart PC"), &fQuibTray::mRC_Click);
    item(m_mP, "mRW", QStringLiteral("Restart Windows"), &fQuibTray::mRW_Click);
    m_mP->addSeparator()->setObjectName(QStringLiteral("m1"));
    m_mRU = item(m_mP, "mRU", kRollUp, &fQuibTray::mRU_Click);
    m_mP->addSeparator()->setObjectName(QStringLiteral("m2"));

    QMenu* mPlayer = m_mP->addMenu(QStringLiteral("Player Settings"));
    mPlayer->setObjectName(QStringLiteral("mPlayer"));
    mPlayer->menuAction()->setObjectName(QStringLiteral("mPlayer"));
    m_aPlay = item(mPlayer, "aPlay", QStringLiteral("AutoPlay At Startup"), nullptr);
    m_aPlay->setCheckable(true);
    connect(m_aPlay, &QAction::triggered, this, [this] {
        // The player owns the option; the check mirrors it.
        m_player.aPlay_Click();
    });
    QAction* mOrg = item(mPlayer, "mOrg", QStringLiteral("Base Folder"), nullptr);
    connect(mOrg, &QAction::triggered, &m_player, &CTrayPlayer::mOrg_Click);

    QAction* mNMp3 = item(m_mP, "mNMp3", QStringLiteral("Play (Next Mp3)"), nullptr);
    connect(mNMp3, &QAction::triggered, &m_player, &CTrayPlayer::mNMp3_Click);
    QAction* mBack = item(m_mP, "mBack", QStringLiteral("Back"), nullptr);
    connect(mBack, &QAction::triggered, &m_player, &CTrayPlayer::mBack_Click);
    QAction* mStop = item(m_mP, "mStop", QStringLiteral("Stop Player"), nullptr);
    connect(mStop, &QAction::triggered, &m_player, &CTrayPlayer::mStop_Click);
    m_mP->addSeparator()->setObjectName(QStringLiteral("m3"));
    QAction* mC = item(m_mP, "mC", QStringLiteral("Close"), &fQuibTray::mC_Click);
    QFont bold = mC->font();
    bold.setBold(true);
    mC->setFont(bold);
    m_mP->setDefaultAction(mC);

    connect(&m_player, &CTrayPlayer::AutoPlayChanged, m_aPlay, &QAction::setChecked);
    connect(&m_player, &CTrayPlayer::TipChanged, this,
        [this](const QString& tip) { m_trayIcon.setToolTip(tip); });
    connect(&m_player, &CTrayPlayer::ScanStarted, this, &fQuibTray::PlayerScanStarted);
    connect(&m_player, &CTrayPlayer::ScanFinished, this, &fQuibTray::PlayerScanFinished);
    // Queued: the message waits for the event loop, so that neither the
    // load's autoplay nor the player's poll stands inside it.
    connect(&m_player, &CTrayPlayer::NothingToPlay, this, &fQuibTray::PlayerFoundNothing,
        Qt::QueuedConnection);
}

void fQuibTray::MoveOffScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int tx = WholeTwipsPerPixel(logicalDpiX());
    const int screenHeight = screen ? screen->geometry().height() : 0;
    setGeometry(-20000 / tx, screenHeight / 2, 3700 / tx, 0);
}

void fQuibTray::Form_Load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    MoveOffScreen();
    // The tray icon's signals and the focus changes stand for the hooked
    // window messages.
    connect(&m_trayIcon, &QSystemTrayIcon::activated, this, &fQuibTray::TrayIcon_Activated);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &fQuibTray::FocusWindowChanged);
    AddTrayIcon();
    hide();
    m_player.StartPlayer(m_arguments);
    if (!m_trayAvailable)
        CreateMain();
}

void fQuibTray::AddTrayIcon()
{
    m_trayIcon.setIcon(windowIcon());
    m_trayIcon.setToolTip(windowTitle());
    m_trayIcon.show();
    gTrayIconShown = m_trayAvailable;
}

void fQuibTray::Form_Unload()
{
    if (!m_loaded || m_unloaded)
        return;
    m_unloaded = true;
    m_trayIcon.hide();
    gTrayIconShown = false;
    m_player.mStop_Click();
    m_player.tmrTray().setInterval(0);
    UnloadMainForm();
    disconnect(&m_trayIcon, nullptr, this, nullptr);
    disconnect(qGuiApp, &QGuiApplication::focusWindowChanged, this, nullptr);
    emit unloaded();
}

void fQuibTray::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
}

void fQuibTray::TrayIcon_Activated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        TrayIcon_LeftButtonUp();
        break;
    case QSystemTrayIcon::Context:
        TrayIcon_RightButtonUp();
        break;
    case QSystemTrayIcon::MiddleClick:
        TrayIcon_MiddleButtonUp();
        break;
    case QSystemTrayIcon::DoubleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
}

void fQuibTray::FocusWindowChanged(QWindow* window)
{
    if (window == nullptr) {
        m_foregroundLost.start();
        return;
    }
    if (window == windowHandle())
        return;
    m_lastForegroundWindow = window;
    m_foregroundLost.invalidate();
}

bool fQuibTray::MainFormWasInFront() const
{
    if (!m_mainForm || !m_mainForm->isVisible() || m_mainForm->isMinimized())
        return false;
    if (m_mainForm->isActiveWindow())
        return true;
    return m_lastForegroundWindow && m_lastForegroundWindow == m_mainForm->windowHandle()
        && m_foregroundLost.isValid() && m_foregroundLost.elapsed() < kForegroundGraceMs;
}

void fQuibTray::TrayIcon_LeftButtonUp()
{
    // A click while the main window loads (its load may let events run).
    if (gLoadingMain)
        return;
    if (!m_mainForm) {
        CreateMain();
        return;
    }
    if (!MainFormWasInFront()) {
        BringMainForward();
        return;
    }
    // In front: away, off the taskbar too. Only hidden: a minimise sent
    // along reaches the window manager late, after the next click has shown
    // the window again, and minimises it then, so that click seems lost.
    m_mainForm->hide();
}

void fQuibTray::CreateMain()
{
    gLoadingMain = true;
    m_mainForm = CreateMainForm();
    gLoadingMain = false;
    if (!m_mainForm)
        return;
    if (!m_trayAvailable) {
        QWidget* form = m_mainForm;
        const auto mark = [form] {
            if (!form->windowTitle().endsWith(kNoTrayCaption))
                form->setWindowTitle(form->windowTitle() + kNoTrayCaption);
        };
        mark();
        connect(form, &QWidget::windowTitleChanged, form, mark);
        // Nothing else could bring the program back: its window is all of it.
        // Posted, so the window is wholly gone when the form unloads.
        connect(form, &QObject::destroyed, this, [this] {
            if (!m_unloaded)
                QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        });
    }
    if (!m_mainForm->isVisible())
        m_mainForm->show();
    m_mainForm->raise();
    m_mainForm->activateWindow();
}

void fQuibTray::BringMainForward()
{
    QWidget* form = m_mainForm;
    if (!form)
        return;
    if (form->windowState() & Qt::WindowMinimized)
        form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    form->show();
    form->raise();
    form->activateWindow();
    m_lastForegroundWindow = form->windowHandle();
    m_foregroundLost.invalidate();
}

void fQuibTray::ActivateMainForm()
{
    if (m_unloaded || gLoadingMain)
        return;
    // With the main window closed the second start opens a fresh one, as a
    // left click on the icon does.
    if (m_mainForm)
        BringMainForward();
    else
        CreateMain();
}

void fQuibTray::TrayIcon_RightButtonUp()
{
    if (gLoadingMain)
        return;
    // Qt's popup takes the focus itself and closes on an outside click.
    m_mRU->setEnabled(!m_mainForm.isNull());
    PopupCentredOn(m_mP, QCursor::pos());
}

void fQuibTray::TrayIcon_MiddleButtonUp()
{
    m_player.mNMp3_Click();
}

void fQuibTray::UnloadMainForm()
{
    if (m_mainForm)
        m_mainForm->close();
}

void fQuibTray::ShutDownAs(bool reboot)
{
    UnloadMainForm();
    // A refused request leaves the program in the tray.
    ShutdownService::instance().request(
        reboot ? ShutdownService::Action::Reboot : ShutdownService::Action::PowerOff);
}

void fQuibTray::mSc_Click()
{
    ShutDownAs(false);
}

void fQuibTray::mRC_Click()
{
    ShutDownAs(true);
}

void fQuibTray::mRW_Click()
{
    if (!StartProgramLine(kExitToDosProgram, kExitToDosArguments)) {
        Prompts::instance().messageBox(nullptr, QMessageBox::NoIcon, QStringLiteral("Corvane"),
            QStringLiteral("\"Exit To Dos.pif\" not found.."), QMessageBox::Ok);
    }
}

void fQuibTray::mRU_Click()
{
    QWidget* form = m_mainForm;
    if (!form)
        return;
    if (m_mRU->text() == kRollUp) {
        m_mRU->setText(kRestore);
        form->activateWindow();
        m_rollUpWasMaximized = form->isMaximized() || form->isMinimized();
        m_rollUpRect = form->normalGeometry();
        form->showNormal();
        const QRect strip = RollUpStripRect(
            WholeTwipsPerPixel(form->logicalDpiX()), WholeTwipsPerPixel(form->logicalDpiY()));
        // The strip is the outer rectangle; what the frame takes comes off the client.
        const QRect frame = form->frameGeometry();
        const QRect client = form->geometry();
        const int extraWidth = frame.width() - client.width();
        const int extraHeight = frame.height() - client.height();
        form->move(strip.topLeft());
        form->resize(qMax(1, strip.width() - extraWidth), qMax(1, strip.height() - extraHeight));
        form->show();
        form->raise();
    } else {
        m_mRU->setText(kRollUp);
        form->activateWindow();
        if (m_rollUpRect.isValid())
            form->setGeometry(m_rollUpRect);
        form->showNormal();
        if (m_rollUpWasMaximized)
            form->showMaximized();
    }
}

void fQuibTray::mC_Click()
{
    // Posted, so that the tray menu has closed before the form unloads.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void fQuibTray::PlayerScanStarted()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 800, 600);
    const int tx = WholeTwipsPerPixel(logicalDpiX());
    const int width = 3700 / tx;
    setWindowTitle(kScanCaption);
    setGeometry((area.width() - width) / 2, area.height() / 2, width, 0);
    show();
    // The scan blocks the event loop; hand the window to the display now so
    // its caption shows while it runs.
    QGuiApplication::sync();
}

void fQuibTray::PlayerScanFinished()
{
    MoveOffScreen();
    hide();
    setWindowTitle(kTrayCaption);
}

void fQuibTray::PlayerFoundNothing(const QString& baseFolder)
{
    // One message for clicks that come while it is open.
    if (m_unloaded || m_nothingShown)
        return;
    m_nothingShown = true;
    QPointer<fQuibTray> self(this);
    Prompts::instance().messageBox(nullptr, QMessageBox::Information, QStringLiteral("Corvane"),
        QStringLiteral("No MP3 file was found under %1.\n\nPlayer Settings > Base Folder "
                       "chooses the folder the player plays from.")
            .arg(DisplayFileName(baseFolder)),
        QMessageBox::Ok);
    if (self)
        m_nothingShown = false;
}
