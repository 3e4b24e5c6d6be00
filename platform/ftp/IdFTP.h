#pragma once

#include <QObject>
#include <QString>

#include <memory>

class FtpControl;

// An FTP client: one control connection, login, change of folder and upload
// of a file over an active data connection. Every call blocks the calling
// thread until it is done; every wait is bounded by a time-out.
//
// Failures raise the exceptions of FtpErrors.h, each with the text the user
// is shown: EFtpSocketError ("Socket Error # <errno>" CR LF the system's
// text), EFtpReplyError (the server's reply text), EFtpReadTimeout ("Read
// timed out."), EFtpAcceptTimeout ("Accept timed out."), EFtpWriteTimeout,
// EFtpCommandText (a name that cannot be sent as it stands), EFOpenError
// ("Cannot open file ...") and EFileChanged ("File ... changed while it was
// being sent.").
//
// Owned through QObject parenting: the owner frees it.
class TIdFTP : public QObject
{
    Q_OBJECT

public:
    explicit TIdFTP(QObject *owner = nullptr);
    // Closes an open connection without "QUIT". Never throws.
    ~TIdFTP() override;

    QString Username;
    QString Password;
    QString Host;
    quint16 Port = 21;
    // How long one reply may take to arrive, all its lines (the greeting
    // with any 1xx replies before it counts as one), and how long the server
    // may take no data while a file is sent; also bounds each connection
    // attempt. A reply of more than 1 MiB closes the connection as invalid.
    int ReadTimeoutMs = 60000;
    // How long the server may take to open the data connection of an upload.
    int AcceptTimeoutMs = 10000;

    // Connects to Host at Port (IPv4 or IPv6), reads the greeting (220, after
    // any 1xx), sends "HOST <Host>", logs in ("USER", and "PASS" after 331),
    // then "FEAT", "TYPE I", "SYST", "TYPE I". A "UTF8" line in the reply to
    // "FEAT" makes later commands and replies UTF-8; before it they are one
    // byte per character. An empty Host or a Port of 0 raises an EFtpError
    // with an empty message at once. A Host, Username or Password that cannot
    // be sent raises EFtpCommandText before any connection is made. Any
    // other failure closes the connection (after "QUIT" once the greeting had
    // arrived) and raises.
    void Connect();

    // True while the control connection is open. A failed Connect, a closed
    // or timed-out control connection, and Disconnect leave it false.
    bool Connected() const;

    // "CWD <dirName>": the server's current folder becomes dirName, relative
    // to the current one. Replies other than 200, 250 and 257 raise
    // EFtpReplyError. A name that cannot be sent raises EFtpCommandText and
    // nothing is sent.
    void ChangeDir(const QString &dirName);

    // Stores the local file sourceFile under destFile in the server's current
    // folder: opens the file (EFOpenError, before anything is sent), listens
    // on the control connection's local address, announces the port with
    // "PORT" (IPv4) or "EPRT" (IPv6), sends "STOR <destFile>" (125 or 150
    // expected), accepts the server's data connection within AcceptTimeoutMs
    // (only from the server's address), sends the file's bytes as they stand,
    // closes the data connection and expects 226, 225 or 250. Only append
    // false and startPos -1 are supported; other values raise EFtpError and
    // nothing is sent.
    //
    // While it waits for the data connection, a reply on the control
    // connection other than 1xx (425, 426, 421, ...) ends the wait at once
    // and is raised as EFtpReplyError; after a 421 the connection is closed.
    // A control connection closed meanwhile raises EFtpConnectionClosed.
    //
    // A regular file is sent up to its size at the open. When fewer bytes
    // came, or its size, modification time or change time are no longer
    // those of the open once the last byte is read, the data connection is
    // reset rather than closed (the server sees a broken-off transfer), the
    // server's answer to that is read and passed over (when none comes
    // within ReadTimeoutMs, the control connection is closed), and
    // EFileChanged names sourceFile. Any other kind of file (a FIFO) is sent
    // to its end.
    void Put(const QString &sourceFile, const QString &destFile, bool append = false, qint64 startPos = -1);

    // When connected: sends "QUIT", waits up to 100 ms for the answer and
    // closes the connection. When not connected it does nothing. A failure to
    // send "QUIT" or to read its answer raises, after the connection is closed.
    void Disconnect();

private:
    std::unique_ptr<FtpControl> m_control;
};
