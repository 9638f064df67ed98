#include "platform/net/CWinsock.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString dotted(const QHostAddress& address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

} // namespace

CWinsock::CWinsock(QObject* parent)
    : IWinsock(parent)
{
}

CWinsock::~CWinsock()
{
    releaseWatch();
    dropFileRange();
    // No events from a socket that is going away.
    if (m_socket)
        m_socket->disconnect(this);
    if (m_server)
        m_server->disconnect(this);
    for (const auto& pending : std::as_const(m_pending))
        if (pending)
            pending->disconnect(this);
}

int CWinsock::ErrorNumber(QAbstractSocket::SocketError error)
{
    using namespace WinsockError;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError:
        return ConnectionReset;
    case QAbstractSocket::HostNotFoundError:
        return HostNotFound;
    case QAbstractSocket::SocketAccessError:
        return AccessDenied;
    case QAbstractSocket::SocketResourceError:
        return NoBufferSpace;
    case QAbstractSocket::SocketTimeoutError:
        return TimedOut;
    case QAbstractSocket::DatagramTooLargeError:
        return MessageTooLong;
    case QAbstractSocket::NetworkError:
        return NetworkUnreachable;
    case QAbstractSocket::AddressInUseError:
        return AddressInUse;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return AddressNotAvailable;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return AddressFamilyNotSupported;
    case QAbstractSocket::UnfinishedSocketOperationError:
        return AlreadyInProgress;
    case QAbstractSocket::TemporaryError:
        return WouldBlock;
    case QAbstractSocket::OperationError:
        return InvalidOperation;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return ConnectionRefused;
    case QAbstractSocket::ProxyConnectionClosedError:
        return ConnectionReset;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return TimedOut;
    case QAbstractSocket::ProxyNotFoundError:
        return HostNotFound;
    default:
        return ConnectionAborted;
    }
}

qint16 CWinsock::State() const
{
    if (m_state != SckConnected && m_state != SckConnecting && m_state != SckResolvingHost)
        return m_state;
    if (!m_socket)
        return m_state;
    switch (m_socket->state()) {
    case QAbstractSocket::HostLookupState:
        return SckResolvingHost;
    case QAbstractSocket::ConnectingState:
        return SckConnecting;
    case QAbstractSocket::ConnectedState:
        return SckConnected;
    case QAbstractSocket::ClosingState:
        return SckClosing;
    default:
        return m_state;
    }
}

QString CWinsock::LocalHostName() const
{
    return QHostInfo::localHostName();
}

QString CWinsock::LocalIP() const
{
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        return dotted(m_socket->localAddress());
    if (m_bindAddress != QHostAddress(QHostAddress::AnyIPv4))
        return dotted(m_bindAddress);
    // Not connected: the machine's first IPv4 address that leaves the host.
    const auto addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress& address : addresses)
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    return QStringLiteral("127.0.0.1");
}

qint32 CWinsock::LocalPort() const
{
    if (m_server && m_server->isListening())
        return m_server->serverPort();
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        return m_socket->localPort();
    return m_localPort;
}

void CWinsock::setLocalPort(qint32 port)
{
    m_localPort = port;
}

QString CWinsock::RemoteHost() const
{
    return m_remoteHost;
}
void CWinsock::setRemoteHost(const QString& host)
{
    m_remoteHost = host;
}

QString CWinsock::RemoteHostIP() const
{
    if (!m_socket && m_requesting)
        return dotted(m_requesting->peerAddress());
    if (m_socket && !m_socket->peerAddress().isNull())
        return dotted(m_socket->peerAddress());
    return QString();
}

qint32 CWinsock::RemotePort() const
{
    if (!m_socket && m_requesting)
        return m_requesting->peerPort();
    if (m_socket && m_socket->peerPort() != 0)
        return m_socket->peerPort();
    return m_remotePort;
}

void CWinsock::setRemotePort(qint32 port)
{
    m_remotePort = port;
}

bool CWinsock::fail(int number)
{
    m_lastError = number;
    return false;
}

bool CWinsock::Connect()
{
    if (m_state != SckClosed)
        return fail(WinsockError::InvalidOperation);
    const QString host = m_remoteHost.trimmed();
    if (host.isEmpty() || m_remotePort <= 0 || m_remotePort > 65535 || m_localPort < 0
        || m_localPort > 65535)
        return fail(WinsockError::InvalidArgument);

    m_lastError = 0;
    m_in.resize(0);
    auto* socket = new QTcpSocket(this);
    adopt(socket);
    m_state = SckResolvingHost;
    m_inConnectCall = true;
    if (m_localPort != 0 || m_bindAddress != QHostAddress(QHostAddress::AnyIPv4))
        socket->bind(m_bindAddress, quint16(m_localPort));
    socket->connectToHost(
        host, quint16(m_remotePort), QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
    m_inConnectCall = false;
    return true;
}

bool CWinsock::Bind(qint32 port, const QString& localIP)
{
    if (m_state != SckClosed)
        return fail(WinsockError::InvalidOperation);
    if (port < 0 || port > 65535)
        return fail(WinsockError::InvalidArgument);
    QHostAddress address(QHostAddress::AnyIPv4);
    if (!localIP.trimmed().isEmpty()) {
        address = QHostAddress(localIP.trimmed());
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            return fail(WinsockError::InvalidArgument);
    }
    m_localPort = port;
    m_bindAddress = address;
    return true;
}

bool CWinsock::Listen()
{
    if (m_state != SckClosed)
        return fail(WinsockError::InvalidOperation);
    if (m_localPort < 0 || m_localPort > 65535)
        return fail(WinsockError::InvalidArgument);
    dropPending();
    auto* server = new QTcpServer(this);
    if (!server->listen(m_bindAddress, quint16(m_localPort))) {
        const int number = ErrorNumber(server->serverError());
        delete server;
        return fail(number);
    }
    m_server = server;
    connect(server, &QTcpServer::newConnection, this, &CWinsock::onNewConnection);
    m_lastError = 0;
    m_state = SckListening;
    return true;
}

void CWinsock::onNewConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        socket->setParent(this);
        const qint32 id = m_nextRequestId++;
        if (m_nextRequestId <= 0)
            m_nextRequestId = 1;
        m_pending.insert(id, socket);
        // While the event runs, RemoteHostIP/RemotePort name the requesting
        // peer, so the handler can refuse a stranger before accepting.
        m_requesting = socket;
        const QPointer<CWinsock> self(this);
        emit ConnectionRequest(id);
        if (!self)
            return;
        m_requesting = nullptr;
        // A request the handler did not accept is refused.
        const auto it = m_pending.find(id);
        if (it != m_pending.end()) {
            if (QTcpSocket* left = it.value()) {
                left->abort();
                left->deleteLater();
            }
            m_pending.erase(it);
        }
    }
}

bool CWinsock::Accept(qint32 requestId)
{
    if (m_state != SckClosed)
        return fail(WinsockError::InvalidOperation);
    const auto it = m_pending.find(requestId);
    if (it == m_pending.end() || !it.value())
        return fail(WinsockError::InvalidArgument);
    QTcpSocket* socket = it.value();
    m_pending.erase(it);
    if (m_requesting == socket)
        m_requesting = nullptr;
    m_in.resize(0);
    m_lastError = 0;
    adopt(socket);
    m_state = SckConnected;
    m_remoteHost = dotted(socket->peerAddress());
    m_remotePort = socket->peerPort();
    // Bytes (or a close) that came before the accept are delivered from the
    // event loop, as they would have been had the socket been ours already.
    const quint64 generation = m_generation;
    QTimer::singleShot(0, this, [this, generation]() {
        if (generation != m_generation || !m_socket)
            return;
        if (m_socket->bytesAvailable() > 0)
            onReadyRead();
        if (generation == m_generation && m_socket
            && m_socket->state() == QAbstractSocket::UnconnectedState)
            onDisconnected();
    });
    return true;
}

namespace {
// The most one arrival takes from the kernel: a fast sender fills a receive
// buffer of many MiB, and handling all of it at once (a download writes it
// to its file) would hold the event loop for longer than a frame. The rest
// comes in the next pass of the loop.
constexpr qint64 kReadBurst = 512 * 1024;
} // namespace

void CWinsock::adopt(QTcpSocket* socket)
{
    m_socket = socket;
    socket->setReadBufferSize(kReadBurst);
    watchConnection();
    connect(socket, &QTcpSocket::connected, this, [this]() {
        m_state = SckConnected;
        watchConnection();
        emit Connected();
    });
    connect(socket, &QTcpSocket::readyRead, this, &CWinsock::onReadyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, &CWinsock::onBytesWritten);
    connect(socket, &QTcpSocket::errorOccurred, this, &CWinsock::onErrorOccurred);
    connect(socket, &QTcpSocket::disconnected, this, &CWinsock::onDisconnected);
}

qint64 CWinsock::readIncoming()
{
    if (!m_socket)
        return 0;
    const qint64 available = m_socket->bytesAvailable();
    if (available <= 0)
        return 0;
    const qint64 old = m_in.size();
    m_in.resize(old + available);
    qint64 got = m_socket->read(m_in.data() + old, available);
    if (got < 0)
        got = 0;
    m_in.resize(old + got);
    return got;
}

void CWinsock::onReadyRead()
{
    if (readIncoming() > 0)
        emit DataArrival(m_in.size());
}

void CWinsock::onBytesWritten()
{
    if (!m_inSendCall && fileWaiting() > 0) {
        m_inSendCall = true;
        sendFileRange(); // the socket's buffer went out: room for more of the file
        m_inSendCall = false;
    }
    queueSendComplete();
}

// SendComplete comes from the event loop, never from inside SendData, so a
// handler that sends the next block does not recurse. A handler that sends
// again at once, the kernel taking it all, gets its next SendComplete from
// the running delivery, a few per pass of the event loop: far cheaper than a
// pass per block, and the loop still runs between them.
namespace {
// Output a SendComplete handler sends while this much or less waits is kept
// for one system write with the next blocks.
constexpr qint64 kSendBuffer = 512 * 1024;
} // namespace

qint64 CWinsock::outputWaiting() const
{
    return m_socket ? m_socket->bytesToWrite() + m_gather.size() + fileWaiting() : 0;
}

qint64 CWinsock::fileWaiting() const
{
    return m_file.length + m_file.stagedEnd - m_file.stagedAt;
}

bool CWinsock::outputTaken() const
{
    return m_socket
        && (outputWaiting() == 0 || (m_inSendComplete && outputWaiting() < kSendBuffer));
}

// Gathered output goes to the kernel in one call, past the socket's own
// buffer (which would cut it into small writes); what the kernel cannot take
// yet is left to the socket, which sends it when it can.
void CWinsock::sendNow(const char* data, qint64 size)
{
    qint64 sent = 0;
    if (m_socket->bytesToWrite() == 0) {
        const qsizetype n = ::send(
            int(m_socket->socketDescriptor()), data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        sent = n > 0 ? n : 0; // an error shows on the socket's own write below
    }
    if (sent < size)
        m_socket->write(data + sent, size - sent);
}

void CWinsock::sendGathered()
{
    if (m_gather.isEmpty() || !m_socket)
        return;
    sendNow(m_gather.constData(), m_gather.size());
    m_gather.resize(0);
}

void CWinsock::Flush()
{
    if (!m_socket || m_inSendCall)
        return;
    m_inSendCall = true;
    sendGathered();
    sendFileRange();
    if (m_socket && m_socket->bytesToWrite() > 0) {
        // The head of a waiting file range may go now, and the rest after it.
        m_socket->flush();
        sendFileRange();
    }
    m_inSendCall = false;
    queueSendComplete(); // its write may have been the last one owed
}

namespace {
// A file range the kernel cannot take yet leaves this much of its head in
// the socket's own buffer, whose write tells when there is room again.
constexpr qint64 kWakeHead = 4096;
// The read + send path reads a file range this much at a time.
constexpr qint64 kCopyPiece = 256 * 1024;
CWinsock::FileSendPath g_fileSendPath = CWinsock::FileSendPath::PageCache;
} // namespace

void CWinsock::setFileSendPath(FileSendPath path)
{
    g_fileSendPath = path;
}

CWinsock::FileSendPath CWinsock::fileSendPath()
{
    return g_fileSendPath;
}

// The range goes to the kernel straight from the page cache: no copy of
// ours, and none per block (unless the read + send path is chosen). Only
// while the socket's own buffer is empty: it holds earlier output.
void CWinsock::sendFileRange()
{
    if (fileWaiting() == 0 || !m_socket || m_socket->bytesToWrite() > 0)
        return;
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        dropFileRange(); // nowhere to go: the socket reports why
        return;
    }
    if (g_fileSendPath == FileSendPath::ReadAndSend || m_file.stagedAt < m_file.stagedEnd) {
        copyFileRange();
        return;
    }
    const int socket = int(m_socket->socketDescriptor());
    while (m_file.length > 0) {
        off_t at = off_t(m_file.offset);
        const ssize_t n = ::sendfile(socket, m_file.fd, &at, size_t(m_file.length));
        if (n > 0) {
            m_file.offset += n;
            m_file.length -= n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // Full: a small head waits in the socket's buffer. Otherwise the
            // file ended early or cannot be sent this way: the socket's own
            // write sends the rest and reports what goes wrong.
            const bool full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            if (!fileRangeToSocketBuffer(full ? kWakeHead : m_file.length))
                fileRangeFailed();
            return;
        }
    }
}

// Read + send: a piece of the range read into our buffer goes to the kernel
// in one call, as much of it as the kernel takes. The rest stays in the
// buffer but for a small head in the socket's own, whose write tells when
// there is room again.
void CWinsock::copyFileRange()
{
    const int socket = int(m_socket->socketDescriptor());
    for (;;) {
        if (m_file.stagedAt == m_file.stagedEnd) {
            if (m_file.length == 0)
                return;
            const qint64 n = std::min(kCopyPiece, m_file.length);
            if (m_copy.size() < n)
                m_copy.resize(kCopyPiece);
            if (!ReadFileRange(m_file.fd, m_file.offset, n, m_copy.data())) {
                resetForShrunkFile();
                fileRangeFailed();
                return;
            }
            m_file.offset += n;
            m_file.length -= n;
            m_file.stagedAt = 0;
            m_file.stagedEnd = n;
        }
        const qint64 want = m_file.stagedEnd - m_file.stagedAt;
        const ssize_t sent = ::send(socket, m_copy.constData() + m_file.stagedAt, size_t(want),
            MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent == want) {
            m_file.stagedAt = m_file.stagedEnd;
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent > 0) {
            m_file.stagedAt += sent; // the kernel is full now
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            fileRangeToSocketBuffer(0); // the socket's own write reports the error
            return;
        }
        const qint64 head = std::min(kWakeHead, m_file.stagedEnd - m_file.stagedAt);
        m_socket->write(m_copy.constData() + m_file.stagedAt, head);
        m_file.stagedAt += head;
        return;
    }
}

// Up to `most` bytes of the range, read now, into the socket's own buffer.
// False when the file shrank after it was handed over: the connection is
// then reset, since what the peer has is not the file, and a close would
// tell it the file is whole.
bool CWinsock::fileRangeToSocketBuffer(qint64 most)
{
    if (!m_socket)
        return true;
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        dropFileRange();
        return true;
    }
    if (m_file.stagedAt < m_file.stagedEnd) { // it comes before the rest of the range
        m_socket->write(m_copy.constData() + m_file.stagedAt, m_file.stagedEnd - m_file.stagedAt);
        m_file.stagedAt = m_file.stagedEnd;
    }
    const qint64 n = std::min(most, m_file.length);
    if (n <= 0)
        return true;
    QByteArray bytes(n, Qt::Uninitialized);
    if (ReadFileRange(m_file.fd, m_file.offset, n, bytes.data())) {
        m_file.offset += n;
        m_file.length -= n;
        m_socket->write(bytes);
        return true;
    }
    resetForShrunkFile();
    return false;
}

// What the peer has is not the file: a reset tells it so.
void CWinsock::resetForShrunkFile()
{
    dropFileRange();
    m_sendOwed = false; // nothing more goes out
    releaseWatch(); // its descriptor would keep the connection open
    const linger reset { 1, 0 };
    ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    m_socket->disconnect(this);
    m_socket->abort();
}

void CWinsock::fileRangeFailed()
{
    const quint64 generation = m_generation;
    QTimer::singleShot(0, this, [this, generation]() {
        if (generation == m_generation)
            raiseError(WinsockError::ConnectionAborted);
    });
}

void CWinsock::dropFileRange()
{
    if (m_file.fd >= 0)
        ::close(m_file.fd);
    m_file = {};
}

// Before other output: whatever of the range the kernel cannot take goes to
// the socket's own buffer, so the order stays.
void CWinsock::settleFileRange()
{
    sendFileRange();
    if (!fileRangeToSocketBuffer(m_file.length))
        fileRangeFailed();
}

bool CWinsock::gatherFileRange(int fd, qint64 offset, qint64 length)
{
    const bool continues
        = fileWaiting() > 0 && m_file.callerFd == fd && m_file.offset + m_file.length == offset;
    if (continues && offset + length <= m_file.knownSize) {
        m_file.length += length;
        return true;
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || offset + length > info.st_size)
        return false;
    if (continues) {
        m_file.knownSize = info.st_size;
        m_file.length += length;
        return true;
    }
    sendGathered();
    settleFileRange();
    dropFileRange();
    m_file.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (m_file.fd < 0)
        return false;
    m_file.callerFd = fd;
    m_file.offset = offset;
    m_file.length = length;
    m_file.knownSize = info.st_size;
    return true;
}

void CWinsock::queueSendComplete()
{
    if (!m_sendOwed || !outputTaken())
        return;
    if (m_inSendComplete) {
        m_sendAgain = true;
        return;
    }
    if (m_completeQueued)
        return;
    m_completeQueued = true;
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation]() {
            if (generation != m_generation)
                return;
            m_completeQueued = false;
            deliverSendComplete();
        },
        Qt::QueuedConnection);
}

void CWinsock::deliverSendComplete()
{
    constexpr int kPerPass = 128;
    const QPointer<CWinsock> self(this);
    const quint64 generation = m_generation;
    for (int i = 0; i < kPerPass; ++i) {
        if (!m_sendOwed || !m_socket || outputWaiting() >= kSendBuffer)
            break;
        m_sendOwed = false;
        m_sendAgain = false;
        m_inSendComplete = true;
        emit SendComplete();
        if (!self)
            return;
        m_inSendComplete = false;
        if (generation != m_generation)
            return;
        if (!m_sendAgain)
            break;
        if (outputWaiting() >= kSendBuffer)
            Flush();
    }
    Flush(); // nothing gathered waits past this pass
    if (!self || generation != m_generation || !m_sendAgain)
        return;
    m_sendAgain = false;
    queueSendComplete(); // the rest in a later pass
}

void CWinsock::raiseError(int number)
{
    m_state = SckError;
    m_lastError = number;
    emit Error(number, WinsockErrorText(number));
}

void CWinsock::onErrorOccurred(QAbstractSocket::SocketError error)
{
    // The peer closing is the Close event, raised from disconnected.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    const int number = ErrorNumber(error);
    if (m_inConnectCall || m_inSendCall) {
        // Connect() and SendData() never raise an event: report from the event loop.
        const quint64 generation = m_generation;
        QTimer::singleShot(0, this, [this, generation, number]() {
            if (generation == m_generation)
                raiseError(number);
        });
        return;
    }
    const quint64 generation = m_generation;
    if (readIncoming() > 0) {
        emit DataArrival(m_in.size());
        if (generation != m_generation)
            return;
    }
    raiseError(number);
}

void CWinsock::onDisconnected()
{
    const quint64 generation = m_generation;
    if (m_inSendCall) {
        QTimer::singleShot(0, this, [this, generation]() {
            if (generation == m_generation)
                onDisconnected();
        });
        return;
    }
    // Whatever the peer sent before closing comes first.
    if (readIncoming() > 0) {
        emit DataArrival(m_in.size());
        if (generation != m_generation)
            return;
    }
    const bool reset = peerReset();
    releaseWatch();
    if (m_state == SckError || m_state == SckClosed)
        return;
    if (reset) {
        raiseError(WinsockError::ConnectionReset);
        return;
    }
    m_state = SckClosing;
    emit Closed();
}

// Qt reports a reset by the peer as a plain close and drops its descriptor
// at once. A second descriptor of the same connection keeps it readable, so
// that its TCP state tells the two apart: CLOSE after a reset, CLOSE_WAIT
// after the peer's FIN.
void CWinsock::watchConnection()
{
    if (m_watch >= 0 || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    const qintptr fd = m_socket->socketDescriptor();
    if (fd >= 0)
        m_watch = ::fcntl(int(fd), F_DUPFD_CLOEXEC, 0);
}

bool CWinsock::peerReset() const
{
    if (m_watch < 0)
        return false;
    tcp_info info {};
    socklen_t size = sizeof info;
    if (::getsockopt(m_watch, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return false;
    return info.tcpi_state == TCP_CLOSE;
}

void CWinsock::releaseWatch()
{
    // Until this goes the connection stays open, whatever Qt closed.
    if (m_watch >= 0)
        ::close(m_watch);
    m_watch = -1;
}

void CWinsock::releaseSocket()
{
    releaseWatch();
    if (!m_socket) {
        dropFileRange();
        return;
    }
    if (!m_gather.isEmpty()) {
        m_socket->write(m_gather); // goes out before the FIN, below
        m_gather.resize(0);
    }
    fileRangeToSocketBuffer(m_file.length); // a reset tells the peer if it fails
    dropFileRange();
    QTcpSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0) {
        // Let queued output reach the peer before the FIN (an upload ends by
        // closing the data connection).
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
        return;
    }
    if (socket->state() == QAbstractSocket::ConnectedState)
        socket->disconnectFromHost();
    socket->abort();
    socket->deleteLater();
}

void CWinsock::dropPending()
{
    for (const auto& pending : std::as_const(m_pending)) {
        if (pending) {
            pending->disconnect(this);
            pending->abort();
            pending->deleteLater();
        }
    }
    m_pending.clear();
}

void CWinsock::Close()
{
    ++m_generation;
    m_sendOwed = false;
    m_completeQueued = false;
    releaseSocket();
    if (m_server) {
        m_server->disconnect(this);
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    m_in.resize(0);
    m_copy = QByteArray(); // a piece's buffer is needed only while a file is sent
    m_state = SckClosed;
}

bool CWinsock::SendData(const QByteArray& data)
{
    if (m_state != SckConnected || !m_socket
        || m_socket->state() != QAbstractSocket::ConnectedState)
        return fail(WinsockError::WrongState);
    m_sendOwed = true;
    if (!data.isEmpty()) {
        if (fileWaiting() > 0) {
            m_inSendCall = true;
            settleFileRange();
            m_inSendCall = false;
        }
        // Straight to the kernel, unless a SendComplete handler sends and a
        // few blocks can be gathered into one system write.
        if (!m_inSendComplete && m_gather.isEmpty()) {
            m_inSendCall = true;
            sendNow(data.constData(), data.size());
            if (m_socket && m_socket->bytesToWrite() > 0)
                m_socket->flush();
            m_inSendCall = false;
        } else {
            if (m_gather.capacity() < kSendBuffer)
                m_gather.reserve(2 * kSendBuffer); // kept: appends copy, never share
            m_gather.append(data);
            if (!m_inSendComplete || m_gather.size() >= kSendBuffer)
                Flush();
        }
    }
    queueSendComplete();
    return true;
}

bool CWinsock::SendFileData(int fd, qint64 offset, qint64 length)
{
    if (m_state != SckConnected || !m_socket
        || m_socket->state() != QAbstractSocket::ConnectedState)
        return fail(WinsockError::WrongState);
    if (fd < 0 || offset < 0 || length < 0)
        return fail(WinsockError::InvalidArgument);
    if (length > 0) {
        m_inSendCall = true;
        const bool taken = gatherFileRange(fd, offset, length);
        // Straight to the kernel, unless a SendComplete handler sends and
        // the range can grow with the next blocks into one system call.
        // No flush of the socket's buffer here: a head left there by a full
        // kernel is what reports the room for the rest.
        if (taken && (!m_inSendComplete || fileWaiting() >= kSendBuffer))
            sendFileRange();
        m_inSendCall = false;
        if (!taken)
            return fail(WinsockError::InvalidArgument);
    }
    m_sendOwed = true;
    queueSendComplete();
    return true;
}

qint64 CWinsock::GetData(QByteArray& data)
{
    // Swap rather than copy: the caller's old buffer becomes the next one
    // to fill, so neither side allocates per arrival.
    data.swap(m_in);
    m_in.resize(0);
    return data.size();
}

qint64 CWinsock::BytesReceived() const
{
    return m_in.size();
}
