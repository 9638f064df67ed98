#pragma once
// The hidden tray form: the program's only permanent window. It carries the
// notification-area icon and its menu, creates the main window on the first
// left click and shows, raises or hides it on later ones, and holds the MP3
// player. The program ends when this form unloads.

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QWidget>

#include "shell/CTrayPlayer.h"

class QAction;
class QMenu;
class QWindow;

// Where Roll Up puts the main window, in pixels for whole twips per pixel
// tx and ty: a strip 10,000 by 600 twips near the top left.
QRect RollUpStripRect(int tx, int ty);

class fQuibTray : public QWidget {
    Q_OBJECT
public:
    // Captions the menu items compare against.
    static inline const QString kRollUp = QStringLiteral("Roll Up");
    static inline const QString kRestore = QStringLiteral("Restore");
    // Appended to the main window's caption when nothing can hold the icon.
    static inline const QString kNoTrayCaption
        = QStringLiteral(" [no system tray found: closing this window ends the program]");

    // arguments: the command line after the program name. trayAvailable:
    // whether a notification area can show the icon; without one the main
    // window opens at load and closing it ends the program.
    fQuibTray(const QStringList& arguments, bool trayAvailable, QWidget* parent = nullptr);
    ~fQuibTray() override;

    void Form_Load();
    void Form_Unload();

    // The tray icon's mouse callbacks.
    void TrayIcon_LeftButtonUp();
    void TrayIcon_RightButtonUp();
    void TrayIcon_MiddleButtonUp();
    // A second start of the program asks for the main window.
    void ActivateMainForm();

    // Menu handlers.
    void mSc_Click();
    void mRC_Click();
    void mRW_Click();
    void mRU_Click();
    void mC_Click();

    QMenu* mP() const { return m_mP; }
    QWidget* MainForm() const { return m_mainForm; }
    CTrayPlayer& Player() { return m_player; }
    QSystemTrayIcon& TrayIcon() { return m_trayIcon; }
    bool IsUnloaded() const { return m_unloaded; }

signals:
    // The form has unloaded: the program is to end.
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu();
    void AddTrayIcon();
    void TrayIcon_Activated(QSystemTrayIcon::ActivationReason reason);
    void FocusWindowChanged(QWindow* window);
    bool MainFormWasInFront() const;
    void CreateMain();
    void BringMainForward();
    void UnloadMainForm();
    void ShutDownAs(bool reboot);
    void PlayerScanStarted();
    void PlayerScanFinished();
    void PlayerFoundNothing(const QString& baseFolder);
    void MoveOffScreen();

    QStringList m_arguments;
    bool m_trayAvailable;
    bool m_loaded = false;
    bool m_unloaded = false;
    QSystemTrayIcon m_trayIcon;
    QMenu* m_mP = nullptr; // owned by this form
    QAction* m_mRU = nullptr;
    QAction* m_aPlay = nullptr;
    CTrayPlayer m_player;
    QPointer<QWidget> m_mainForm;
    QPointer<QWindow> m_lastForegroundWindow;
    QElapsedTimer m_foregroundLost; // since our last window lost the focus
    QRect m_rollUpRect;
    bool m_rollUpWasMaximized = false;
    bool m_nothingShown = false; // the "none found" message is open
};
