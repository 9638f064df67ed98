#pragma once
// The data of a drag of remote rows: it announces a file list and fills it
// only when a target asks, through the source panel's lvArray_OLESetData.
// The row names for a drop on the same panel travel in a format of ours,
// since they are no local files.

#include <QMimeData>
#include <QPointer>
#include <QStringList>

class FtpPanel;

inline const QString kRemoteRowsFormat = QStringLiteral("application/x-corvane-remote-rows");

class RemoteDragData : public QMimeData {
    Q_OBJECT
public:
    explicit RemoteDragData(FtpPanel& source);

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

    // The row names a drag of ours gives its own panel (empty for other data).
    static QStringList RowNames(const QMimeData* data);

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QPointer<FtpPanel> m_source;
};
