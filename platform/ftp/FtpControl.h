#pragma once

#include "platform/ftp/FtpReply.h"
#include "platform/ftp/TcpSocket.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

// The control connection of an FTP client: the socket, the lines received
// and the replies they make, and the encoding of commands and replies (one
// byte per character until setUtf8(true)). Commands go out as they are
// given, with CR LF added.
//
// Failures raise the exceptions of FtpErrors.h. A connection that fails or
// turns out garbled (a reply that is no reply, or one of more than 1 MiB)
// is closed before the failure is raised; a time-out leaves it open, for
// the caller to close or to say "QUIT" on.
class FtpControl
{
public:
    bool isOpen() const { return m_socket.isOpen(); }

    // Closes any open connection, then connects to `host` at `port` as
    // TcpSocket::connectTo does.
    void open(const QString &host, quint16 port, int timeoutMs);
    // Closes the connection, if open, and forgets what was received and the
    // encoding. Never throws.
    void close() noexcept;

    // The local address the connection had when it opened.
    const SocketAddress &localAddress() const { return m_localAddress; }

    bool utf8() const { return m_utf8; }
    // Commands and replies are UTF-8 from here on (true), or one byte per
    // character.
    void setUtf8(bool utf8) { m_utf8 = utf8; }

    // The next reply, all its lines received by `deadline`: a server that
    // keeps sending lines without ending its reply is not waited for past
    // it. Raises EFtpReadTimeout when it does not come in time,
    // EFtpConnectionClosed when the server closes first, EFtpReplyError
    // (code 0) for lines that are no reply or one of more than 1 MiB.
    FtpReply readReply(const QDeadlineTimer &deadline);
    // The same within `timeoutMs` from now.
    FtpReply readReply(int timeoutMs);

    // Sends `command`, then reads its reply; each within `timeoutMs`.
    FtpReply command(const QByteArray &command, int timeoutMs);

    // Waits up to `acceptTimeoutMs` on `listener` for the server's data
    // connection, and meanwhile for the server's word on this connection,
    // each reply within `readTimeoutMs`. A 1xx reply is passed over; any
    // other reply means the server will not connect: it is raised as
    // EFtpReplyError, and after a 421 the connection is closed, as the server
    // closes it too. A closed connection raises EFtpConnectionClosed.
    TcpSocket acceptData(TcpSocket &listener, int acceptTimeoutMs, int readTimeoutMs);

    // After a transfer that was broken off: the server's answer to it (after
    // any 1xx replies), read and passed over so that the next command's
    // answer is not taken for it. When none comes within `timeoutMs`, or the
    // connection fails, it is closed instead. Never throws.
    void skipFinalReply(int timeoutMs) noexcept;

    // Sends "QUIT" and reads whatever answer arrives within a short wait
    // (100 ms); no answer, a close or garbage in its place is no failure.
    // A failure to send "QUIT" raises. Closing is left to the caller.
    void quit();

private:
    void send(const QByteArray &command, int timeoutMs);
    // The next line received, without its line end.
    QByteArray readLine(const QDeadlineTimer &deadline);
    // True when bytes have been received that are not yet read as lines.
    bool hasUnreadInput() const { return m_input.size() > m_inputStart; }
    QString decode(const QByteArray &line) const;

    TcpSocket m_socket;
    // The connection's two ends, as they were when it opened.
    SocketAddress m_localAddress;
    SocketAddress m_peerAddress;
    // Received bytes; those before m_inputStart have been read as lines.
    QByteArray m_input;
    qsizetype m_inputStart = 0;
    bool m_utf8 = false;
};
