/*
 * Holds the waiting transfers in two structures that must stay in step: the vector owns the
 * records and gives their order, and the hash finds the same objects by folded key. Add fills
 * both, and takeAt, which Remove and NextTransfer go through, empties both. The key is worked out
 * again on removal, so RemotePath and FileName must not change while a record is listed.
 */
#include "ftpengine/CTransfers.h"

namespace {
QString foldKey(const QString& key)
{
    return key.toCaseFolded();
}
}

CTransfers::CTransfers(QObject* parent)
    : QObject(parent)
{
}

CTransfers::~CTransfers() = default;

QString CTransfers::keyOf(const QObject& transfer)
{
    return transfer.property("RemotePath").toString() + transfer.property("FileName").toString();
}

void CTransfers::Add(QObject* objTransfer)
{
    if (!objTransfer)
        return;
    auto copy = std::make_unique<CTransfer>();
    copy->copyFrom(*objTransfer);
    const QString key = foldKey(keyOf(*copy));
    if (m_byKey.contains(key))
        return; // the record queued first keeps its place
    m_byKey.insert(key, copy.get());
    m_items.push_back(std::move(copy));
}

int CTransfers::positionOf(const QVariant& vntIndexKey) const
{
    // Only a QString is a key: the text "2" is looked up as a key, the number 2 means the second
    // record.
    if (vntIndexKey.typeId() == QMetaType::QString) {
        CTransfer* found = m_byKey.value(foldKey(vntIndexKey.toString()));
        for (size_t i = 0; found && i < m_items.size(); ++i) {
            if (m_items[i].get() == found)
                return int(i);
        }
        return -1;
    }
    bool isNumber = false;
    const qint64 position = vntIndexKey.toLongLong(&isNumber);
    if (!isNumber || position < 1 || position > qint64(m_items.size()))
        return -1;
    // Callers count from 1, the vector from 0.
    return int(position - 1);
}

CTransfer* CTransfers::Item(const QVariant& vntIndexKey) const
{
    return Item(vntIndexKey, nullptr);
}

CTransfer* CTransfers::Item(const QVariant& vntIndexKey, bool* ok) const
{
    const int at = positionOf(vntIndexKey);
    if (ok)
        *ok = at >= 0;
    return at >= 0 ? m_items[size_t(at)].get() : nullptr;
}

bool CTransfers::Remove(const QVariant& vntIndexKey)
{
    const int at = positionOf(vntIndexKey);
    if (at < 0)
        return false;
    takeAt(at);
    return true;
}

QList<CTransfer*> CTransfers::NewEnum() const
{
    QList<CTransfer*> out;
    out.reserve(qsizetype(m_items.size()));
    for (const auto& item : m_items)
        out.append(item.get());
    return out;
}

std::unique_ptr<CTransfer> CTransfers::takeAt(int index)
{
    // Moved out before the erase, which would otherwise destroy the record whose key is still
    // needed below.
    std::unique_ptr<CTransfer> taken = std::move(m_items[size_t(index)]);
    m_items.erase(m_items.begin() + index);
    m_byKey.remove(foldKey(keyOf(*taken)));
    return taken;
}

std::unique_ptr<CTransfer> CTransfers::NextTransfer(const QString& sSiteKey)
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->SiteKey() == sSiteKey)
            return takeAt(int(i));
    }
    return nullptr;
}

QObject* CTransfers::takeNextTransfer(const QString& sSiteKey)
{
    // release gives up ownership, so the list no longer deletes the object.
    return NextTransfer(sSiteKey).release();
}
