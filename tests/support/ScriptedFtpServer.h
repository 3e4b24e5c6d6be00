#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <thread>

// A scripted FTP server for tests. It listens on 127.0.0.1 (or the loopback
// address given, "::1" for IPv6) at a port the system picks, and serves in
// threads of its own, so a client may block the test's thread. It records
// every command line it receives and answers from a script; by default it is
// a well-behaved server:
//
//   greeting             "220 Scripted FTP server ready."
//   HOST                 "220 Host accepted."
//   USER                 "331 Password required."
//   PASS                 "230 Logged in."
//   FEAT                 "211-Features:" / " SIZE" / "211 End." (" UTF8" too after setUtf8(true))
//   TYPE                 "200 Type set."
//   SYST                 "215 UNIX Type: L8"
//   CWD <name>           "250 Directory changed.", or "550 <name>: No such file or directory."
//                        for a name given to setMissingDirs
//   PORT / EPRT          "200 Command okay." (the address is kept for STOR)
//   STOR <name>          "150 Opening data connection.", connects to the announced
//                        address, stores every byte until the client closes it,
//                        then (the pseudo-verb TransferEnd) "226 Transfer complete.";
//                        when the client resets the data connection instead, it
//                        stores nothing and the TransferEnd step's default is
//                        "426 Connection closed; transfer aborted."
//   QUIT                 "221 Goodbye." and closes the connection
//   anything else        "502 Command not implemented."
//
// Each step can be scripted by its verb ("USER", "CWD", ...; Greeting and
// TransferEnd for the two steps that answer no command), for every time the
// verb comes (occurrence 0) or only its n-th time (from 1, counted over all
// control connections), with one of the Actions below.
// Script before the client connects; read the results after the client has
// returned.
//
//     ScriptedFtpServer server;
//     server.script("PASS", ScriptedFtpServer::Action::Reply, "530 Login incorrect.");
//     TIdFTP ftp;
//     ftp.Host = server.address();
//     ftp.Port = server.port();
//     ... QVERIFY_THROWS_EXCEPTION(EFtpReplyError, ftp.Connect()); ...
//     QCOMPARE(server.commands(), (QStringList{"HOST 127.0.0.1", "USER u", "PASS p", "QUIT"}));
class ScriptedFtpServer
{
public:
    // Pseudo-verbs for the steps that answer no command of their own.
    static const QString Greeting;    // the greeting, at each new control connection
    static const QString TransferEnd; // the final reply of STOR, after the data

    // What the server does with the data connection of a STOR.
    enum class DataConnection {
        Open,          // connects, reads to the end, stores the bytes
        NeverOpen,     // never connects (and sends no final reply)
        Drop,          // connects, then resets the connection without reading;
                       // replies "426 Connection closed; transfer aborted."
        Stall,         // connects and never reads, until the client sends a
                       // command or closes the control connection
        StrangerFirst, // first connects from another address (127.0.0.2) and
                       // sends bytes there; once the client has closed that
                       // connection, goes on as Open (IPv4 only)
        DropHalfway,   // connects, reads the first 64 KiB, then closes the
                       // control connection; reads the data connection to its
                       // end and keeps nothing
        Refuse,        // never connects; 100 ms after the 150 replies
                       // "425 Cannot open data connection."
    };

    explicit ScriptedFtpServer(const QString &address = QStringLiteral("127.0.0.1"));
    // Stops serving: closes every connection and waits for its threads.
    ~ScriptedFtpServer();
    ScriptedFtpServer(const ScriptedFtpServer &) = delete;
    ScriptedFtpServer &operator=(const ScriptedFtpServer &) = delete;

    QString address() const;
    quint16 port() const;
    // A port on 127.0.0.1 where nothing listens: one that a server has just
    // given back.
    static quint16 closedPort();

    // What the server does at a scripted step, in place of its default.
    enum class Action {
        Reply,        // sends the bytes given: one or more lines, as they are
                      // (CR LF added when the last line has no line end)
        Stall,        // sends nothing; later commands are answered as usual
        Drop,         // closes the control connection without answering
        ReplyAndDrop, // sends the bytes (as Reply does), then closes the
                      // control connection
        Drip,         // sends the bytes (as Reply does), then again every
                      // DripIntervalMs, until the client sends a command or
                      // closes
    };
    static constexpr int DripIntervalMs = 50;

    // Scripts the step `verb`: `action`, with `bytes` for the actions that
    // send (none for Stall and Drop), at every arrival of the verb
    // (occurrence 0) or only at its n-th. The latest script for an arrival
    // wins. A verb the server does not know (one step it would never reach)
    // or bytes that an action would not send stop the test run at once.
    void script(const QString &verb, Action action, const QByteArray &bytes = {}, int occurrence = 0);
    void setMissingDirs(const QStringList &names);
    // Lists "UTF8" in the reply to FEAT.
    void setUtf8(bool announced);
    void setDataConnection(DataConnection behaviour);
    // Keeps at most `bytes` of each stored file; storedSize still counts all.
    void setStoreLimit(qint64 bytes);
    // Reads data connections slowly: at most `bytes` at a time, each read
    // after a pause of `pauseMs`, so that a test can act while a file is on
    // its way. May be called during a transfer; (0, 0) reads at full speed.
    void setDataPace(qint64 bytes, int pauseMs);

    // Every command line received, in order, without its line end: as UTF-8
    // where the bytes are valid UTF-8, else as Latin-1.
    QStringList commands() const;
    // The same, as the bytes received.
    QList<QByteArray> rawCommands() const;
    // The names given to STOR whose data connection was stored, in order
    // (decoded as commands() does).
    QStringList storedFileNames() const;
    // The bytes received for a file (the last STOR of that name).
    QByteArray storedFile(const QString &name) const;
    // How many bytes were received for a file; -1 when none was stored.
    qint64 storedSize(const QString &name) const;
    // The bytes received so far on the data connections of all STORs,
    // counted as they come; may be read during a transfer.
    qint64 receivedBytes() const;
    // The names given to STOR whose data connection the client reset, in order.
    QStringList abortedFileNames() const;
    // Control connections accepted so far.
    int connectionCount() const;
    // Control connections still open: accepted, and closed by neither side.
    int openConnectionCount() const;
    // With DataConnection::StrangerFirst: whether the client closed the
    // stranger's connection (and so the server went on to deliver the file).
    bool strangerWasRejected() const;

    // The implementation's, opaque.
    struct State;

private:
    std::shared_ptr<State> m_state;
};

// Something that happens while an upload is under way: waits on a thread of
// its own until `server` has received `bytes` of data (30 s at most), then
// runs `action`. The destructor waits for it.
//
//     server.setDataPace(16 * 1024, 5);
//     {
//         const WhenReceived meanwhile(server, 256 * 1024, [&] { ...; server.setDataPace(0, 0); });
//         ftp.Put(path, "x.bin");
//     }
class WhenReceived
{
public:
    WhenReceived(const ScriptedFtpServer &server, qint64 bytes, std::function<void()> action);
    ~WhenReceived();
    WhenReceived(const WhenReceived &) = delete;
    WhenReceived &operator=(const WhenReceived &) = delete;

private:
    std::thread m_thread;
};
