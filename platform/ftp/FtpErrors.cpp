/*
 * Builds the user-facing texts of the FTP client's exceptions by filling the fixed messages of
 * FtpMessages with error numbers, paths and the system's text for an errno value; systemErrorText
 * serves both the socket and the file-open errors.
 */
#include "platform/ftp/FtpErrors.h"

#include "platform/ftp/FtpMessages.h"

#include <cstring>

QString systemErrorText(int errorCode)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in buffer.
    const char *text = strerror_r(errorCode, buffer, sizeof buffer);
    // The system's text comes in the locale's encoding, so it is decoded as local 8-bit.
    return QString::fromLocal8Bit(text);
}

EFtpSocketError::EFtpSocketError(int errorCode, const QString &systemText)
    : EFtpError(QString(FtpMessages::SocketError).arg(QString::number(errorCode), systemText))
    , m_errorCode(errorCode)
{
}

EFtpSocketError EFtpSocketError::fromErrno(int errorCode)
{
    // FtpMessages::SocketError expects its second argument to end with a full stop, which the
    // system's text lacks; the message becomes "Socket Error # <n>", CR LF, then that text and
    // ".".
    return EFtpSocketError(errorCode, systemErrorText(errorCode) + QLatin1Char('.'));
}

EFtpReplyError::EFtpReplyError(int replyCode, const QString &text)
    : EFtpError(text)
    , m_replyCode(replyCode)
{
}

EFtpReadTimeout::EFtpReadTimeout()
    : EFtpError(FtpMessages::ReadTimedOut)
{
}

EFtpAcceptTimeout::EFtpAcceptTimeout()
    : EFtpError(FtpMessages::AcceptTimedOut)
{
}

EFtpWriteTimeout::EFtpWriteTimeout()
    : EFtpError(FtpMessages::WriteTimedOut)
{
}

EFtpConnectionClosed::EFtpConnectionClosed()
    : EFtpError(FtpMessages::ConnectionClosed)
{
}

EFOpenError::EFOpenError(const QString &path, int errorCode)
    : Exception(QString(FtpMessages::CannotOpenFile).arg(path, systemErrorText(errorCode)))
    , m_errorCode(errorCode)
{
}

EFileChanged::EFileChanged(const QString &path)
    : Exception(QString(FtpMessages::FileChanged).arg(path))
{
}
