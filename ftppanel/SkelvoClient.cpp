#include "ftppanel/SkelvoClient.h"

#include <QVariant>

#include "platform/com/ComObjects.h"

using platform::com::CallByName;
using platform::com::GetProperty;
using platform::com::SetProperty;

SkelvoClient::SkelvoClient(QObject* parent)
    : QObject(parent)
{
}

std::unique_ptr<QObject> SkelvoClient::CreateWorkers()
{
    return platform::com::CreateObject(SkelvoProgId::CWorkers);
}

void SkelvoClient::attach(QObject* workers)
{
    if (m_workers)
        m_workers->disconnect(this);
    m_workers = workers;
    if (!workers)
        return;
    // The engine is another library's class: its events are joined by name.
    connect(workers, SIGNAL(AddToLog(qint16, QString, qint32)), this,
        SIGNAL(AddToLog(qint16, QString, qint32)));
    connect(workers, SIGNAL(Status(qint16, QString)), this, SIGNAL(Status(qint16, QString)));
    connect(workers, SIGNAL(TransferProgress(qint16, QString, QString, QString, QString, QString)),
        this, SIGNAL(TransferProgress(qint16, QString, QString, QString, QString, QString)));
    connect(workers, SIGNAL(TransferComplete(qint16, QString)), this,
        SIGNAL(TransferComplete(qint16, QString)));
    connect(workers, SIGNAL(FtpEvent(qint16, qint32, QString)), this,
        SIGNAL(FtpEvent(qint16, qint32, QString)));
    connect(workers, SIGNAL(Closed(qint16)), this, SIGNAL(Closed(qint16)));
}

void SkelvoClient::setAppPath(const QString& path)
{
    SetProperty(m_workers, "AppPath", path);
}

QString SkelvoClient::SiteKey() const
{
    return GetProperty(m_workers, "SiteKey").toString();
}

void SkelvoClient::Connect(const QString& siteKey)
{
    CallByName(m_workers, "Connect", { siteKey });
}

void SkelvoClient::AddCommand(FtpCommand command, const QString& argument, int workerIndex)
{
    CallByName(m_workers, "AddCommand", { qint32(command), argument, qint16(workerIndex) });
}

void SkelvoClient::SetParameter(ParamSlot slot, const QString& value, int workerIndex)
{
    CallByName(m_workers, "SetParameter", { qint32(slot), value, qint16(workerIndex) });
}

int SkelvoClient::MaxWorkers() const
{
    return GetProperty(m_workers, "MaxWorkers").toInt();
}

void SkelvoClient::setMaxWorkers(int count)
{
    SetProperty(m_workers, "MaxWorkers", qint32(count));
}

QObject* SkelvoClient::Worker(int index) const
{
    if (!m_workers)
        return nullptr;
    return CallByName(m_workers, "Worker", { qint16(index) }).value<QObject*>();
}

bool SkelvoClient::WorkerTransfer(int index, TransferInfo* out) const
{
    const QObject* worker = Worker(index);
    const QObject* transfer = worker ? GetProperty(worker, "Transfer").value<QObject*>() : nullptr;
    if (!transfer)
        return false;
    if (out)
        *out = ReadTransfer(*transfer);
    return true;
}

QList<TransferInfo> SkelvoClient::Transfers() const
{
    QList<TransferInfo> result;
    QObject* list = GetProperty(m_workers, "Transfers").value<QObject*>();
    if (!list)
        return result;
    const int count = GetProperty(list, "Count").toInt();
    for (int position = 1; position <= count; ++position) {
        if (const QObject* t = CallByName(list, "Item", { position }).value<QObject*>())
            result.append(ReadTransfer(*t));
    }
    return result;
}

bool SkelvoClient::RemoveWaitingTransfer(const QString& batch)
{
    QObject* list = GetProperty(m_workers, "Transfers").value<QObject*>();
    if (!list || batch.isEmpty())
        return false;
    const int count = GetProperty(list, "Count").toInt();
    for (int position = 1; position <= count; ++position) {
        const QObject* t = CallByName(list, "Item", { position }).value<QObject*>();
        if (t && t->property("Batch").toString() == batch)
            return CallByName(list, "Remove", { position }).toBool();
    }
    return false;
}

TransferInfo SkelvoClient::ReadTransfer(const QObject& transfer)
{
    TransferInfo t;
    t.Batch = transfer.property("Batch").toString();
    t.FileName = transfer.property("FileName").toString();
    t.RemotePath = transfer.property("RemotePath").toString();
    t.FilePath = transfer.property("FilePath").toString();
    t.TransferType = transfer.property("TransferType").toString();
    t.FXP = transfer.property("FXP").toString();
    t.SiteKey = transfer.property("SiteKey").toString();
    return t;
}
