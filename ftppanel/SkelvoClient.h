#pragma once
// The FTP panel's typed view of its engine object (a CWorkers made through the
// COM layer). Every late-bound call, property and event name lives here; the
// rest of the panel uses the engine's own slot and command numbers. An empty
// client (no engine library) accepts every call and does nothing.

#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

#include "ftpengine/SkelvoEvents.h"
#include "ftpengine/SkelvoTypes.h"

// What the panel reads of one transfer record.
struct TransferInfo {
    QString Batch; // queue file path
    QString FileName; // "*" for a whole folder
    QString RemotePath;
    QString FilePath;
    QString TransferType;
    QString FXP;
    QString SiteKey;
};

class SkelvoClient : public QObject {
    Q_OBJECT
public:
    explicit SkelvoClient(QObject* parent = nullptr);

    // A new engine object from the registered library; null when the library
    // is missing, not registered or makes none.
    static std::unique_ptr<QObject> CreateWorkers();

    // Takes the engine object to drive (null empties the client) and relays
    // its events as this object's signals. Returns the signatures of the
    // events the object does not raise as the client declares them (each
    // also a warning); they never reach the client.
    QStringList attach(QObject* workers);
    // The client's signals for the engine's events, in the list's order.
    static const QList<QMetaMethod>& Events();
    QObject* workers() const { return m_workers; }
    bool isEmpty() const { return m_workers.isNull(); }

    void setAppPath(const QString& path);
    // The site the engine was connected to.
    QString SiteKey() const;
    void Connect(const QString& siteKey);
    void AddCommand(FtpCommand command, const QString& argument, int workerIndex);
    void SetParameter(ParamSlot slot, const QString& value, int workerIndex);
    // 0 without an engine.
    int MaxWorkers() const;
    void setMaxWorkers(int count);
    // The worker in slot index, null for an empty slot.
    QObject* Worker(int index) const;
    // The worker's current transfer, when it has one.
    bool WorkerTransfer(int index, TransferInfo* out) const;
    // The records waiting in the pool's list, in the list's order.
    QList<TransferInfo> Transfers() const;
    // Takes the waiting record of that queue file out of the pool's list, so
    // no worker runs it; false when none waits.
    bool RemoveWaitingTransfer(const QString& batch);

    static TransferInfo ReadTransfer(const QObject& transfer);

signals:
    SKELVO_EVENT_SIGNALS

private:
    QPointer<QObject> m_workers;
};
