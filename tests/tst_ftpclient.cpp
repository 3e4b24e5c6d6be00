// The FTP client against the scripted server: the exact commands of a login,
// a change of folder and an upload, and every way they can fail.

#include "platform/ftp/FtpErrors.h"
#include "platform/ftp/FtpMessages.h"
#include "platform/ftp/IdFTP.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Transcript.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString User = QStringLiteral("usuario");
const QString Password = QStringLiteral("clave");

QStringList loginCommands(const QString &host = QStringLiteral("127.0.0.1"))
{
    return loginTranscript(host, User, "PASS " + Password);
}

void setUp(TIdFTP &ftp, const ScriptedFtpServer &server)
{
    ftp.Host = server.address();
    ftp.Port = server.port();
    ftp.Username = User;
    ftp.Password = Password;
    ftp.ReadTimeoutMs = 10000;
    ftp.AcceptTimeoutMs = 10000;
}

// What an operation raised: its kind, message and number (reply code or errno).
struct Failure
{
    QString kind;
    QString message;
    int code = 0;
};

Failure failureOf(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const EFtpSocketError &e) {
        return {"socket", e.Message(), e.ErrorCode()};
    } catch (const EFtpReplyError &e) {
        return {"reply", e.Message(), e.ReplyCode()};
    } catch (const EFtpReadTimeout &e) {
        return {"read timeout", e.Message()};
    } catch (const EFtpAcceptTimeout &e) {
        return {"accept timeout", e.Message()};
    } catch (const EFtpWriteTimeout &e) {
        return {"write timeout", e.Message()};
    } catch (const EFtpConnectionClosed &e) {
        return {"closed", e.Message()};
    } catch (const EFtpCommandText &e) {
        return {"text", e.Message()};
    } catch (const EFtpError &e) {
        return {"ftp", e.Message()};
    } catch (const EFOpenError &e) {
        return {"open", e.Message(), e.ErrorCode()};
    } catch (const EFileChanged &e) {
        return {"changed", e.Message()};
    }
    return {"none", {}};
}

// Bytes that a text-mode transfer would change: CR LF, lone LF, lone CR, NUL.
QByteArray binaryContent(qsizetype size)
{
    QByteArray data("a\r\nb\nc\rd\0e\r\r\n\n\r", 15);
    QRandomGenerator random(20240601);
    while (data.size() < size)
        data.append(char(random.bounded(256)));
    data.resize(size);
    return data;
}

// A file of `size` bytes, made sparse so that it costs no disk space.
QString writeSparseFile(const QTemporaryDir &dir, const QString &name, qint64 size, const QByteArray &head)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size() || !file.resize(size))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void applyStep(ScriptedFtpServer &server, const QString &verb, const QString &action, const QByteArray &reply,
               int occurrence)
{
    using Action = ScriptedFtpServer::Action;
    if (action == QLatin1String("reply"))
        server.script(verb, Action::Reply, reply, occurrence);
    else if (action == QLatin1String("stall"))
        server.script(verb, Action::Stall, {}, occurrence);
    else if (action == QLatin1String("drop"))
        server.script(verb, Action::Drop, {}, occurrence);
    else if (action == QLatin1String("reply and drop"))
        server.script(verb, Action::ReplyAndDrop, reply, occurrence);
    else if (action == QLatin1String("drip"))
        server.script(verb, Action::Drip, reply, occurrence);
    else if (!action.isEmpty())
        qFatal("unknown action %s", qPrintable(action));
}

// What another program does to a file: "truncate" cuts it to 1 MiB, "append"
// adds a line, "rewrite" writes over its first bytes (same size); "none"
// leaves it alone.
void changeFile(const QString &path, const QString &change)
{
    QFile file(path);
    bool done = true;
    if (change == QLatin1String("truncate"))
        done = file.resize(1 << 20);
    else if (change == QLatin1String("append"))
        done = file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write("one more line\n") == 14;
    else if (change == QLatin1String("rewrite"))
        done = file.open(QIODevice::ReadWrite) && file.write("9876543210") == 10;
    if (!done)
        qFatal("cannot change %s", qPrintable(path));
}

// `line` (with its CR LF) `count` times after `head`: a reply of megabytes.
QByteArray repeated(const QByteArray &head, const QByteArray &line, int count)
{
    QByteArray bytes = head;
    bytes.reserve(head.size() + line.size() * count);
    for (int i = 0; i < count; ++i)
        bytes += line;
    return bytes;
}

} // namespace

class TestFtpClient : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void login_data();
    void login();
    void loginFailures_data();
    void loginFailures();
    void connectWithoutHostOrPort_data();
    void connectWithoutHostOrPort();
    void connectRefused();
    void hostNotFound();
    void connectByName();
    void unsafeLoginText_data();
    void unsafeLoginText();

    void changeDir_data();
    void changeDir();

    void putTranscript();
    void putAcceptedReplies_data();
    void putAcceptedReplies();
    void putFailures_data();
    void putFailures();
    void putCannotOpenFile_data();
    void putCannotOpenFile();
    void putFileChangedWhileSent_data();
    void putFileChangedWhileSent();
    void putFromFifo();
    void putOverIPv6();
    void putIgnoresStrangers();
    void putFileOver4GiB();

    void unsafeNames_data();
    void unsafeNames();
    void encodingFollowsFeat_data();
    void encodingFollowsFeat();
    void misuse();

    void disconnect_data();
    void disconnect();
    void destroyClosesWithoutQuit();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFtpClient::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFtpClient::login_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("commands");

    QStringList noPass = loginCommands();
    noPass.removeAt(2);

    QTest::newRow("default server") << QString() << QByteArray() << loginCommands();
    QTest::newRow("greeting after a 1xx reply")
        << ScriptedFtpServer::Greeting << QByteArray("120 Ready in a minute.\r\n220 Ready.") << loginCommands();
    QTest::newRow("greeting after multi-line 1xx replies")
        << ScriptedFtpServer::Greeting << QByteArray("120-Wait.\r\n120 Wait.\r\n110 Still.\r\n220 Ready.")
        << loginCommands();
    QTest::newRow("multi-line greeting")
        << ScriptedFtpServer::Greeting << QByteArray("220-Welcome.\r\n220-No uploads after six.\r\n220 Ready.")
        << loginCommands();
    QTest::newRow("HOST refused") << "HOST" << QByteArray("500 Unknown command.") << loginCommands();
    QTest::newRow("USER 230, no password") << "USER" << QByteArray("230 Logged in.") << noPass;
    QTest::newRow("USER 232, no password") << "USER" << QByteArray("232 Logged in, authorized.") << noPass;
    QTest::newRow("multi-line welcome")
        << "PASS" << QByteArray("230-Welcome.\r\n230-Be nice.\r\n230 Logged in.") << loginCommands();
    QTest::newRow("FEAT refused") << "FEAT" << QByteArray("500 Unknown command.") << loginCommands();
    QTest::newRow("SYST refused") << "SYST" << QByteArray("502 Not implemented.") << loginCommands();
}

void TestFtpClient::login()
{
    QFETCH(QString, verb);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, commands);

    ScriptedFtpServer server;
    if (!verb.isEmpty())
        server.script(verb, ScriptedFtpServer::Action::Reply, reply);
    TIdFTP ftp;
    setUp(ftp, server);
    QVERIFY(!ftp.Connected());

    ftp.Connect();
    QVERIFY(ftp.Connected());
    QCOMPARE(server.commands(), commands);
    QCOMPARE(server.connectionCount(), 1);

    ftp.Disconnect();
    QVERIFY(!ftp.Connected());
    QTRY_COMPARE(server.openConnectionCount(), 0);
    QCOMPARE(server.commands(), commands << "QUIT");
}

void TestFtpClient::loginFailures_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("commands");

    const QString greeting = ScriptedFtpServer::Greeting;
    const QString timedOut = FtpMessages::ReadTimedOut;
    const QString closed = FtpMessages::ConnectionClosed;
    const QString invalid = FtpMessages::InvalidReply;
    const QStringList login = loginCommands();
    const QStringList none;

    QTest::newRow("greeting refused") << greeting << "reply" << QByteArray("421 Too many users, try later.") << 0
                                      << "reply" << "Too many users, try later." << 421 << none;
    QTest::newRow("greeting refused, multi-line")
        << greeting << "reply" << QByteArray("421-Too many users.\r\n421 Try later.") << 0 << "reply"
        << "Too many users.\r\nTry later." << 421 << none;
    QTest::newRow("greeting stalls") << greeting << "stall" << QByteArray() << 0 << "read timeout" << timedOut << 0
                                     << none;
    QTest::newRow("greeting dropped") << greeting << "drop" << QByteArray() << 0 << "closed" << closed << 0 << none;
    QTest::newRow("greeting not FTP") << greeting << "reply" << QByteArray("SSH-2.0-OpenSSH_9.2") << 0 << "reply"
                                      << invalid << 0 << none;
    QTest::newRow("greeting of several megabytes")
        << greeting << "reply" << "220 " + QByteArray(5 << 20, 'x') << 0 << "reply" << invalid << 0 << none;
    QTest::newRow("greeting: 1xx replies without end")
        << greeting << "drip" << QByteArray("120 Wait.") << 0 << "read timeout" << timedOut << 0 << none;
    QTest::newRow("HOST stalls") << "HOST" << "stall" << QByteArray() << 0 << "read timeout" << timedOut << 0
                                 << login.mid(0, 1) + QStringList{"QUIT"};
    QTest::newRow("USER refused") << "USER" << "reply" << QByteArray("530 Not allowed.") << 0 << "reply"
                                  << "Not allowed." << 530 << login.mid(0, 2) + QStringList{"QUIT"};
    QTest::newRow("USER asks for an account")
        << "USER" << "reply" << QByteArray("332 Need account for login.") << 0 << "reply"
        << "Need account for login." << 332 << login.mid(0, 2) + QStringList{"QUIT"};
    QTest::newRow("USER answered with garbage") << "USER" << "reply" << QByteArray("hello") << 0 << "reply"
                                                << invalid << 0 << login.mid(0, 2);
    QTest::newRow("PASS refused") << "PASS" << "reply" << QByteArray("530 Login incorrect.") << 0 << "reply"
                                  << "Login incorrect." << 530 << login.mid(0, 3) + QStringList{"QUIT"};
    QTest::newRow("PASS refused, multi-line")
        << "PASS" << "reply" << QByteArray("530-Login incorrect.\r\n530 Goodbye.") << 0 << "reply"
        << "Login incorrect.\r\nGoodbye." << 530 << login.mid(0, 3) + QStringList{"QUIT"};
    QTest::newRow("PASS asks for an account")
        << "PASS" << "reply" << QByteArray("332 Need account.") << 0 << "reply" << "Need account." << 332
        << login.mid(0, 3) + QStringList{"QUIT"};
    QTest::newRow("PASS stalls") << "PASS" << "stall" << QByteArray() << 0 << "read timeout" << timedOut << 0
                                 << login.mid(0, 3) + QStringList{"QUIT"};
    QTest::newRow("PASS dropped") << "PASS" << "drop" << QByteArray() << 0 << "closed" << closed << 0
                                  << login.mid(0, 3);
    QTest::newRow("FEAT stalls") << "FEAT" << "stall" << QByteArray() << 0 << "read timeout" << timedOut << 0
                                 << login.mid(0, 4) + QStringList{"QUIT"};
    QTest::newRow("FEAT: a reply that never ends")
        << "FEAT" << "drip" << QByteArray("211-More.") << 0 << "read timeout" << timedOut << 0
        << login.mid(0, 4) + QStringList{"QUIT"};
    QTest::newRow("FEAT: megabytes of lines with the reply's code")
        << "FEAT" << "reply" << repeated("211-Features:\r\n", "211-More.\r\n", 300000) << 0 << "reply" << invalid
        << 0 << login.mid(0, 4);
    QTest::newRow("FEAT: megabytes of empty lines")
        << "FEAT" << "reply" << repeated("211-Features:\r\n", "\r\n", 1500000) << 0 << "reply" << invalid << 0
        << login.mid(0, 4);
    QTest::newRow("first TYPE refused") << "TYPE" << "reply" << QByteArray("504 Type not implemented.") << 1
                                        << "reply" << "Type not implemented." << 504
                                        << login.mid(0, 5) + QStringList{"QUIT"};
    QTest::newRow("SYST dropped") << "SYST" << "drop" << QByteArray() << 0 << "closed" << closed << 0
                                  << login.mid(0, 6);
    QTest::newRow("second TYPE refused") << "TYPE" << "reply" << QByteArray("504 Type not implemented.") << 2
                                         << "reply" << "Type not implemented." << 504 << login + QStringList{"QUIT"};
}

void TestFtpClient::loginFailures()
{
    QFETCH(QString, verb);
    QFETCH(QString, action);
    QFETCH(QByteArray, reply);
    QFETCH(int, occurrence);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(int, code);
    QFETCH(QStringList, commands);

    ScriptedFtpServer server;
    applyStep(server, verb, action, reply, occurrence);
    TIdFTP ftp;
    setUp(ftp, server);
    ftp.ReadTimeoutMs = 500;

    const Failure failure = failureOf([&] { ftp.Connect(); });
    QCOMPARE(failure.kind, kind);
    QCOMPARE(failure.message, message);
    QCOMPARE(failure.code, code);
    QVERIFY(!ftp.Connected());

    // Once the server has seen the connection end, it has every command.
    QTRY_COMPARE(server.openConnectionCount(), 0);
    QCOMPARE(server.commands(), commands);

    // Nothing is left to disconnect.
    ftp.Disconnect();
    QCOMPARE(server.commands(), commands);
}

void TestFtpClient::connectWithoutHostOrPort_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    QTest::newRow("empty host") << "" << -1;
    QTest::newRow("port 0") << "127.0.0.1" << 0;
}

void TestFtpClient::connectWithoutHostOrPort()
{
    QFETCH(QString, host);
    QFETCH(int, port);

    ScriptedFtpServer server;
    TIdFTP ftp;
    setUp(ftp, server);
    ftp.Host = host;
    if (port >= 0)
        ftp.Port = quint16(port);

    const Failure failure = failureOf([&] { ftp.Connect(); });
    QCOMPARE(failure.kind, QStringLiteral("ftp"));
    QCOMPARE(failure.message, QString());
    QVERIFY(!ftp.Connected());
    QCOMPARE(server.connectionCount(), 0);
}

void TestFtpClient::connectRefused()
{
    // A socket bound but not listening holds the port and refuses connections.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(holder >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QCOMPARE(::bind(holder, reinterpret_cast<sockaddr *>(&address), length), 0);
    QCOMPARE(::getsockname(holder, reinterpret_cast<sockaddr *>(&address), &length), 0);

    TIdFTP ftp;
    ftp.Host = QStringLiteral("127.0.0.1");
    ftp.Port = ntohs(address.sin_port);
    const Failure failure = failureOf([&] { ftp.Connect(); });
    ::close(holder);

    QCOMPARE(failure.kind, QStringLiteral("socket"));
    QCOMPARE(failure.code, ECONNREFUSED);
    QCOMPARE(failure.message, QStringLiteral("Socket Error # %1\r\nConnection refused.").arg(ECONNREFUSED));
    QVERIFY(!ftp.Connected());
}

void TestFtpClient::hostNotFound()
{
    // A malformed name (an empty label) fails in the resolver itself, so no
    // query leaves the machine.
    TIdFTP ftp;
    ftp.Host = QStringLiteral("bad..name");
    const Failure failure = failureOf([&] { ftp.Connect(); });

    QCOMPARE(failure.kind, QStringLiteral("socket"));
    QCOMPARE(failure.code, EAI_NONAME);
    QCOMPARE(failure.message, QStringLiteral("Socket Error # %1\r\nHost not found.").arg(EAI_NONAME));
    QVERIFY(!ftp.Connected());
}

void TestFtpClient::connectByName()
{
    // "localhost" may name ::1 before 127.0.0.1; the client goes on to the
    // address that answers.
    ScriptedFtpServer server;
    TIdFTP ftp;
    setUp(ftp, server);
    ftp.Host = QStringLiteral("localhost");

    ftp.Connect();
    QVERIFY(ftp.Connected());
    QCOMPARE(server.commands(), loginCommands("localhost"));
}

void TestFtpClient::unsafeLoginText_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");

    const QString lineBreak = FtpMessages::TextHasLineBreak;
    const QString notSendable = FtpMessages::TextNotSendable;
    const QString user = FtpMessages::UserName;
    const QString password = FtpMessages::Password;
    const QString host = FtpMessages::HostName;

    QTest::newRow("user name with CR LF") << "user" << "usuario\r\nDELE x" << lineBreak.arg(user);
    QTest::newRow("user name with LF") << "user" << "usuario\nDELE x" << lineBreak.arg(user);
    QTest::newRow("password with CR") << "password" << "clave\rDELE x" << lineBreak.arg(password);
    QTest::newRow("password with NUL") << "password" << QString(QLatin1String("cla\0ve", 6)) << lineBreak.arg(password);
    // The resolver reads "127.0.0.1" and ignores the rest; HOST would carry it.
    QTest::newRow("host with CR LF") << "host" << "127.0.0.1\r\nDELE x" << lineBreak.arg(host);
    QTest::newRow("user name above U+00FF") << "user" << u"usuario\u0100"_qs << notSendable.arg(user);
    QTest::newRow("password above U+00FF") << "password" << u"秘密"_qs << notSendable.arg(password);
}

void TestFtpClient::unsafeLoginText()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);

    ScriptedFtpServer server;
    TIdFTP ftp;
    setUp(ftp, server);
    if (field == QLatin1String("user"))
        ftp.Username = value;
    else if (field == QLatin1String("password"))
        ftp.Password = value;
    else
        ftp.Host = value;

    const Failure failure = failureOf([&] { ftp.Connect(); });
    QCOMPARE(failure.kind, QStringLiteral("text"));
    QCOMPARE(failure.message, message);
    QVERIFY(!ftp.Connected());
    QCOMPARE(server.connectionCount(), 0);
}

void TestFtpClient::changeDir_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("connectedAfter");

    QTest::newRow("250") << "" << QByteArray() << "none" << QString() << 0 << true;
    QTest::newRow("200") << "reply" << QByteArray("200 Command okay.") << "none" << QString() << 0 << true;
    QTest::newRow("257") << "reply" << QByteArray("257 \"/pub\" is the current directory.") << "none" << QString()
                         << 0 << true;
    QTest::newRow("multi-line 250") << "reply" << QByteArray("250-Read the notes.\r\n250 Directory changed.")
                                    << "none" << QString() << 0 << true;
    QTest::newRow("550") << "reply" << QByteArray("550 pub: No such file or directory.") << "reply"
                         << "pub: No such file or directory." << 550 << true;
    QTest::newRow("550, multi-line") << "reply" << QByteArray("550-No such folder.\r\n550 Try another.")
                                     << "reply" << "No such folder.\r\nTry another." << 550 << true;
    QTest::newRow("450") << "reply" << QByteArray("450 Busy, try later.") << "reply" << "Busy, try later." << 450
                         << true;
    QTest::newRow("331") << "reply" << QByteArray("331 Say who you are.") << "reply" << "Say who you are." << 331
                         << true;
    QTest::newRow("stalls") << "stall" << QByteArray() << "read timeout" << QString(FtpMessages::ReadTimedOut) << 0
                            << false;
    QTest::newRow("dropped") << "drop" << QByteArray() << "closed" << QString(FtpMessages::ConnectionClosed) << 0
                             << false;
    QTest::newRow("answered with garbage") << "reply" << QByteArray("hello") << "reply"
                                           << QString(FtpMessages::InvalidReply) << 0 << false;
}

void TestFtpClient::changeDir()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, reply);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(int, code);
    QFETCH(bool, connectedAfter);

    ScriptedFtpServer server;
    applyStep(server, QStringLiteral("CWD"), action, reply, 0);
    TIdFTP ftp;
    setUp(ftp, server);
    ftp.Connect();
    ftp.ReadTimeoutMs = 500;

    const Failure failure = failureOf([&] { ftp.ChangeDir(QStringLiteral("pub")); });
    QCOMPARE(failure.kind, kind);
    QCOMPARE(failure.message, message);
    QCOMPARE(failure.code, code);
    QCOMPARE(ftp.Connected(), connectedAfter);
    QCOMPARE(server.commands(), loginCommands() << "CWD pub");

    // A folder refused does not end the session: the next one goes out.
    if (connectedAfter) {
        server.script(QStringLiteral("CWD"), ScriptedFtpServer::Action::Reply, "250 Directory changed.");
        ftp.ChangeDir(QStringLiteral("entrada"));
        QCOMPARE(server.commands(), loginCommands() << "CWD pub" << "CWD entrada");
    }
}

void TestFtpClient::putTranscript()
{
    ScriptedFtpServer server;
    server.setMissingDirs({"no"});
    TIdFTP ftp;
    setUp(ftp, server);
    const QByteArray content = binaryContent(3 * 1024 * 1024 + 17);
    const QString binary = writeFile(*m_dir, "datos.bin", content);
    const QString empty = writeFile(*m_dir, "vacio.txt", QByteArray());

    ftp.Connect();
    QCOMPARE(failureOf([&] { ftp.ChangeDir(QStringLiteral("no")); }).code, 550);
    ftp.ChangeDir(QStringLiteral("pub"));
    ftp.Put(binary, QStringLiteral("datos.bin"), false, -1);
    ftp.Put(empty, QStringLiteral("vacio.txt"));
    ftp.Disconnect();

    QTRY_COMPARE(server.openConnectionCount(), 0);
    QCOMPARE(withDataPortMasked(server.commands()), loginCommands() << "CWD no" << "CWD pub"
                                                        << "PORT 127,0,0,1,p1,p2" << "STOR datos.bin"
                                                        << "PORT 127,0,0,1,p1,p2" << "STOR vacio.txt" << "QUIT");
    QCOMPARE(server.storedFileNames(), (QStringList{"datos.bin", "vacio.txt"}));
    QVERIFY(server.storedFile("datos.bin") == content);
    QCOMPARE(server.storedSize("vacio.txt"), 0);
    QCOMPARE(server.connectionCount(), 1);
}

void TestFtpClient::putAcceptedReplies_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QByteArray>("reply");

    // The scripted STOR answers 125 but still opens the data connection.
    QTest::newRow("final 225") << ScriptedFtpServer::TransferEnd << QByteArray("225 Data connection open.");
    QTest::newRow("final 250") << ScriptedFtpServer::TransferEnd << QByteArray("250 Requested action okay.");
    QTest::newRow("final 226, multi-line")
        << ScriptedFtpServer::TransferEnd << QByteArray("226-Stored 5 bytes.\r\n226 Transfer complete.");
}

void TestFtpClient::putAcceptedReplies()
{
    QFETCH(QString, verb);
    QFETCH(QByteArray, reply);

    ScriptedFtpServer server;
    server.script(verb, ScriptedFtpServer::Action::Reply, reply);
    TIdFTP ftp;
    setUp(ftp, server);
    const QString path = writeFile(*m_dir, "a.txt", "hola\n");

    ftp.Connect();
    ftp.Put(path, QStringLiteral("a.txt"));
    QCOMPARE(server.storedFile("a.txt"), QByteArray("hola\n"));
    QVERIFY(ftp.Connected());
}

void TestFtpClient::putFailures_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("dataConnection");
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("lastCommand");
    QTest::addColumn<bool>("connectedAfter");

    using Data = ScriptedFtpServer::DataConnection;
    const int open = int(Data::Open);
    const QString end = ScriptedFtpServer::TransferEnd;
    const QString port = QStringLiteral("PORT 127,0,0,1,p1,p2");
    const QString stor = QStringLiteral("STOR x.bin");
    // Larger than what the sockets' buffers hold, so the sending itself fails.
    const qint64 big = 64 * 1024 * 1024;

    QTest::newRow("PORT refused") << "PORT" << "reply" << QByteArray("500 Illegal PORT command.") << open
                                  << qint64(10) << "reply" << "Illegal PORT command." << 500 << port << true;
    QTest::newRow("PORT stalls") << "PORT" << "stall" << QByteArray() << open << qint64(10) << "read timeout"
                                 << QString(FtpMessages::ReadTimedOut) << 0 << port << false;
    QTest::newRow("PORT dropped") << "PORT" << "drop" << QByteArray() << open << qint64(10) << "closed"
                                  << QString(FtpMessages::ConnectionClosed) << 0 << port << false;
    QTest::newRow("STOR refused") << "STOR" << "reply" << QByteArray("553 Could not create file.") << open
                                  << qint64(10) << "reply" << "Could not create file." << 553 << stor << true;
    QTest::newRow("STOR answered 226 at once") << "STOR" << "reply" << QByteArray("226 Nothing to do.") << open
                                               << qint64(10) << "reply" << "Nothing to do." << 226 << stor << true;
    QTest::newRow("STOR stalls") << "STOR" << "stall" << QByteArray() << open << qint64(10) << "read timeout"
                                 << QString(FtpMessages::ReadTimedOut) << 0 << stor << false;
    QTest::newRow("STOR dropped") << "STOR" << "drop" << QByteArray() << open << qint64(10) << "closed"
                                  << QString(FtpMessages::ConnectionClosed) << 0 << stor << false;
    QTest::newRow("server never connects") << "" << "" << QByteArray() << int(Data::NeverOpen) << qint64(10)
                                           << "accept timeout" << QString(FtpMessages::AcceptTimedOut) << 0 << stor
                                           << true;
    QTest::newRow("more 1xx replies, server never connects")
        << "STOR" << "drip" << QByteArray("150 Opening data connection.") << open << qint64(10) << "accept timeout"
        << QString(FtpMessages::AcceptTimedOut) << 0 << stor << true;
    QTest::newRow("425 right after 150")
        << "STOR" << "reply" << QByteArray("150 Opening data connection.\r\n425 Cannot open data connection.")
        << open << qint64(10) << "reply" << "Cannot open data connection." << 425 << stor << true;
    QTest::newRow("425 a moment after 150") << "" << "" << QByteArray() << int(Data::Refuse) << qint64(10)
                                            << "reply" << "Cannot open data connection." << 425 << stor << true;
    QTest::newRow("421 and close right after 150")
        << "STOR" << "reply and drop"
        << QByteArray("150 Opening data connection.\r\n421-Shutting down.\r\n421 Closing control connection.")
        << open << qint64(10) << "reply" << "Shutting down.\r\nClosing control connection." << 421 << stor << false;
    QTest::newRow("closed right after 150")
        << "STOR" << "reply and drop" << QByteArray("150 Opening data connection.") << open << qint64(10)
        << "closed" << QString(FtpMessages::ConnectionClosed) << 0 << stor << false;
    QTest::newRow("data connection reset") << "" << "" << QByteArray() << int(Data::Drop) << big << "socket"
                                           << QString() << 0 << stor << true;
    QTest::newRow("data connection stalls") << "" << "" << QByteArray() << int(Data::Stall) << big
                                            << "write timeout" << QString(FtpMessages::WriteTimedOut) << 0 << stor
                                            << true;
    QTest::newRow("control connection dropped halfway through the data")
        << "" << "" << QByteArray() << int(Data::DropHalfway) << big << "closed"
        << QString(FtpMessages::ConnectionClosed) << 0 << stor << false;
    QTest::newRow("final reply refused") << end << "reply" << QByteArray("451 Local error in processing.") << open
                                         << qint64(10) << "reply" << "Local error in processing." << 451 << stor
                                         << true;
    QTest::newRow("final reply refused, multi-line")
        << end << "reply" << QByteArray("451-Disk full.\r\n451 Transfer aborted.") << open << qint64(10) << "reply"
        << "Disk full.\r\nTransfer aborted." << 451 << stor << true;
    QTest::newRow("final reply stalls") << end << "stall" << QByteArray() << open << qint64(10) << "read timeout"
                                        << QString(FtpMessages::ReadTimedOut) << 0 << stor << false;
    QTest::newRow("final reply dropped") << end << "drop" << QByteArray() << open << qint64(10) << "closed"
                                         << QString(FtpMessages::ConnectionClosed) << 0 << stor << false;
    QTest::newRow("final reply not FTP") << end << "reply" << QByteArray("hello") << open << qint64(10) << "reply"
                                         << QString(FtpMessages::InvalidReply) << 0 << stor << false;
}

void TestFtpClient::putFailures()
{
    QFETCH(QString, verb);
    QFETCH(QString, action);
    QFETCH(QByteArray, reply);
    QFETCH(int, dataConnection);
    QFETCH(qint64, fileSize);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(int, code);
    QFETCH(QString, lastCommand);
    QFETCH(bool, connectedAfter);

    ScriptedFtpServer server;
    applyStep(server, verb, action, reply, 0);
    server.setDataConnection(ScriptedFtpServer::DataConnection(dataConnection));
    TIdFTP ftp;
    setUp(ftp, server);
    const QString path = writeSparseFile(*m_dir, "x.bin", fileSize, "0123456789");

    ftp.Connect();
    ftp.ReadTimeoutMs = 500;
    // Only the rows about the accept time-out wait for it. In every other row
    // the wait for the data connection must end by something else, and a
    // minute shows that nothing sits it out.
    ftp.AcceptTimeoutMs = kind == QLatin1String("accept timeout") ? 500 : 60000;
    const Failure failure = failureOf([&] { ftp.Put(path, QStringLiteral("x.bin")); });

    QCOMPARE(failure.kind, kind);
    if (kind == QLatin1String("socket")) {
        // Which of the two the system reports depends on when the reset lands.
        QVERIFY2(failure.code == EPIPE || failure.code == ECONNRESET, qPrintable(failure.message));
        QCOMPARE(failure.message, EFtpSocketError::fromErrno(failure.code).Message());
    } else {
        QCOMPARE(failure.message, message);
        QCOMPARE(failure.code, code);
    }
    QCOMPARE(ftp.Connected(), connectedAfter);
    QCOMPARE(withDataPortMasked(server.commands()).last(), lastCommand);
}

void TestFtpClient::putCannotOpenFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("systemText");

    QTest::newRow("missing file") << "falta.txt" << "No such file or directory";
    QTest::newRow("a folder") << "carpeta" << "Is a directory";
}

void TestFtpClient::putCannotOpenFile()
{
    QFETCH(QString, name);
    QFETCH(QString, systemText);

    QVERIFY(QDir(m_dir->path()).mkdir("carpeta"));
    const QString path = m_dir->filePath(name);
    ScriptedFtpServer server;
    TIdFTP ftp;
    setUp(ftp, server);
    ftp.Connect();

    const Failure failure = failureOf([&] { ftp.Put(path, name); });
    QCOMPARE(failure.kind, QStringLiteral("open"));
    QCOMPARE(failure.message, QStringLiteral("Cannot open file \"%1\". %2").arg(path, systemText));
    QCOMPARE(server.commands(), loginCommands());
    QVERIFY(ftp.Connected());
}

void TestFtpClient::putFileChangedWhileSent_data()
{
    QTest::addColumn<QString>("change");
    // The server does not answer the broken-off transfer.
    QTest::addColumn<bool>("silentServer");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("connectedAfter");

    QTest::newRow("left alone") << "none" << false << "none" << true;
    QTest::newRow("cut short") << "truncate" << false << "changed" << true;
    QTest::newRow("appended to") << "append" << false << "changed" << true;
    QTest::newRow("rewritten in place, same size") << "rewrite" << false << "changed" << true;
    QTest::newRow("cut short, the server silent after the reset") << "truncate" << true << "changed" << false;
}

void TestFtpClient::putFileChangedWhileSent()
{
    QFETCH(QString, change);
    QFETCH(bool, silentServer);
    QFETCH(QString, kind);
    QFETCH(bool, connectedAfter);

    // Far more than the sockets' buffers hold, so the client is still
    // reading the file when the server has taken its first bytes.
    const qint64 size = qint64(32) << 20;
    const QString path = writeSparseFile(*m_dir, "x.bin", size, "0123456789");
    ScriptedFtpServer server;
    server.setStoreLimit(10);
    server.setDataPace(16 * 1024, 5);
    if (silentServer)
        server.script(ScriptedFtpServer::TransferEnd, ScriptedFtpServer::Action::Stall);
    TIdFTP ftp;
    setUp(ftp, server);
    ftp.ReadTimeoutMs = 1000;
    ftp.Connect();

    qint64 receivedAtChange = -1;
    Failure failure;
    {
        const WhenReceived meanwhile(server, 256 * 1024, [&] {
            receivedAtChange = server.receivedBytes();
            changeFile(path, change);
            server.setDataPace(0, 0);
        });
        failure = failureOf([&] { ftp.Put(path, QStringLiteral("x.bin")); });
    }

    QVERIFY2(receivedAtChange >= 0 && receivedAtChange < size, "the change did not come during the upload");
    QCOMPARE(failure.kind, kind);
    QCOMPARE(ftp.Connected(), connectedAfter);
    if (kind == QLatin1String("none")) {
        QCOMPARE(server.storedSize("x.bin"), size);
        QCOMPARE(server.storedFile("x.bin"), QByteArray("0123456789"));
        return;
    }
    QCOMPARE(failure.message, QStringLiteral("File \"%1\" changed while it was being sent.").arg(path));
    // The server saw the transfer broken off, not ended: it keeps nothing.
    QTRY_COMPARE(server.abortedFileNames(), QStringList{"x.bin"});
    QCOMPARE(server.storedFileNames(), QStringList());
    if (connectedAfter) {
        // The answer to the broken-off transfer was read: the next upload is in step.
        const QString next = writeFile(*m_dir, "y.txt", "siguiente");
        ftp.Put(next, QStringLiteral("y.txt"));
        QCOMPARE(server.storedFile("y.txt"), QByteArray("siguiente"));
    }
}

void TestFtpClient::putFromFifo()
{
    // A FIFO has no size to keep: what comes until its last writer closes is
    // the file. This end, open for reading and writing, holds the bytes until
    // the client has opened the FIFO, and closes once they reached the server.
    const QString path = m_dir->filePath("tubo");
    const QByteArray name = QFile::encodeName(path);
    QCOMPARE(::mkfifo(name.constData(), 0644), 0);
    const int writer = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(writer >= 0);
    QCOMPARE(::write(writer, "contenido", 9), ssize_t(9));
    ScriptedFtpServer server;
    TIdFTP ftp;
    setUp(ftp, server);
    ftp.Connect();

    Failure failure;
    {
        const WhenReceived meanwhile(server, 9, [writer] { ::close(writer); });
        failure = failureOf([&] { ftp.Put(path, QStringLiteral("tubo.txt")); });
    }

    QCOMPARE(failure.kind, QStringLiteral("none"));
    QCOMPARE(server.storedFile("tubo.txt"), QByteArray("contenido"));
}

void TestFtpClient::putOverIPv6()
{
    ScriptedFtpServer server(QStringLiteral("::1"));
    TIdFTP ftp;
    setUp(ftp, server);
    const QByteArray content = binaryContent(200 * 1024);
    const QString path = writeFile(*m_dir, "seis.bin", content);

    ftp.Connect();
    ftp.Put(path, QStringLiteral("seis.bin"));

    QCOMPARE(withDataPortMasked(server.commands()), loginCommands("::1") << "EPRT |2|::1|port|" << "STOR seis.bin");
    QVERIFY(server.storedFile("seis.bin") == content);
}

void TestFtpClient::putIgnoresStrangers()
{
    // Another address connects to the data port first and offers bytes; the
    // client closes it and waits for the server's own connection.
    ScriptedFtpServer server;
    server.setDataConnection(ScriptedFtpServer::DataConnection::StrangerFirst);
    TIdFTP ftp;
    setUp(ftp, server);
    const QByteArray content = binaryContent(100 * 1024);
    const QString path = writeFile(*m_dir, "b.bin", content);

    ftp.Connect();
    ftp.Put(path, QStringLiteral("b.bin"));

    QVERIFY(server.strangerWasRejected());
    QVERIFY(server.storedFile("b.bin") == content);
}

void TestFtpClient::putFileOver4GiB()
{
    // Sizes and offsets past 32 bits; the client's memory stays flat.
    const qint64 size = (qint64(4) << 30) + 5;
    const QString path = writeSparseFile(*m_dir, "grande.bin", size, "HEAD!");
    ScriptedFtpServer server;
    server.setStoreLimit(5);
    TIdFTP ftp;
    setUp(ftp, server);

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    ftp.Connect();
    ftp.Put(path, QStringLiteral("grande.bin"));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);

    QCOMPARE(server.storedSize("grande.bin"), size);
    QCOMPARE(server.storedFile("grande.bin"), QByteArray("HEAD!"));
    const long grownKiB = after.ru_maxrss - before.ru_maxrss;
    QVERIFY2(grownKiB < 64 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(grownKiB)));
}

void TestFtpClient::unsafeNames_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");

    const QString lineBreak = FtpMessages::TextHasLineBreak;
    const QString notSendable = FtpMessages::TextNotSendable;
    const QString folder = FtpMessages::FolderName;
    const QString file = FtpMessages::FileName;

    QTest::newRow("folder with CR LF") << "cwd" << "pub\r\nDELE datos.bin" << lineBreak.arg(folder);
    QTest::newRow("folder with NUL") << "cwd" << QString(QLatin1String("pub\0x", 5)) << lineBreak.arg(folder);
    QTest::newRow("folder above U+00FF") << "cwd" << u"名前"_qs << notSendable.arg(folder);
    QTest::newRow("file with LF") << "put" << "a.txt\nDELE b.txt" << lineBreak.arg(file);
    QTest::newRow("file with CR") << "put" << "a.txt\rx" << lineBreak.arg(file);
    QTest::newRow("file above U+00FF") << "put" << u"informe€.txt"_qs << notSendable.arg(file);
}

void TestFtpClient::unsafeNames()
{
    QFETCH(QString, operation);
    QFETCH(QString, name);
    QFETCH(QString, message);

    ScriptedFtpServer server;
    TIdFTP ftp;
    setUp(ftp, server);
    const QString path = writeFile(*m_dir, "a.txt", "a");
    ftp.Connect();

    const Failure failure = failureOf([&] {
        if (operation == QLatin1String("cwd"))
            ftp.ChangeDir(name);
        else
            ftp.Put(path, name);
    });
    QCOMPARE(failure.kind, QStringLiteral("text"));
    QCOMPARE(failure.message, message);
    QVERIFY(ftp.Connected());
    QCOMPARE(server.commands(), loginCommands());
}

void TestFtpClient::encodingFollowsFeat_data()
{
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("folderReply");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<QString>("message");

    // Before FEAT everything is one byte per character, whatever the server.
    QTest::newRow("no UTF8 in FEAT")
        << false << u"José"_qs << u"año"_qs << QByteArray("550 a\xf1o: no existe.") << u"ñandú.bin"_qs
        << QList<QByteArray>{"USER Jos\xe9", "CWD a\xf1o", "STOR \xf1" "and\xfa.bin"} << u"año: no existe."_qs;
    QTest::newRow("UTF8 in FEAT")
        << true << u"José"_qs << u"año"_qs << QByteArray("550 a\xc3\xb1o: no existe.") << u"名前.bin"_qs
        << QList<QByteArray>{"USER Jos\xe9", "CWD a\xc3\xb1o", "STOR \xe5\x90\x8d\xe5\x89\x8d.bin"}
        << u"año: no existe."_qs;
}

void TestFtpClient::encodingFollowsFeat()
{
    QFETCH(bool, utf8);
    QFETCH(QString, user);
    QFETCH(QString, folder);
    QFETCH(QByteArray, folderReply);
    QFETCH(QString, file);
    QFETCH(QList<QByteArray>, sent);
    QFETCH(QString, message);

    ScriptedFtpServer server;
    server.setUtf8(utf8);
    server.script(QStringLiteral("CWD"), ScriptedFtpServer::Action::Reply, folderReply);
    TIdFTP ftp;
    setUp(ftp, server);
    ftp.Username = user;
    const QString path = writeFile(*m_dir, "local.bin", "contenido");

    ftp.Connect();
    const Failure failure = failureOf([&] { ftp.ChangeDir(folder); });
    ftp.Put(path, file);

    QCOMPARE(failure.message, message);
    const QList<QByteArray> raw = server.rawCommands();
    QCOMPARE(raw.at(1), sent.at(0));
    QCOMPARE(raw.at(7), sent.at(1));
    QCOMPARE(raw.at(9), sent.at(2));
    QCOMPARE(server.storedFile(file), QByteArray("contenido"));
}

void TestFtpClient::misuse()
{
    ScriptedFtpServer server;
    TIdFTP ftp;
    setUp(ftp, server);
    const QString path = writeFile(*m_dir, "a.txt", "a");

    const QString notConnected = FtpMessages::NotConnected;
    QCOMPARE(failureOf([&] { ftp.ChangeDir("pub"); }).message, notConnected);
    QCOMPARE(failureOf([&] { ftp.Put(path, "a.txt"); }).message, notConnected);
    QCOMPARE(server.connectionCount(), 0);

    ftp.Connect();
    QCOMPARE(failureOf([&] { ftp.Connect(); }).message, QString(FtpMessages::AlreadyConnected));
    QCOMPARE(failureOf([&] { ftp.Put(path, "a.txt", true, -1); }).message,
             QString(FtpMessages::AppendNotSupported));
    QCOMPARE(failureOf([&] { ftp.Put(path, "a.txt", false, 0); }).message,
             QString(FtpMessages::AppendNotSupported));
    QVERIFY(ftp.Connected());
    QCOMPARE(server.connectionCount(), 1);
    QCOMPARE(server.commands(), loginCommands());
}

void TestFtpClient::disconnect_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("QUIT answered") << "" << QByteArray();
    QTest::newRow("QUIT answered, multi-line") << "reply" << QByteArray("221-Bye.\r\n221 Goodbye.");
    QTest::newRow("QUIT refused") << "reply" << QByteArray("500 No.");
    QTest::newRow("QUIT unanswered") << "stall" << QByteArray();
    QTest::newRow("closed on QUIT without a word") << "drop" << QByteArray();
    QTest::newRow("QUIT answered with garbage") << "reply" << QByteArray("hello");
    QTest::newRow("QUIT answered with megabytes")
        << "reply" << repeated("221-Bye.\r\n", "221-Bye.\r\n", 300000);
}

void TestFtpClient::disconnect()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, reply);

    ScriptedFtpServer server;
    applyStep(server, QStringLiteral("QUIT"), action, reply, 0);
    TIdFTP ftp;
    setUp(ftp, server);

    // Not connected: nothing happens.
    ftp.Disconnect();
    QCOMPARE(server.connectionCount(), 0);

    ftp.Connect();
    ftp.Disconnect();
    QVERIFY(!ftp.Connected());
    QTRY_COMPARE(server.openConnectionCount(), 0);
    QCOMPARE(server.commands(), loginCommands() << "QUIT");

    ftp.Disconnect();
    QCOMPARE(server.commands(), loginCommands() << "QUIT");
}

void TestFtpClient::destroyClosesWithoutQuit()
{
    ScriptedFtpServer server;
    {
        QObject owner;
        auto *ftp = new TIdFTP(&owner);
        setUp(*ftp, server);
        ftp->Connect();
        QCOMPARE(server.openConnectionCount(), 1);
    }
    QTRY_COMPARE(server.openConnectionCount(), 0);
    QCOMPARE(server.commands(), loginCommands());
}

QTEST_APPLESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
