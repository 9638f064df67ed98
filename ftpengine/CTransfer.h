#pragma once
// One transfer: a file (or, with FileName "*", a whole remote folder) to move
// between a remote site and a local folder. Nine text properties and nothing
// else; its stored form is platform/propertybag/TransferRecord.h.

#include <QObject>
#include <QString>

class CTransfer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString FileLength READ FileLength WRITE setFileLength)
    Q_PROPERTY(QString TransferType READ TransferType WRITE setTransferType)
    Q_PROPERTY(QString RemotePath READ RemotePath WRITE setRemotePath)
    Q_PROPERTY(QString FilePath READ FilePath WRITE setFilePath)
    Q_PROPERTY(QString FileDate READ FileDate WRITE setFileDate)
    Q_PROPERTY(QString FileName READ FileName WRITE setFileName)
    Q_PROPERTY(QString FXP READ FXP WRITE setFXP)
    Q_PROPERTY(QString SiteKey READ SiteKey WRITE setSiteKey)
    Q_PROPERTY(QString Batch READ Batch WRITE setBatch)
    Q_CLASSINFO("DefaultProperty", "SiteKey")
public:
    Q_INVOKABLE explicit CTransfer(QObject* parent = nullptr);

    QString FileLength() const { return m_FileLength; }
    void setFileLength(const QString& v) { m_FileLength = v; }
    QString TransferType() const { return m_TransferType; }
    void setTransferType(const QString& v) { m_TransferType = v; }
    QString RemotePath() const { return m_RemotePath; }
    void setRemotePath(const QString& v) { m_RemotePath = v; }
    QString FilePath() const { return m_FilePath; }
    void setFilePath(const QString& v) { m_FilePath = v; }
    QString FileDate() const { return m_FileDate; }
    void setFileDate(const QString& v) { m_FileDate = v; }
    QString FileName() const { return m_FileName; }
    void setFileName(const QString& v) { m_FileName = v; }
    QString FXP() const { return m_FXP; }
    void setFXP(const QString& v) { m_FXP = v; }
    QString SiteKey() const { return m_SiteKey; }
    void setSiteKey(const QString& v) { m_SiteKey = v; }
    QString Batch() const { return m_Batch; }
    void setBatch(const QString& v) { m_Batch = v; }

    // Copies the nine properties of any object that has them.
    void copyFrom(const QObject& other);

private:
    QString m_FileLength;
    QString m_TransferType;
    QString m_RemotePath;
    QString m_FilePath;
    QString m_FileDate;
    QString m_FileName;
    QString m_FXP;
    QString m_SiteKey;
    QString m_Batch;
};
