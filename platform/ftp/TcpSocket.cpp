#include "platform/ftp/TcpSocket.h"

#include "platform/ftp/Deadline.h"
#include "platform/ftp/FtpErrors.h"
#include "platform/ftp/FtpMessages.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

namespace {

// A file is sent through a buffer of its own size, within these bounds: large
// enough that a big file takes few system calls (smaller buffers measured
// slower), small enough that a small file costs no large allocation.
constexpr qsizetype MinCopyBuffer = 64 << 10;
constexpr qsizetype MaxCopyBuffer = 1 << 20;

struct AddrInfoDeleter
{
    void operator()(addrinfo *list) const { freeaddrinfo(list); }
};

[[noreturn]] void throwResolverError(int code)
{
    switch (code) {
    case EAI_SYSTEM:
        throw EFtpSocketError::fromErrno(errno);
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        throw EFtpSocketError(code, FtpMessages::HostNotFound);
    default:
        throw EFtpSocketError(code, QString::fromLocal8Bit(gai_strerror(code)) + QLatin1Char('.'));
    }
}

// The address as IPv6, an IPv4 address in its mapped form, for comparing.
in6_addr asIPv6(const SocketAddress &address)
{
    in6_addr result{};
    if (address.family() == AF_INET6) {
        result = reinterpret_cast<const sockaddr_in6 &>(address.storage).sin6_addr;
    } else if (address.family() == AF_INET) {
        result.s6_addr[10] = 0xff;
        result.s6_addr[11] = 0xff;
        std::memcpy(&result.s6_addr[12], &reinterpret_cast<const sockaddr_in &>(address.storage).sin_addr, 4);
    }
    return result;
}

// Connections a listener holds before they are accepted.
constexpr int ListenBacklog = 8;

void setReuseAddress(int fd, bool on)
{
    const int value = on ? 1 : 0;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) != 0)
        throw EFtpSocketError::fromErrno(errno);
}

} // namespace

quint16 SocketAddress::port() const
{
    if (family() == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(storage).sin_port);
    if (family() == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(storage).sin6_port);
    return 0;
}

QByteArray SocketAddress::host() const
{
    char text[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<const sockaddr *>(&storage), length, text, sizeof text, nullptr, 0,
                    NI_NUMERICHOST) != 0)
        return {};
    return QByteArray(text);
}

SocketAddress SocketAddress::withPort(quint16 newPort) const
{
    SocketAddress result = *this;
    if (family() == AF_INET)
        reinterpret_cast<sockaddr_in &>(result.storage).sin_port = htons(newPort);
    else if (family() == AF_INET6)
        reinterpret_cast<sockaddr_in6 &>(result.storage).sin6_port = htons(newPort);
    return result;
}

bool SocketAddress::sameHost(const SocketAddress &other) const
{
    if ((family() != AF_INET && family() != AF_INET6) || (other.family() != AF_INET && other.family() != AF_INET6))
        return false;
    const in6_addr a = asIPv6(*this);
    const in6_addr b = asIPv6(other);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TcpSocket::~TcpSocket()
{
    close();
}

TcpSocket::TcpSocket(TcpSocket &&other) noexcept
    : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

TcpSocket &TcpSocket::operator=(TcpSocket &&other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void TcpSocket::close() noexcept
{
    if (m_fd < 0)
        return;
    // Closing with unread input makes the system send a reset, which can
    // destroy data the peer has not read yet (a last command, a file's end).
    char discard[4096];
    for (int i = 0; i < 64 && ::recv(m_fd, discard, sizeof discard, MSG_DONTWAIT) > 0; ++i) {
    }
    ::close(m_fd);
    m_fd = -1;
}

void TcpSocket::abort() noexcept
{
    if (m_fd < 0)
        return;
    const linger reset{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(m_fd);
    m_fd = -1;
}

TcpSocket TcpSocket::connectTo(const QString &host, quint16 port, int timeoutMs)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const int resolved = getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found);
    if (resolved != 0)
        throwResolverError(resolved);
    const std::unique_ptr<addrinfo, AddrInfoDeleter> list(found);

    int lastError = ECONNREFUSED;
    for (const addrinfo *candidate = found; candidate; candidate = candidate->ai_next) {
        const int fd = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                candidate->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        TcpSocket socket(fd);
        if (::connect(fd, candidate->ai_addr, candidate->ai_addrlen) == 0)
            return socket;
        if (errno != EINPROGRESS && errno != EINTR) {
            lastError = errno;
            continue;
        }
        if (!socket.waitFor(POLLOUT, timeoutMs)) {
            lastError = ETIMEDOUT;
            continue;
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            error = errno;
        if (error == 0)
            return socket;
        lastError = error;
    }
    throw EFtpSocketError::fromErrno(lastError);
}

TcpSocket TcpSocket::listenOn(const SocketAddress &local)
{
    if (local.port() == 0) {
        if (ListenPortCycle *ports = ListenPortCycle::shared())
            return listenOn(local, *ports);
    }
    TcpSocket socket = openStream(local.family());
    if (::bind(socket.m_fd, reinterpret_cast<const sockaddr *>(&local.storage), local.length) != 0
        || ::listen(socket.m_fd, ListenBacklog) != 0)
        throw EFtpSocketError::fromErrno(errno);
    return socket;
}

TcpSocket TcpSocket::listenOn(const SocketAddress &local, ListenPortCycle &ports)
{
    int lastError = EADDRINUSE;
    for (qsizetype tried = 0; tried < ports.size(); ++tried) {
        const ListenPortCycle::Candidate candidate = ports.next();
        TcpSocket socket = openStream(local.family());
        // A port handed out lately is most likely held by the TIME_WAIT entry
        // of the connection that its last listener accepted; that listener
        // set the option, and so did the entry, which then lets a bind with
        // the option pass.
        if (candidate.takenLately)
            setReuseAddress(socket.m_fd, true);
        int error = socket.bindTo(local.withPort(candidate.port));
        if (error == 0 && ::listen(socket.m_fd, ListenBacklog) != 0)
            error = errno; // another listener bound the port at the same time
        if (error == EADDRINUSE || error == EACCES) {
            lastError = error;
            continue;
        }
        if (error != 0)
            throw EFtpSocketError::fromErrno(error);
        // The connection accepted takes the option over, and so does the
        // TIME_WAIT entry it leaves: this cycle may take the port again while
        // that entry holds it. Now that the socket listens, no other socket
        // can share the port on account of the option.
        setReuseAddress(socket.m_fd, true);
        ports.take(candidate);
        return socket;
    }
    throw EFtpSocketError::fromErrno(lastError);
}

TcpSocket TcpSocket::acceptFrom(const SocketAddress &allowedPeer, int timeoutMs, const TcpSocket *watched,
                                bool watchedHasInput)
{
    const QDeadlineTimer deadline = deadlineIn(timeoutMs);
    for (;;) {
        SocketAddress peer;
        peer.length = sizeof peer.storage;
        const int fd = ::accept4(m_fd, reinterpret_cast<sockaddr *>(&peer.storage), &peer.length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            TcpSocket connection(fd);
            if (peer.sameHost(allowedPeer))
                return connection;
            // Anyone may connect to the announced port; only the server may
            // deliver the file. The stranger is closed as `connection` ends.
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw EFtpSocketError::fromErrno(errno);
        if (watched && watchedHasInput)
            return TcpSocket();
        pollfd entries[2] = {{m_fd, POLLIN, 0}, {watched ? watched->m_fd : -1, POLLIN, 0}};
        const int ready = ::poll(entries, watched ? 2 : 1, remainingMs(deadline));
        if (ready == 0)
            throw EFtpAcceptTimeout();
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            throw EFtpSocketError::fromErrno(errno);
        }
        // A connection that came in as well is taken on the next round. An
        // error or hang-up on `watched` counts as input: its reader reports it.
        if (entries[0].revents == 0 && entries[1].revents != 0)
            return TcpSocket();
    }
}

SocketAddress TcpSocket::localAddress() const
{
    SocketAddress address;
    address.length = sizeof address.storage;
    if (getsockname(m_fd, reinterpret_cast<sockaddr *>(&address.storage), &address.length) != 0)
        throw EFtpSocketError::fromErrno(errno);
    return address;
}

SocketAddress TcpSocket::peerAddress() const
{
    SocketAddress address;
    address.length = sizeof address.storage;
    if (getpeername(m_fd, reinterpret_cast<sockaddr *>(&address.storage), &address.length) != 0)
        throw EFtpSocketError::fromErrno(errno);
    return address;
}

TcpSocket TcpSocket::openStream(int family)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw EFtpSocketError::fromErrno(errno);
    return TcpSocket(fd);
}

int TcpSocket::bindTo(const SocketAddress &local)
{
    return ::bind(m_fd, reinterpret_cast<const sockaddr *>(&local.storage), local.length) == 0 ? 0 : errno;
}

bool TcpSocket::waitFor(short events, int timeoutMs) const
{
    const QDeadlineTimer deadline = deadlineIn(timeoutMs);
    for (;;) {
        pollfd entry{m_fd, events, 0};
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        // An error or hang-up counts as ready: the next call reports it.
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            throw EFtpSocketError::fromErrno(errno);
    }
}

bool TcpSocket::waitReadable(int timeoutMs) const
{
    return waitFor(POLLIN, timeoutMs);
}

qsizetype TcpSocket::receive(char *buffer, qsizetype size)
{
    for (;;) {
        const ssize_t count = ::recv(m_fd, buffer, size_t(size), 0);
        if (count >= 0)
            return count;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return -1;
        throw EFtpSocketError::fromErrno(errno);
    }
}

void TcpSocket::sendAll(const QByteArray &data, int timeoutMs)
{
    sendBytes(data.constData(), data.size(), timeoutMs);
}

void TcpSocket::sendBytes(const char *data, qsizetype size, int timeoutMs)
{
    qsizetype sent = 0;
    while (sent < size) {
        const ssize_t count = ::send(m_fd, data + sent, size_t(size - sent), MSG_NOSIGNAL);
        if (count >= 0) {
            sent += count;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw EFtpSocketError::fromErrno(errno);
        if (!waitFor(POLLOUT, timeoutMs))
            throw EFtpWriteTimeout();
    }
}

qint64 TcpSocket::sendFile(int fileDescriptor, int timeoutMs, qint64 length)
{
    // Copied rather than handed over with sendfile. Over a fast link the
    // receiving server is the slower side, and it reads bytes that were just
    // copied faster than pages that sendfile passes on straight from the page
    // cache: on loopback against vsftpd the server's reads took about 1.8
    // times as long with sendfile, and a 1 GiB upload took longer than curl's
    // (bench/README.md).
    const qsizetype size =
        length >= 0 ? qBound<qsizetype>(MinCopyBuffer, length, MaxCopyBuffer) : MaxCopyBuffer;
    const std::unique_ptr<char[]> buffer(new char[size_t(size)]);
    qint64 sent = 0;
    while (length < 0 || sent < length) {
        const qsizetype wanted = length < 0 ? size : qsizetype(qMin<qint64>(size, length - sent));
        const ssize_t count = ::read(fileDescriptor, buffer.get(), size_t(wanted));
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw EFtpSocketError::fromErrno(errno);
        }
        sendBytes(buffer.get(), count, timeoutMs);
        sent += count;
    }
    return sent;
}
