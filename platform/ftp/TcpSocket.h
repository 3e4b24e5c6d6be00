#pragma once

#include "platform/ftp/ListenPortCycle.h"

#include <QByteArray>
#include <QString>

#include <sys/socket.h>

// An IP address and port, as the socket calls take them.
struct SocketAddress
{
    sockaddr_storage storage{};
    socklen_t length = 0;

    int family() const { return storage.ss_family; }
    quint16 port() const;
    // The numeric address, "127.0.0.1" or "::1" (with its zone, if any).
    QByteArray host() const;
    // The same address with another port.
    SocketAddress withPort(quint16 port) const;
    // True when both name the same IP address, whatever their ports.
    bool sameHost(const SocketAddress &other) const;
};

// A TCP socket that owns its descriptor and closes it when destroyed. The
// descriptor is non-blocking: every wait goes through poll with a time-out
// (a negative time-out waits without limit). Failures of the system calls
// raise EFtpSocketError with errno.
class TcpSocket
{
public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(TcpSocket &&other) noexcept;
    TcpSocket &operator=(TcpSocket &&other) noexcept;
    TcpSocket(const TcpSocket &) = delete;
    TcpSocket &operator=(const TcpSocket &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Closes the descriptor, if open. Input not yet read is discarded first,
    // so that the peer sees an orderly end rather than a reset. Never fails.
    void close() noexcept;
    // Closes the descriptor, if open, with a reset instead of an orderly end,
    // so that the peer takes what it received as broken off, not as whole.
    // Never fails.
    void abort() noexcept;

    // Resolves `host` (IPv4 and IPv6) and connects to the first of its
    // addresses that accepts, each attempt bounded by `timeoutMs`. Raises
    // EFtpSocketError: the resolver's code and "Host not found." for a name
    // that does not resolve, else errno of the last attempt (ETIMEDOUT when
    // it took too long).
    static TcpSocket connectTo(const QString &host, quint16 port, int timeoutMs);

    // A socket listening on `local`. With port 0 the port is the next one
    // free in the process's ListenPortCycle::shared(), as below (or the one
    // the system picks when there is no such cycle).
    static TcpSocket listenOn(const SocketAddress &local);
    // A socket listening on the address of `local` at the next port of
    // `ports` that is free there: the bind fails for a port that anything
    // holds (a listener, a bound socket, a connection or the TIME_WAIT entry
    // it left), and the next one is tried. A port that `ports` handed out
    // less than a minute ago is also taken when only the TIME_WAIT entry of
    // that listener's connection holds it; the system then lets the bind
    // succeed with SO_REUSEADDR, which it refuses while a listener or a
    // socket without the option holds the port. So a caller closes a data
    // connection before it asks the same cycle for the next listener. Raises
    // EFtpSocketError: EADDRINUSE when no port of the cycle is free, errno
    // for any other failure.
    static TcpSocket listenOn(const SocketAddress &local, ListenPortCycle &ports);

    // Waits up to `timeoutMs` for a connection whose peer has the address of
    // `allowedPeer`; connections from any other address are closed and the
    // wait goes on. Raises EFtpAcceptTimeout when none came in time.
    //
    // With `watched`, input or the end of the stream arriving on that socket
    // ends the wait too, and so does `watchedHasInput` (input already read
    // from it into the caller's buffer) at once: the socket returned is then
    // closed, and nothing is read from `watched`. A connection already
    // waiting is taken first either way.
    TcpSocket acceptFrom(const SocketAddress &allowedPeer, int timeoutMs, const TcpSocket *watched = nullptr,
                         bool watchedHasInput = false);

    SocketAddress localAddress() const;
    SocketAddress peerAddress() const;

    // Waits until input can be read; false when `timeoutMs` passed first.
    bool waitReadable(int timeoutMs) const;

    // Reads what has arrived, at most `size` bytes: the number read, 0 at the
    // end of the stream, -1 when nothing is there yet.
    qsizetype receive(char *buffer, qsizetype size);

    // Sends all of `data`. Raises EFtpWriteTimeout when the peer takes
    // nothing for `timeoutMs`.
    void sendAll(const QByteArray &data, int timeoutMs);

    // Sends the open file `fileDescriptor` from its current position, through
    // a buffer of at most 1 MiB: `length` bytes, or fewer when the file ends
    // first; a negative `length` sends to the end. Returns how many bytes were
    // sent. Raises EFtpSocketError when the file cannot be read or the peer
    // has gone, EFtpWriteTimeout when the peer takes nothing for `timeoutMs`.
    qint64 sendFile(int fileDescriptor, int timeoutMs, qint64 length = -1);

private:
    explicit TcpSocket(int fd)
        : m_fd(fd)
    {
    }
    // A new socket of `family`, unbound.
    static TcpSocket openStream(int family);
    // Binds to `local`: 0, or errno.
    int bindTo(const SocketAddress &local);
    bool waitFor(short events, int timeoutMs) const;
    void sendBytes(const char *data, qsizetype size, int timeoutMs);

    int m_fd = -1;
};
