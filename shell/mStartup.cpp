#include "shell/mStartup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QIcon>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThread>

#include "ftppanel/FtpPanelForm.h"
#include "platform/com/ComObjects.h"
#include "platform/helpers/mAppPaths.h"
#include "platform/icon/ProgramIcon.h"
#include "platform/registry/SettingsMigration.h"
#include "shell/HostPrompts.h"
#include "shell/SettingsStoreReport.h"
#include "shell/fQuibTray.h"
#include "shell/mCorvane.h"

Q_LOGGING_CATEGORY(lcStartup, "corvane.startup", QtWarningMsg)

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kDone = QByteArrayLiteral("ok\n");

QString LockPath()
{
    const QString folder = CInstanceLock::RuntimeFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/corvane.lock");
}

QString ServerPath()
{
    const QString folder = CInstanceLock::RuntimeFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/corvane.instance");
}

} // namespace

CInstanceLock::CInstanceLock(QObject* parent)
    : QObject(parent)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (m_server.hasPendingConnections())
            ServeConnection();
    });
}

CInstanceLock::~CInstanceLock()
{
    m_server.close();
}

QString CInstanceLock::RuntimeFolder()
{
    // Qt makes sure the folder is the user's own and closed to others.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    return folder;
}

bool CInstanceLock::Acquire()
{
    const QString lockPath = LockPath();
    if (lockPath.isEmpty()) {
        // Without a private folder there is nothing safe to lock: run alone.
        qCWarning(lcStartup) << "no runtime folder; starting without the single-instance lock";
        return true;
    }
    auto lock = std::make_unique<QLockFile>(lockPath);
    lock->setStaleLockTime(0); // held for the whole run; only a dead owner frees it
    if (!lock->tryLock(0))
        return false;
    m_lock = std::move(lock);
    // A socket left by an instance that crashed.
    QLocalServer::removeServer(ServerPath());
    if (!m_server.listen(ServerPath()))
        qCWarning(lcStartup) << "cannot listen for later starts:" << m_server.errorString();
    return true;
}

bool CInstanceLock::ActivatePrevious(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The first instance may still be setting up its socket.
    while (clock.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(ServerPath());
        if (socket.waitForConnected(qMax(1, timeoutMs - int(clock.elapsed())))) {
            socket.write(kActivate);
            socket.waitForBytesWritten(timeoutMs);
            while (socket.bytesAvailable() < kDone.size()
                && socket.waitForReadyRead(qMax(1, timeoutMs - int(clock.elapsed())))) { }
            return socket.read(kDone.size()) == kDone;
        }
        QThread::msleep(50);
    }
    return false;
}

void CInstanceLock::ServeConnection()
{
    QLocalSocket* socket = m_server.nextPendingConnection();
    if (!socket)
        return;
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // One short request; anything longer or else is dropped.
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > 64)
                socket->abort();
            return;
        }
        const QByteArray line = socket->readLine(64);
        if (line == kActivate) {
            qCInfo(lcStartup) << "a second start asked for the main window";
            emit activateRequested();
            socket->write(kDone);
            socket->flush();
        }
        socket->disconnectFromServer();
    });
}

int CorvaneMain(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    // Closing the main window leaves the program in the tray.
    app.setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(ProgramIcon());
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QStringLiteral("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));

    CInstanceLock lock;
    if (!lock.Acquire()) {
        if (lock.ActivatePrevious())
            qCInfo(lcStartup) << "handed over to the running instance";
        return 0;
    }

    // Before anything reads the settings: a store of an earlier version is
    // brought up to this one's.
    MigrateSettings();
    // The FTP engine is found through the registry; register the copy that
    // lies beside the program when its class is not known yet.
    platform::com::EnsureRegistered(QStringLiteral("Skelvo.CWorkers"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/libskelvo.so"));
    InstallFtpPanelForm();
    new HostPrompts(&app);
    ReportSettingsStoreProblem();
    MakeAppDataFolder(QString()); // the working folders are the user's alone

    ResetFolderSizeCaches();
    for (auto& panel : gPanels)
        panel.clear();

    const bool trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    fQuibTray tray(app.arguments().mid(1), trayAvailable);
    QObject::connect(&lock, &CInstanceLock::activateRequested, &tray, &fQuibTray::ActivateMainForm);
    QObject::connect(
        &tray, &fQuibTray::unloaded, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    tray.Form_Load();
    if (!trayAvailable)
        qCInfo(lcStartup) << "no system tray: the main window opened at once";
    qCInfo(lcStartup) << "ready";

    const int result = app.exec();
    // Windows closed on the way out are deleted later; let that happen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
