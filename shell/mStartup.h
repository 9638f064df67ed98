#pragma once
// The program's entry procedure and the single-instance lock. The lock is
// private to the user: a lock file and a local socket in the user's runtime
// folder ($XDG_RUNTIME_DIR), never a name another user could take.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QApplication;

class CInstanceLock : public QObject {
    Q_OBJECT
public:
    explicit CInstanceLock(QObject* parent = nullptr);
    ~CInstanceLock() override;

    // The user's runtime folder; empty when none can be had.
    static QString RuntimeFolder();

    // True when this process is the first instance: it then holds the lock
    // and answers later starts until it ends.
    bool Acquire();
    // Asks the running instance to bring its window forward; false when none
    // answered within timeoutMs.
    bool ActivatePrevious(int timeoutMs = 5000);

signals:
    void activateRequested();

private:
    void ServeConnection();

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};

// Start-up: a second start hands over to the first and returns 0 at once;
// otherwise loads the tray form and runs until it unloads.
int CorvaneMain(QApplication& app);
