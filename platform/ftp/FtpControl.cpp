#include "platform/ftp/FtpControl.h"

#include "platform/ftp/Deadline.h"
#include "platform/ftp/FtpErrors.h"
#include "platform/ftp/FtpMessages.h"

namespace {

constexpr int QuitAnswerMs = 100;
// A server that never ends a line or a reply must not make memory grow.
constexpr qsizetype MaxReplyBytes = 1 << 20;

} // namespace

void FtpControl::open(const QString &host, quint16 port, int timeoutMs)
{
    close();
    m_socket = TcpSocket::connectTo(host, port, timeoutMs);
    try {
        m_localAddress = m_socket.localAddress();
        m_peerAddress = m_socket.peerAddress();
    } catch (...) {
        close();
        throw;
    }
}

void FtpControl::close() noexcept
{
    m_socket.close();
    m_input.clear();
    m_inputStart = 0;
    m_utf8 = false;
}

QByteArray FtpControl::readLine(const QDeadlineTimer &deadline)
{
    qsizetype searchFrom = m_inputStart;
    for (;;) {
        const qsizetype end = m_input.indexOf('\n', searchFrom);
        if (end >= 0) {
            QByteArray line = m_input.mid(m_inputStart, end - m_inputStart);
            m_inputStart = end + 1;
            if (line.endsWith('\r'))
                line.chop(1);
            return line;
        }
        if (m_input.size() - m_inputStart > MaxReplyBytes) {
            close();
            throw EFtpReplyError(0, FtpMessages::InvalidReply);
        }
        // Lines already read go before more is received; removing each
        // as it is read would move the rest of the buffer once per line.
        m_input.remove(0, m_inputStart);
        m_inputStart = 0;
        searchFrom = m_input.size();
        // A reply comes a round trip after its command: waiting first
        // saves a read that would find nothing.
        if (!m_socket.waitReadable(remainingMs(deadline)))
            throw EFtpReadTimeout();
        char buffer[4096];
        qsizetype count;
        try {
            count = m_socket.receive(buffer, sizeof buffer);
        } catch (...) {
            close();
            throw;
        }
        if (count > 0) {
            m_input.append(buffer, count);
        } else if (count == 0) {
            close();
            throw EFtpConnectionClosed();
        }
    }
}

QString FtpControl::decode(const QByteArray &line) const
{
    return m_utf8 ? QString::fromUtf8(line) : QString::fromLatin1(line);
}

FtpReply FtpControl::readReply(const QDeadlineTimer &deadline)
{
    FtpReplyReader reader;
    qsizetype size = 0;
    for (;;) {
        const QByteArray line = readLine(deadline);
        // Line ends count too, so that a flood of empty lines ends as well.
        size += line.size() + 2;
        if (size > MaxReplyBytes) {
            close();
            throw EFtpReplyError(0, FtpMessages::InvalidReply);
        }
        if (reader.feed(decode(line)))
            break;
        if (deadline.hasExpired())
            throw EFtpReadTimeout();
    }
    if (!reader.reply().isValid()) {
        close();
        throw EFtpReplyError(0, FtpMessages::InvalidReply);
    }
    return reader.reply();
}

FtpReply FtpControl::readReply(int timeoutMs)
{
    return readReply(deadlineIn(timeoutMs));
}

void FtpControl::send(const QByteArray &command, int timeoutMs)
{
    try {
        m_socket.sendAll(command + "\r\n", timeoutMs);
    } catch (...) {
        close();
        throw;
    }
}

FtpReply FtpControl::command(const QByteArray &command, int timeoutMs)
{
    send(command, timeoutMs);
    return readReply(timeoutMs);
}

TcpSocket FtpControl::acceptData(TcpSocket &listener, int acceptTimeoutMs, int readTimeoutMs)
{
    const QDeadlineTimer acceptBy = deadlineIn(acceptTimeoutMs);
    for (;;) {
        TcpSocket data = listener.acceptFrom(m_peerAddress, remainingMs(acceptBy), &m_socket, hasUnreadInput());
        if (data.isOpen())
            return data;
        const FtpReply reply = readReply(readTimeoutMs);
        if (reply.isPositivePreliminary())
            continue;
        if (reply.code == 421)
            close();
        throw EFtpReplyError(reply.code, reply.text());
    }
}

void FtpControl::skipFinalReply(int timeoutMs) noexcept
{
    try {
        const QDeadlineTimer deadline = deadlineIn(timeoutMs);
        while (readReply(deadline).isPositivePreliminary()) {
        }
    } catch (...) {
        close();
    }
}

void FtpControl::quit()
{
    send(QByteArrayLiteral("QUIT"), QuitAnswerMs);
    try {
        readReply(QuitAnswerMs);
    } catch (const EFtpReadTimeout &) {
        // No answer in time: the connection is closed all the same.
    } catch (const EFtpConnectionClosed &) {
        // The server closed without answering; nothing was lost.
    } catch (const EFtpReplyError &) {
        // An answer that is no reply, or one without end: the same.
    }
}
