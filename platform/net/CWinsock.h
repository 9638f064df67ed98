#pragma once
// Real TCP socket behind IWinsock: QTcpSocket for a connection, QTcpServer
// while listening. IPv4 only.

#include "platform/net/IWinsock.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QMap>
#include <QPointer>

class QTcpServer;
class QTcpSocket;

class CWinsock : public IWinsock {
    Q_OBJECT
public:
    explicit CWinsock(QObject* parent = nullptr);
    ~CWinsock() override;

    qint16 State() const override;

    QString LocalHostName() const override;
    QString LocalIP() const override;
    qint32 LocalPort() const override;
    void setLocalPort(qint32 port) override;

    QString RemoteHost() const override;
    void setRemoteHost(const QString& host) override;
    QString RemoteHostIP() const override;
    qint32 RemotePort() const override;
    void setRemotePort(qint32 port) override;

    using IWinsock::Connect;
    bool Connect() override;
    bool Bind(qint32 port, const QString& localIP) override;
    bool Listen() override;
    bool Accept(qint32 requestId) override;

    bool SendData(const QByteArray& data) override;
    bool SendFileData(int fd, qint64 offset, qint64 length) override;
    void Flush() override;
    qint64 GetData(QByteArray& data) override;
    qint64 BytesReceived() const override;

    void Close() override;

    int LastError() const override { return m_lastError; }
    QString LastErrorText() const override { return WinsockErrorText(m_lastError); }

    // Winsock number for a Qt socket error.
    static int ErrorNumber(QAbstractSocket::SocketError error);

    // How SendFileData's bytes reach the kernel: handed over from the page
    // cache (sendfile), or read into a buffer of the socket's and sent. One
    // choice for the whole process, made before any socket sends; the
    // program keeps the default and only measurements change it.
    enum class FileSendPath { PageCache, ReadAndSend };
    static void setFileSendPath(FileSendPath path);
    static FileSendPath fileSendPath();

private:
    void watchConnection();
    bool peerReset() const;
    void releaseWatch();
    bool fail(int number);
    void adopt(QTcpSocket* socket);
    void releaseSocket();
    void dropPending();
    qint64 readIncoming();
    void onReadyRead();
    void onBytesWritten();
    void queueSendComplete();
    void deliverSendComplete();
    bool outputTaken() const;
    qint64 outputWaiting() const;
    void sendGathered();
    void sendNow(const char* data, qint64 size);
    bool gatherFileRange(int fd, qint64 offset, qint64 length);
    qint64 fileWaiting() const;
    void sendFileRange();
    void copyFileRange();
    void resetForShrunkFile();
    bool fileRangeToSocketBuffer(qint64 most);
    void fileRangeFailed();
    void settleFileRange();
    void dropFileRange();
    void onErrorOccurred(QAbstractSocket::SocketError error);
    void onDisconnected();
    void onNewConnection();
    void raiseError(int number);

    QPointer<QTcpSocket> m_socket;
    QPointer<QTcpServer> m_server;
    QMap<qint32, QPointer<QTcpSocket>> m_pending; // requests of the running ConnectionRequest
    QPointer<QTcpSocket> m_requesting;
    qint32 m_nextRequestId = 1;

    QByteArray m_in; // received, not yet taken; its storage is reused
    QByteArray m_gather; // output gathered for one system write
    // Output that is still a range of a file, sent from the page cache.
    struct FileRange {
        int fd = -1; // our own descriptor of the file
        int callerFd = -1; // the caller's, to tell a following range of the same file
        qint64 offset = 0; // of the range's first byte not yet handed over
        qint64 length = 0;
        qint64 knownSize = 0; // the file's size when last looked at
        // Read + send: the piece read ahead of `offset` into m_copy that the
        // kernel has not taken yet, [stagedAt, stagedEnd); it goes first.
        qint64 stagedAt = 0;
        qint64 stagedEnd = 0;
    };
    FileRange m_file;
    QByteArray m_copy; // the read + send path's piece of a file range
    qint16 m_state = SckClosed;
    qint32 m_localPort = 0;
    QHostAddress m_bindAddress { QHostAddress::AnyIPv4 };
    QString m_remoteHost;
    qint32 m_remotePort = 0;
    int m_lastError = 0;
    int m_watch = -1; // a second descriptor of the connection, to tell a reset
    bool m_inConnectCall = false;
    bool m_inSendCall = false;
    bool m_sendOwed = false; // a SendComplete is due once the output is out
    bool m_completeQueued = false;
    bool m_inSendComplete = false; // SendComplete's handlers are running
    bool m_sendAgain = false; // they sent more, and the kernel took it all
    quint64 m_generation = 0; // bumped by Close(): stale deferred work checks it
};
