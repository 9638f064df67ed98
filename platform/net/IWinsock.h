#pragma once
// The TCP socket the FTP engine talks through: the states, members and events
// of the old socket control, over Qt. Two implementations: CWinsock (real
// sockets) and the tests' ScriptedWinsock (an in-process twin). The engine
// creates every socket through CreateWinsock so tests can swap the twin in.
//
// Event order guarantees (both implementations):
// - Close() is synchronous and raises no event.
// - When the peer closes, data still waiting is delivered (DataArrival) before
//   Closed; the state is then SckClosing until Close() is called.
// - SendComplete is raised from the event loop once the queued output has
//   been handed to the system or fits the socket's own send buffer (a few
//   blocks, gathered into one system write), never from inside SendData.
//   Flush() hands that buffer to the system at once (before a pause).
//   SendFileData is SendData for bytes of a file, with the same events.
// - A reset by the peer also ends in Closed: Qt reports it as a close.
// - Only IPv4 is used (PORT cannot carry anything else).

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

// Socket states, numbered as the engine stores and shows them.
enum WinsockState : qint16 {
    SckClosed = 0,
    SckOpen = 1,
    SckListening = 2,
    SckConnectionPending = 3,
    SckResolvingHost = 4,
    SckHostResolved = 5,
    SckConnecting = 6,
    SckConnected = 7,
    SckClosing = 8,
    SckError = 9,
};

// Error numbers raised by the Error event and returned by LastError().
namespace WinsockError {
constexpr int Interrupted = 10004;
constexpr int AccessDenied = 10013;
constexpr int WouldBlock = 10035;
constexpr int InProgress = 10036;
constexpr int AlreadyInProgress = 10037;
constexpr int MessageTooLong = 10040;
constexpr int AddressFamilyNotSupported = 10047;
constexpr int AddressInUse = 10048;
constexpr int AddressNotAvailable = 10049;
constexpr int NetworkDown = 10050;
constexpr int NetworkUnreachable = 10051;
constexpr int NetworkReset = 10052;
constexpr int ConnectionAborted = 10053;
constexpr int ConnectionReset = 10054;
constexpr int NoBufferSpace = 10055;
constexpr int AlreadyConnected = 10056;
constexpr int NotConnected = 10057;
constexpr int Shutdown = 10058;
constexpr int TimedOut = 10060;
constexpr int ConnectionRefused = 10061;
constexpr int HostDown = 10064;
constexpr int HostUnreachable = 10065;
constexpr int HostNotFound = 11001;
constexpr int TryAgain = 11002;
// Misuse of the object (not network errors): wrong state, bad argument.
constexpr int InvalidOperation = 40020;
constexpr int WrongState = 40006;
constexpr int InvalidArgument = 40014;
} // namespace WinsockError

// Description text for an error number ("Connection is forcefully rejected").
QString WinsockErrorText(int number);

// Reads exactly `length` bytes at `offset` of the open file `fd` into `out`;
// false when the file ends first or cannot be read.
bool ReadFileRange(int fd, qint64 offset, qint64 length, char* out);

class IWinsock : public QObject {
    Q_OBJECT
public:
    explicit IWinsock(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    ~IWinsock() override = default;

    virtual qint16 State() const = 0;

    // Local side. LocalPort may be set before Connect/Listen (0: any free port).
    virtual QString LocalHostName() const = 0;
    virtual QString LocalIP() const = 0;
    virtual qint32 LocalPort() const = 0;
    virtual void setLocalPort(qint32 port) = 0;

    // Remote side. RemoteHost/RemotePort are what Connect() without arguments
    // uses; after a connection RemoteHostIP is the peer's dotted address.
    virtual QString RemoteHost() const = 0;
    virtual void setRemoteHost(const QString& host) = 0;
    virtual QString RemoteHostIP() const = 0;
    virtual qint32 RemotePort() const = 0;
    virtual void setRemotePort(qint32 port) = 0;

    // Connect() uses RemoteHost/RemotePort; the two-argument form sets them
    // first. Returns false (LastError set, no event) when the call is not
    // possible in the current state; network failures come as Error events.
    virtual bool Connect() = 0;
    bool Connect(const QString& host, qint32 port)
    {
        setRemoteHost(host);
        setRemotePort(port);
        return Connect();
    }
    // Listen on LocalPort (0: the system picks; LocalPort then reads it).
    // Bind() narrows the address listened on (default: every IPv4 address).
    virtual bool Bind(qint32 port, const QString& localIP) = 0;
    virtual bool Listen() = 0;
    // Takes over the connection of a ConnectionRequest event, from inside
    // that event; also after Close() of the listening socket, as callers
    // close it first. During the event RemoteHostIP and RemotePort name the
    // requesting peer; a request not accepted by the end of it is refused.
    virtual bool Accept(qint32 requestId) = 0;

    // Copies whatever it does not hand to the system at once, so `data` may
    // be a view of a buffer the caller reuses.
    virtual bool SendData(const QByteArray& data) = 0;
    // Sends `length` bytes of the open file `fd` from `offset` as SendData
    // would send them. The socket reads them when they go out and keeps its
    // own descriptor of the file meanwhile, so the caller may close it. False,
    // with nothing sent, when the file does not reach `offset + length`.
    virtual bool SendFileData(int fd, qint64 offset, qint64 length);
    // Hands output still in the socket's send buffer to the system; no event.
    virtual void Flush() { }
    // Moves all received bytes into `data` (replacing its content). Passing the
    // same buffer each time lets its storage be reused.
    virtual qint64 GetData(QByteArray& data) = 0;
    // Bytes received and not yet taken by GetData.
    virtual qint64 BytesReceived() const = 0;

    // Synchronous; raises no event. Pending received bytes are dropped.
    virtual void Close() = 0;

    // Error of the last call that returned false.
    virtual int LastError() const = 0;
    virtual QString LastErrorText() const = 0;

signals:
    // The socket control's events. Connect and Close are also method names,
    // so the signals read Connected and Closed.
    void Connected();
    void ConnectionRequest(qint32 requestId);
    void DataArrival(qint64 bytesTotal);
    void SendComplete();
    void Error(int number, const QString& description);
    void Closed();
};

// Creates a socket owned by `parent` (never null). `role` names the socket
// ("ws21", "ws20", "ws20List") so a test factory can script some and not
// others.
using WinsockFactory = std::function<IWinsock*(QObject* parent, const QString& role)>;

IWinsock* CreateWinsock(QObject* parent, const QString& role);

// Replaces the factory (an empty function restores real sockets); returns the
// previous one.
WinsockFactory SetWinsockFactory(WinsockFactory factory);

// Installs a factory for the lifetime of a scope (tests).
class ScopedWinsockFactory {
public:
    explicit ScopedWinsockFactory(WinsockFactory factory)
        : m_previous(SetWinsockFactory(std::move(factory)))
    {
    }
    ~ScopedWinsockFactory() { SetWinsockFactory(std::move(m_previous)); }
    ScopedWinsockFactory(const ScopedWinsockFactory&) = delete;
    ScopedWinsockFactory& operator=(const ScopedWinsockFactory&) = delete;

private:
    WinsockFactory m_previous;
};
