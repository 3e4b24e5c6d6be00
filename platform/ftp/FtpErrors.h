#pragma once

#include "platform/Exception.h"

// The failures of the FTP client. Each carries the text the user is shown;
// the subclasses tell the kinds apart and keep what a caller may test.

// Any failure of the FTP client; the base of those below except EFOpenError
// and EFileChanged, which concern the local file.
class EFtpError : public Exception
{
public:
    using Exception::Exception;
};

// The network layer failed: "Socket Error # <number>" CR LF and the system's
// text. The number is errno, or the resolver's code when a name does not
// resolve.
class EFtpSocketError : public EFtpError
{
public:
    EFtpSocketError(int errorCode, const QString &systemText);
    // The error for errno's value `errorCode`, with the system's text for it.
    static EFtpSocketError fromErrno(int errorCode);

    int ErrorCode() const noexcept { return m_errorCode; }

private:
    int m_errorCode;
};

// The server refused: the message is the reply's text as the server sent it,
// without the code (the lines of a multi-line reply joined by CR LF). The code
// is 0 for a reply that could not be understood.
class EFtpReplyError : public EFtpError
{
public:
    EFtpReplyError(int replyCode, const QString &text);

    int ReplyCode() const noexcept { return m_replyCode; }

private:
    int m_replyCode;
};

// A reply line did not arrive within the read time-out.
class EFtpReadTimeout : public EFtpError
{
public:
    EFtpReadTimeout();
};

// The server did not open the data connection within the accept time-out.
class EFtpAcceptTimeout : public EFtpError
{
public:
    EFtpAcceptTimeout();
};

// The server took no data within the read time-out while a file was sent.
class EFtpWriteTimeout : public EFtpError
{
public:
    EFtpWriteTimeout();
};

// The server closed the control connection while a reply was awaited.
class EFtpConnectionClosed : public EFtpError
{
public:
    EFtpConnectionClosed();
};

// A user name, password, host, folder or file name that cannot be sent as it
// stands: it holds CR, LF or NUL, or a character the connection cannot carry.
class EFtpCommandText : public EFtpError
{
public:
    using EFtpError::EFtpError;
};

// A local file could not be opened for reading:
// "Cannot open file "<path>". <system's text>".
class EFOpenError : public Exception
{
public:
    EFOpenError(const QString &path, int errorCode);

    int ErrorCode() const noexcept { return m_errorCode; }

private:
    int m_errorCode;
};

// A local regular file changed while it was read for sending (its size or
// its times were not those it had when it was opened), so what was sent
// matches no version of it: "File "<path>" changed while it was being sent."
class EFileChanged : public Exception
{
public:
    explicit EFileChanged(const QString &path);
};

// The system's text for errno's value, as strerror gives it.
QString systemErrorText(int errorCode);
