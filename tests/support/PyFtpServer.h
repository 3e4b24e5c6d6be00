#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real FTP server for tests: pyftpdlib (Debian's python3-pyftpdlib, which
// scripts/setup installs) run by tests/support/ftpserver.py. It serves a new
// temporary folder on 127.0.0.1, at a port the system picks, to one user with
// every right (list, create folders, store, rename, delete), and records every
// command line it receives (the argument of PASS left out). The destructor
// stops the server and removes the folder.
//
//     PyFtpServer server;
//     QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
//     ftp.Host = "127.0.0.1";
//     ftp.Port = server.port();
//     ftp.Username = server.user();
//     ftp.Password = server.password();
//     ... upload; the files land below server.rootPath() ...
//     QTRY_VERIFY(server.commands().contains("QUIT"));
class PyFtpServer
{
public:
    explicit PyFtpServer(const QString &user = QStringLiteral("tolvane"),
                         const QString &password = QStringLiteral("secreto"));
    ~PyFtpServer();
    PyFtpServer(const PyFtpServer &) = delete;
    PyFtpServer &operator=(const PyFtpServer &) = delete;

    // True once the server listens; otherwise errorString() tells why.
    bool isRunning() const;
    QString errorString() const;

    quint16 port() const { return m_port; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    // The folder the server serves as its root (no trailing "/").
    QString rootPath() const;
    // Every command line received so far, in order, without line ends;
    // "PASS" stands alone.
    QStringList commands() const;

private:
    QString m_user;
    QString m_password;
    QTemporaryDir m_root;
    QTemporaryDir m_work;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
