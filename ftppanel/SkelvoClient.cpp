/*
 * Drives the engine object through late-bound calls by name and passes its events on as signals of
 * this class. attach() sets the engine that the other calls use and joins each event to the
 * client's signal of the same signature. The client does not own the engine: m_workers is a
 * QPointer and turns null when the object is destroyed. Transfer records are copied into plain
 * structs, so callers keep no pointers to them.
 */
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
    // The caller owns the new object and has to keep it alive while a client is attached to it.
    return platform::com::CreateObject(SkelvoProgId::CWorkers);
}

const QList<QMetaMethod>& SkelvoClient::Events()
{
// Expands the shared event list into one QMetaMethod per event, so an event added there is joined
// without a change here. The list is built once, on the first call.
#define SKELVO_OWN_EVENT(name, parameters, arguments) QMetaMethod::fromSignal(&SkelvoClient::name),
    static const QList<QMetaMethod> events { SKELVO_EVENTS(SKELVO_OWN_EVENT) };
#undef SKELVO_OWN_EVENT
    return events;
}

QStringList SkelvoClient::attach(QObject* workers)
{
    // Without this, the former engine would go on raising this client's signals, and attaching the
    // same engine twice would deliver each event twice.
    if (m_workers)
        m_workers->disconnect(this);
    m_workers = workers;
    QStringList missing;
    if (!workers)
        return missing;
    // The engine is another library's class: its events are joined by their
    // signatures, which come from the same list as the client's.
    const QMetaObject* engine = workers->metaObject();
    for (const QMetaMethod& own : Events()) {
        const int index = engine->indexOfSignal(own.methodSignature().constData());
        // Joins signal to signal, so an engine event directly raises the client's own. A failed
        // join is recorded and the loop goes on, so one missing event does not cost the others.
        if (index < 0 || !connect(workers, engine->method(index), this, own)) {
            missing.append(QString::fromLatin1(own.methodSignature()));
            qWarning("SkelvoClient: the engine object %s raises no event %s", engine->className(),
                own.methodSignature().constData());
        }
    }
    return missing;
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
    // The arguments travel as variants, so the casts fix their integer types; the worker index has
    // to fit in 16 bits.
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
    // Callers that only ask whether a transfer is running can pass null.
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
    // Positions in the engine's list run from 1 to Count.
    for (int position = 1; position <= count; ++position) {
        // A position that yields no object is skipped, so the result can be shorter than Count.
        if (const QObject* t = CallByName(list, "Item", { position }).value<QObject*>())
            result.append(ReadTransfer(*t));
    }
    return result;
}

bool SkelvoClient::RemoveWaitingTransfer(const QString& batch)
{
    QObject* list = GetProperty(m_workers, "Transfers").value<QObject*>();
    // An empty batch is refused, as it would match a record whose Batch is empty or absent.
    if (!list || batch.isEmpty())
        return false;
    const int count = GetProperty(list, "Count").toInt();
    for (int position = 1; position <= count; ++position) {
        const QObject* t = CallByName(list, "Item", { position }).value<QObject*>();
        // Returns right after the first match, so the loop never goes on with positions and a
        // count that the removal has changed.
        if (t && t->property("Batch").toString() == batch)
            return CallByName(list, "Remove", { position }).toBool();
    }
    return false;
}

TransferInfo SkelvoClient::ReadTransfer(const QObject& transfer)
{
    TransferInfo t;
    // QObject::property gives an invalid variant for a name the object lacks, which turns into an
    // empty text here.
    t.Batch = transfer.property("Batch").toString();
    t.FileName = transfer.property("FileName").toString();
    t.RemotePath = transfer.property("RemotePath").toString();
    t.FilePath = transfer.property("FilePath").toString();
    t.TransferType = transfer.property("TransferType").toString();
    t.FXP = transfer.property("FXP").toString();
    t.SiteKey = transfer.property("SiteKey").toString();
    return t;
}
