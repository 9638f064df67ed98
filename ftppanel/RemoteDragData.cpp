/*
 * Offers dragged remote rows in two formats and asks the source panel for the names when a target
 * requests the data. RowNames turns our own format back into the list of names.
 */
#include "ftppanel/RemoteDragData.h"

#include "ftppanel/FtpPanel.h"

namespace {
const QString kUriList = QStringLiteral("text/uri-list");
}

RemoteDragData::RemoteDragData(FtpPanel& source)
    : m_source(&source)
{
}

QStringList RemoteDragData::formats() const
{
    return { kUriList, kRemoteRowsFormat };
}

bool RemoteDragData::hasFormat(const QString& mimeType) const
{
    return formats().contains(mimeType);
}

QVariant RemoteDragData::retrieveData(const QString& mimeType, QMetaType) const
{
    // The panel may be gone before the drag is, and then m_source is null.
    if (!hasFormat(mimeType) || !m_source)
        return {};
    const QStringList names = m_source->lvArray_OLESetData(0);
    if (mimeType == kUriList)
        return QVariantList(); // remote rows are no local files
    // Names hold any character but "/" and NUL.
    return names.join(QChar(0)).toUtf8();
}

QStringList RemoteDragData::RowNames(const QMimeData* data)
{
    if (!data || !data->hasFormat(kRemoteRowsFormat))
        return {};
    const QByteArray bytes = data->data(kRemoteRowsFormat);
    // Splitting an empty text would give one empty name instead of none.
    if (bytes.isEmpty())
        return {};
    return QString::fromUtf8(bytes).split(QChar(0));
}
