// The ports of the data listener: which ports a cycle is made of, that a
// port something holds is never taken, and that a port the cycle handed out
// is taken again while only the TIME_WAIT entry of its connection holds it.

#include "platform/ftp/FtpErrors.h"
#include "platform/ftp/ListenPortCycle.h"
#include "platform/ftp/TcpSocket.h"

#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using PortSets = QList<QList<quint16>>;

namespace {

// A raw socket of the test's own, closed when it goes.
struct RawSocket
{
    int fd = -1;

    explicit RawSocket(int family = AF_INET)
        : fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        if (fd < 0)
            qFatal("socket: %s", strerror(errno));
    }
    explicit RawSocket(int acceptedFd, bool)
        : fd(acceptedFd)
    {
    }
    ~RawSocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    RawSocket(RawSocket &&other) noexcept
        : fd(other.fd)
    {
        other.fd = -1;
    }
    RawSocket &operator=(RawSocket &&other) noexcept
    {
        std::swap(fd, other.fd);
        return *this;
    }
    RawSocket(const RawSocket &) = delete;
    RawSocket &operator=(const RawSocket &) = delete;

    void setReuseAddress()
    {
        const int on = 1;
        if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
            qFatal("SO_REUSEADDR: %s", strerror(errno));
    }
    // Binds to `address` (IPv4 or IPv6 text) and `port`.
    void bindTo(const char *address, quint16 port)
    {
        sockaddr_storage storage{};
        socklen_t length;
        if (inet_pton(AF_INET, address, &reinterpret_cast<sockaddr_in &>(storage).sin_addr) == 1) {
            auto &in = reinterpret_cast<sockaddr_in &>(storage);
            in.sin_family = AF_INET;
            in.sin_port = htons(port);
            length = sizeof in;
        } else {
            auto &in6 = reinterpret_cast<sockaddr_in6 &>(storage);
            in6.sin6_family = AF_INET6;
            in6.sin6_port = htons(port);
            inet_pton(AF_INET6, address, &in6.sin6_addr);
            length = sizeof in6;
        }
        if (::bind(fd, reinterpret_cast<sockaddr *>(&storage), length) != 0)
            qFatal("bind %s:%u: %s", address, unsigned(port), strerror(errno));
    }
    void listen()
    {
        if (::listen(fd, 8) != 0)
            qFatal("listen: %s", strerror(errno));
    }
    void connectTo(quint16 port)
    {
        const SocketAddress address = loopback(port);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address.storage), address.length) != 0)
            qFatal("connect: %s", strerror(errno));
    }
    RawSocket accept()
    {
        const int accepted = ::accept(fd, nullptr, nullptr);
        if (accepted < 0)
            qFatal("accept: %s", strerror(errno));
        return RawSocket(accepted, true);
    }
    // Reads until the peer has closed its side.
    void readToEnd()
    {
        char buffer[256];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    }
    quint16 port() const
    {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&storage), &length);
        SocketAddress address;
        address.storage = storage;
        address.length = length;
        return address.port();
    }

    static SocketAddress loopback(quint16 port)
    {
        SocketAddress address;
        auto &in = reinterpret_cast<sockaddr_in &>(address.storage);
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.length = sizeof in;
        return address;
    }
};

// A port on 127.0.0.1 that nothing holds: one the system has just given back.
quint16 freePort()
{
    RawSocket socket;
    socket.bindTo("127.0.0.1", 0);
    return socket.port();
}

// What holds a port while a test runs.
enum class Holder {
    Listener,
    ListenerWithReuse,
    ListenerOnEveryAddress,
    ListenerOnEveryIPv6Address,
    BoundWithReuse,
    OutgoingConnection,
    ConnectionOfAClosedListenerWithReuse,
    TimeWaitOfAnotherProgram,
    TimeWaitOfAnotherListenerWithReuse,
};

// The sockets that hold one port on 127.0.0.1, and the port.
struct HeldPort
{
    std::vector<RawSocket> sockets;
    quint16 port = 0;
};

// A connection accepted on a new listener on 127.0.0.1; the listener is
// closed. The accepted end comes first.
std::vector<RawSocket> acceptedConnection(bool listenerReuses)
{
    RawSocket listener;
    if (listenerReuses)
        listener.setReuseAddress();
    listener.bindTo("127.0.0.1", 0);
    listener.listen();
    RawSocket client;
    client.connectTo(listener.port());
    std::vector<RawSocket> ends;
    ends.push_back(listener.accept());
    ends.push_back(std::move(client));
    return ends;
}

HeldPort hold(Holder holder)
{
    HeldPort held;
    switch (holder) {
    case Holder::Listener:
    case Holder::ListenerWithReuse:
    case Holder::ListenerOnEveryAddress:
    case Holder::ListenerOnEveryIPv6Address:
    case Holder::BoundWithReuse: {
        const bool ipv6 = holder == Holder::ListenerOnEveryIPv6Address;
        RawSocket socket(ipv6 ? AF_INET6 : AF_INET);
        if (holder != Holder::Listener)
            socket.setReuseAddress();
        socket.bindTo(holder == Holder::ListenerOnEveryAddress ? "0.0.0.0" : ipv6 ? "::" : "127.0.0.1", 0);
        if (holder != Holder::BoundWithReuse)
            socket.listen();
        held.port = socket.port();
        held.sockets.push_back(std::move(socket));
        break;
    }
    case Holder::OutgoingConnection:
        held.sockets = acceptedConnection(false);
        held.port = held.sockets[1].port();
        break;
    case Holder::ConnectionOfAClosedListenerWithReuse:
        held.sockets = acceptedConnection(true);
        held.port = held.sockets[0].port();
        break;
    case Holder::TimeWaitOfAnotherProgram:
    case Holder::TimeWaitOfAnotherListenerWithReuse: {
        // The accepted end closes first, so its port is left in TIME_WAIT.
        std::vector<RawSocket> ends = acceptedConnection(holder == Holder::TimeWaitOfAnotherListenerWithReuse);
        held.port = ends[0].port();
        ends[0] = RawSocket(-1, true);
        ends[1].readToEnd();
        break;
    }
    }
    return held;
}

// The failure of taking a port: its errno, or 0 when a port was taken.
int errorOfListening(ListenPortCycle &cycle)
{
    try {
        TcpSocket::listenOn(RawSocket::loopback(0), cycle);
    } catch (const EFtpSocketError &e) {
        return e.ErrorCode();
    }
    return 0;
}

} // namespace

class tst_FtpPorts : public QObject
{
    Q_OBJECT

private slots:
    void setsOfRange_data();
    void setsOfRange();
    void sharedCycleTakesTheSystemRange();
    void skipsPortsInUse_data();
    void skipsPortsInUse();
    void takesItsOwnTimeWaitAgain();
    void movesOnFromAHeldSet();
};

void tst_FtpPorts::setsOfRange_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<QByteArray>("reserved");
    QTest::addColumn<int>("setsPerParity");
    QTest::addColumn<PortSets>("sets");

    QTest::newRow("as the system writes it") << QByteArray("40000\t40011\n") << QByteArray("\n") << 2
                                             << PortSets{{40001, 40005, 40009}, {40003, 40007, 40011},
                                                         {40000, 40004, 40008}, {40002, 40006, 40010}};
    QTest::newRow("odd low end") << QByteArray("40001 40006") << QByteArray() << 1
                                 << PortSets{{40002, 40004, 40006}, {40001, 40003, 40005}};
    QTest::newRow("reserved ports left out")
        << QByteArray("40000 40009") << QByteArray("40003,40006-40007,39000-40000\n") << 1
        << PortSets{{40001, 40005, 40009}, {40002, 40004, 40008}};
    QTest::newRow("unreadable reserved items ignored") << QByteArray("40000 40003") << QByteArray("x,40002-,-1,7-3")
                                                       << 1 << PortSets{{40001, 40003}, {40000, 40002}};
    QTest::newRow("no empty sets") << QByteArray("40000 40002") << QByteArray() << 4
                                   << PortSets{{40001}, {40000}, {40002}};
    QTest::newRow("one port") << QByteArray("40000 40000") << QByteArray() << 4 << PortSets{{40000}};
    QTest::newRow("every port reserved") << QByteArray("40000 40001") << QByteArray("40000-40001") << 1
                                         << PortSets{};
    QTest::newRow("empty") << QByteArray() << QByteArray() << 1 << PortSets{};
    QTest::newRow("one number") << QByteArray("40000") << QByteArray() << 1 << PortSets{};
    QTest::newRow("upside down") << QByteArray("40001 40000") << QByteArray() << 1 << PortSets{};
    QTest::newRow("port 0") << QByteArray("0 10") << QByteArray() << 1 << PortSets{};
    QTest::newRow("past 65535") << QByteArray("65535 65536") << QByteArray() << 1 << PortSets{};
    QTest::newRow("not numbers") << QByteArray("a b") << QByteArray() << 1 << PortSets{};
}

void tst_FtpPorts::setsOfRange()
{
    QFETCH(QByteArray, range);
    QFETCH(QByteArray, reserved);
    QFETCH(int, setsPerParity);
    QFETCH(PortSets, sets);

    QCOMPARE(ListenPortCycle::setsOfRange(range, reserved, setsPerParity), sets);
}

void tst_FtpPorts::sharedCycleTakesTheSystemRange()
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> bounds = file.readAll().simplified().split(' ');
    QCOMPARE(bounds.size(), 2);
    const int low = bounds[0].toInt();
    const int high = bounds[1].toInt();

    ListenPortCycle *cycle = ListenPortCycle::shared();
    QVERIFY(cycle);
    QVERIFY(cycle->size() > 0);
    QVERIFY(cycle->size() <= high - low + 1);
    // The ports of the parity that the system's own pick for a bind prefers.
    for (int i = 0; i < 100; ++i) {
        const int port = cycle->next().port;
        QVERIFY2(port >= low && port <= high && port % 2 != low % 2, qPrintable(QString::number(port)));
    }
}

void tst_FtpPorts::skipsPortsInUse_data()
{
    QTest::addColumn<Holder>("holder");

    QTest::newRow("a listener") << Holder::Listener;
    QTest::newRow("a listener with SO_REUSEADDR") << Holder::ListenerWithReuse;
    QTest::newRow("a listener on every address") << Holder::ListenerOnEveryAddress;
    QTest::newRow("a listener on every IPv6 address") << Holder::ListenerOnEveryIPv6Address;
    QTest::newRow("a bound socket with SO_REUSEADDR") << Holder::BoundWithReuse;
    QTest::newRow("an outgoing connection") << Holder::OutgoingConnection;
    // The system would let a bind with SO_REUSEADDR share these.
    QTest::newRow("a connection of a closed listener with SO_REUSEADDR")
        << Holder::ConnectionOfAClosedListenerWithReuse;
    QTest::newRow("TIME_WAIT of another listener with SO_REUSEADDR") << Holder::TimeWaitOfAnotherListenerWithReuse;
    QTest::newRow("TIME_WAIT of another program") << Holder::TimeWaitOfAnotherProgram;
}

void tst_FtpPorts::skipsPortsInUse()
{
    QFETCH(Holder, holder);

    const HeldPort held = hold(holder);

    // The held port alone: nothing is handed out.
    ListenPortCycle onlyHeld(PortSets{{held.port}});
    QCOMPARE(errorOfListening(onlyHeld), EADDRINUSE);

    // The held port first: the listener takes the next one.
    const quint16 free = freePort();
    ListenPortCycle heldFirst(PortSets{{held.port, free}});
    const TcpSocket listener = TcpSocket::listenOn(RawSocket::loopback(0), heldFirst);
    QCOMPARE(listener.localAddress().port(), free);
}

void tst_FtpPorts::takesItsOwnTimeWaitAgain()
{
    const quint16 port = freePort();
    ListenPortCycle cycle(PortSets{{port}});

    // A data connection as an upload makes one: the server connects, the
    // client sends and closes first, so the port is left in TIME_WAIT.
    TcpSocket listener = TcpSocket::listenOn(RawSocket::loopback(0), cycle);
    QCOMPARE(listener.localAddress().port(), port);
    RawSocket server;
    server.setReuseAddress();
    server.bindTo("127.0.0.1", 0);
    const quint16 serverPort = server.port();
    server.connectTo(port);
    TcpSocket data = listener.acceptFrom(RawSocket::loopback(0), 10000);
    listener.close();
    data.sendAll("x", 10000);
    data.close();
    server.readToEnd();
    server = RawSocket(-1, true);

    // Another cycle did not hand the port out: it stays held.
    ListenPortCycle another(PortSets{{port}});
    QCOMPARE(errorOfListening(another), EADDRINUSE);

    // This cycle takes it again, and the server, connecting from the same
    // port as before (a server that connects from port 20 does), reaches it
    // although that connection's TIME_WAIT entry is still there.
    listener = TcpSocket::listenOn(RawSocket::loopback(0), cycle);
    QCOMPARE(listener.localAddress().port(), port);
    RawSocket again;
    again.setReuseAddress();
    again.bindTo("127.0.0.1", serverPort);
    again.connectTo(port);
    data = listener.acceptFrom(RawSocket::loopback(0), 10000);
    QCOMPARE(data.peerAddress().port(), serverPort);
}

void tst_FtpPorts::movesOnFromAHeldSet()
{
    const HeldPort first = hold(Holder::Listener);
    const HeldPort second = hold(Holder::Listener);
    const quint16 free = freePort();
    ListenPortCycle cycle(PortSets{{first.port, second.port}, {free}});

    const TcpSocket listener = TcpSocket::listenOn(RawSocket::loopback(0), cycle);
    QCOMPARE(listener.localAddress().port(), free);
    // The cycle stays with the set that had room: the held set is not tried
    // again first.
    QCOMPARE(cycle.next().port, free);
}

QTEST_APPLESS_MAIN(tst_FtpPorts)
#include "tst_ftpports.moc"
