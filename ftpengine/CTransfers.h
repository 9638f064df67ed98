#pragma once
// The list of transfers waiting for a worker: in the order added, keyed by
// RemotePath followed by FileName (case-insensitive), never two records of one
// key. The list owns copies of what it is given.

#include <QHash>
#include <QList>
#include <QObject>
#include <QVariant>
#include <memory>
#include <vector>

#include "ftpengine/CTransfer.h"

class CTransfers : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint32 Count READ Count)
public:
    Q_INVOKABLE explicit CTransfers(QObject* parent = nullptr);
    ~CTransfers() override;

    // Appends a copy; a record whose key is already listed is dropped silently.
    Q_INVOKABLE void Add(QObject* objTransfer);
    // Position from 1, or a key. Null for a bad position or an unknown key
    // (*ok false); the record stays the list's.
    Q_INVOKABLE CTransfer* Item(const QVariant& vntIndexKey) const;
    CTransfer* Item(const QVariant& vntIndexKey, bool* ok) const;
    qint32 Count() const { return qint32(m_items.size()); }
    // False for a bad position or an unknown key.
    Q_INVOKABLE bool Remove(const QVariant& vntIndexKey);
    // The records in list order (what "for each" walks).
    QList<CTransfer*> NewEnum() const;

    // Takes the first record of that site (exact comparison) out of the list.
    std::unique_ptr<CTransfer> NextTransfer(const QString& sSiteKey);
    // Late-bound form: the caller owns the object it gets (or null).
    Q_INVOKABLE QObject* takeNextTransfer(const QString& sSiteKey);

    static QString keyOf(const QObject& transfer);

private:
    int positionOf(const QVariant& vntIndexKey) const; // 0-based, -1 when none
    std::unique_ptr<CTransfer> takeAt(int index);

    std::vector<std::unique_ptr<CTransfer>> m_items;
    QHash<QString, CTransfer*> m_byKey; // folded key
};
