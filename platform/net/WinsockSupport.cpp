// Error texts and the socket factory shared by both socket implementations.

#include "platform/net/CWinsock.h"
#include "platform/net/IWinsock.h"

#include <cerrno>
#include <unistd.h>

namespace {

// The slot is built on first use, so a factory set during static initialisation elsewhere finds it
// ready. It is empty until SetWinsockFactory() fills it.
WinsockFactory& factorySlot()
{
    static WinsockFactory factory;
    return factory;
}

} // namespace

// Maps a socket error number to a text for display. A number without a case still shows up in the
// result, so an unexpected error n reads "Socket error n".
QString WinsockErrorText(int number)
{
    using namespace WinsockError;
    switch (number) {
    case Interrupted:
        return QStringLiteral("The operation was interrupted");
    case AccessDenied:
        return QStringLiteral("Permission denied");
    case WouldBlock:
        return QStringLiteral("The operation would block");
    case InProgress:
        return QStringLiteral("An operation is now in progress");
    case AlreadyInProgress:
        return QStringLiteral("An operation is already in progress");
    case MessageTooLong:
        return QStringLiteral("The datagram is too large to fit into the buffer");
    case AddressFamilyNotSupported:
        return QStringLiteral("Address family is not supported");
    case AddressInUse:
        return QStringLiteral("Address is in use");
    case AddressNotAvailable:
        return QStringLiteral("Address is not available from the local machine");
    case NetworkDown:
        return QStringLiteral("Network subsystem failed");
    case NetworkUnreachable:
        return QStringLiteral("The network cannot be reached from this host");
    case NetworkReset:
        return QStringLiteral("Connection has timed out when SO_KEEPALIVE is set");
    case ConnectionAborted:
        return QStringLiteral("Connection is aborted due to timeout or other failure");
    case ConnectionReset:
        return QStringLiteral("The connection is reset by remote side");
    case NoBufferSpace:
        return QStringLiteral("No buffer space is available");
    case AlreadyConnected:
        return QStringLiteral("Socket is already connected");
    case NotConnected:
        return QStringLiteral("Socket is not connected");
    case Shutdown:
        return QStringLiteral("Socket has been shut down");
    case TimedOut:
        return QStringLiteral("Connection timed out");
    case ConnectionRefused:
        return QStringLiteral("Connection is forcefully rejected");
    case HostDown:
        return QStringLiteral("The host is down");
    case HostUnreachable:
        return QStringLiteral("No route to host");
    case HostNotFound:
        return QStringLiteral("Authoritative answer: Host not found");
    case TryAgain:
        return QStringLiteral("Non-Authoritative answer: Host not found");
    case InvalidOperation:
        return QStringLiteral("Invalid operation at current state");
    case WrongState:
        return QStringLiteral(
            "Wrong protocol or connection state for the requested transaction or request");
    case InvalidArgument:
        return QStringLiteral("Invalid argument");
    // Zero means no error and gives the null string, not "Socket error 0".
    case 0:
        return QString();
    default:
        return QStringLiteral("Socket error %1").arg(number);
    }
}

// Fills out with exactly length bytes or fails; out must have room for all of them. pread() leaves
// the descriptor's file position alone. A length of zero succeeds without touching the file.
bool ReadFileRange(int fd, qint64 offset, qint64 length, char* out)
{
    while (length > 0) {
        const ssize_t n = ::pread(fd, out, size_t(length), off_t(offset));
        // A signal came before any byte was read: nothing has moved, so the same read is repeated.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file: the range reaches past it. Out may be partly filled by
        // then.
        if (n <= 0)
            return false;
        // A read may return less than asked: if 60 of 100 bytes arrive, the next round asks for 40
        // at 60 bytes further on.
        out += n;
        offset += n;
        length -= n;
    }
    return true;
}

// Reads the whole range into memory and passes it to SendData() in one piece, so a short read
// sends nothing.
bool IWinsock::SendFileData(int fd, qint64 offset, qint64 length)
{
    // A negative length has to be refused here, since the loop in ReadFileRange() would not run
    // and would report success.
    if (fd < 0 || offset < 0 || length < 0)
        return false;
    QByteArray data(length, Qt::Uninitialized);
    return ReadFileRange(fd, offset, length, data.data()) && SendData(data);
}

// An installed factory is asked first; with none, or when it returns null, the socket is a
// CWinsock.
IWinsock* CreateWinsock(QObject* parent, const QString& role)
{
    Q_ASSERT(parent);
    if (const WinsockFactory& factory = factorySlot()) {
        if (IWinsock* socket = factory(parent, role)) {
            // A socket returned without a parent is given one, so that the parent deletes it. A
            // parent chosen by the factory stays.
            if (!socket->parent())
                socket->setParent(parent);
            return socket;
        }
    }
    return new CWinsock(parent);
}

// Hands back the factory it replaces, so that a caller can put it back later; an empty one makes
// CreateWinsock() use CWinsock again.
WinsockFactory SetWinsockFactory(WinsockFactory factory)
{
    WinsockFactory previous = std::move(factorySlot());
    factorySlot() = std::move(factory);
    return previous;
}
