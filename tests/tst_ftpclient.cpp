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
#include <optional>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The login that setUp gives every client. loginCommands builds the expected USER and PASS lines
// from these values.
const QString User = QStringLiteral("usuario");
const QString Password = QStringLiteral("clave");

// The commands of a login that asks for the password, with HOST carrying the name or address the
// client was given.
QStringList loginCommands(const QString &host = QStringLiteral("127.0.0.1"))
{
    return loginTranscript(host, User, "PASS " + Password);
}

// Points the client at the server and sets read and accept time-outs of 10 s, long enough that no
// ordinary row times out. Rows about time-outs change them before or after Connect.
void setUp(TIdFTP &ftp, const ScriptedFtpServer &server)
{
    ftp.Host = server.address();
    ftp.Port = server.port();
    ftp.Username = User;
    ftp.Password = Password;
    ftp.ReadTimeoutMs = 10000;
    ftp.AcceptTimeoutMs = 10000;
}

} // namespace

// Names for the tables, printed by name when a comparison fails.
namespace FtpClientTest {
// Q_NAMESPACE and Q_ENUM_NS let a failing QCOMPARE on Raised print the enumerator's name instead
// of a number.
Q_NAMESPACE

// The class of the exception an operation raised, without its "E".
enum class Raised {
    Nothing,
    FtpSocketError,
    FtpReplyError,
    FtpReadTimeout,
    FtpAcceptTimeout,
    FtpWriteTimeout,
    FtpConnectionClosed,
    FtpCommandText,
    // Expected from a Connect without host or port, which raises this class with an empty message.
    FtpError, // the base class itself
    FOpenError,
    FileChanged,
};
Q_ENUM_NS(Raised)

} // namespace FtpClientTest

using FtpClientTest::Raised;
using Action = ScriptedFtpServer::Action;
using DataConnection = ScriptedFtpServer::DataConnection;

namespace {

// What an operation raised: the exception's class, its message and its
// number (reply code or errno).
struct Failure
{
    Raised raised = Raised::Nothing;
    QString message;
    int code = 0;
};

// Clauses are tried in order, so EFtpError comes after the more specific EFtp classes it may be a
// base of. The code is filled only for socket errors (errno or resolver code), reply errors (reply
// code) and file-open errors. An exception of any other type leaves this function.
Failure failureOf(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const EFtpSocketError &e) {
        return {Raised::FtpSocketError, e.Message(), e.ErrorCode()};
    } catch (const EFtpReplyError &e) {
        return {Raised::FtpReplyError, e.Message(), e.ReplyCode()};
    } catch (const EFtpReadTimeout &e) {
        return {Raised::FtpReadTimeout, e.Message()};
    } catch (const EFtpAcceptTimeout &e) {
        return {Raised::FtpAcceptTimeout, e.Message()};
    } catch (const EFtpWriteTimeout &e) {
        return {Raised::FtpWriteTimeout, e.Message()};
    } catch (const EFtpConnectionClosed &e) {
        return {Raised::FtpConnectionClosed, e.Message()};
    } catch (const EFtpCommandText &e) {
        return {Raised::FtpCommandText, e.Message()};
    } catch (const EFtpError &e) {
        return {Raised::FtpError, e.Message()};
    } catch (const EFOpenError &e) {
        return {Raised::FOpenError, e.Message(), e.ErrorCode()};
    } catch (const EFileChanged &e) {
        return {Raised::FileChanged, e.Message()};
    }
    return {};
}

// Bytes that a text-mode transfer would change: CR LF, lone LF, lone CR, NUL.
QByteArray binaryContent(qsizetype size)
{
    // Fifteen fixed bytes start the content; the length is given because the literal holds a NUL
    // that would otherwise end it. The fixed seed makes the rest the same on every run, and resize
    // also cuts the pattern when size is under 15.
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
    // The part past head is a hole that reads as zeros. A failure here means the test could not be
    // set up, so it stops the run instead of failing one check.
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size() || !file.resize(size))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// What a table's row has the server do wrong: `action` at `verb`, with
// `reply` for the actions that send; no action leaves the server as it is.
void applyStep(ScriptedFtpServer &server, const QString &verb, std::optional<Action> action,
               const QByteArray &reply, int occurrence = 0)
{
    // occurrence is passed to script unchanged. The TYPE rows of loginFailures use 1 and 2 to pick
    // the first and the second TYPE.
    if (action)
        server.script(verb, *action, reply, occurrence);
}

// What another program does to a file while it is sent.
enum class Change {
    None,
    Truncate, // cuts it to 1 MiB
    Append,   // adds a line
    Rewrite,  // writes over its first bytes (same size)
};

// Truncate resizes the file by its path without opening it. Rewrite opens for reading and writing,
// which keeps the length. 14 and 10 are the byte counts of the two literals.
void changeFile(const QString &path, Change change)
{
    QFile file(path);
    bool done = true;
    switch (change) {
    case Change::None:
        break;
    case Change::Truncate:
        done = file.resize(1 << 20);
        break;
    case Change::Append:
        done = file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write("one more line\n") == 14;
        break;
    case Change::Rewrite:
        done = file.open(QIODevice::ReadWrite) && file.write("9876543210") == 10;
        break;
    }
    if (!done)
        qFatal("cannot change %s", qPrintable(path));
}

// The client's read time-out for a row that expects `raised`. Only the rows
// about a time-out wait for one; in every other row the call must end by
// something else (a reply too long, a drop), however slowly this machine
// reads megabytes, and a minute shows that nothing sits it out.
int readTimeoutFor(Raised raised)
{
    // A stalled data connection is expected to end in FtpWriteTimeout under the same short
    // ReadTimeoutMs, so both kinds of row get 500 ms.
    return raised == Raised::FtpReadTimeout || raised == Raised::FtpWriteTimeout ? 500 : 60000;
}

// `line` (with its CR LF) `count` times after `head`: a reply of megabytes.
QByteArray repeated(const QByteArray &head, const QByteArray &line, int count)
{
    QByteArray bytes = head;
    // Reserving once avoids repeated growth. For example, 300 000 copies of "211-More.\r\n" add 3
    // 300 000 bytes after the head.
    bytes.reserve(head.size() + line.size() * count);
    for (int i = 0; i < count; ++i)
        bytes += line;
    return bytes;
}

} // namespace

class tst_FtpClient : public QObject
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

void tst_FtpClient::init()
{
    // The files of each test row go into a folder of their own. The folder is removed when the
    // next init replaces the pointer.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_FtpClient::login_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("commands");

    // Dropping the third entry removes the PASS line, for servers that log in after USER alone.
    QStringList noPass = loginCommands();
    noPass.removeAt(2);

    QTest::newRow("default server") << QString() << QByteArray() << loginCommands();
    // Preliminary 1xx replies, single or multi-line, come before the 220 and are skipped; the
    // login is unchanged.
    QTest::newRow("greeting after a 1xx reply")
        << ScriptedFtpServer::Greeting << QByteArray("120 Ready in a minute.\r\n220 Ready.") << loginCommands();
    QTest::newRow("greeting after multi-line 1xx replies")
        << ScriptedFtpServer::Greeting << QByteArray("120-Wait.\r\n120 Wait.\r\n110 Still.\r\n220 Ready.")
        << loginCommands();
    QTest::newRow("multi-line greeting")
        << ScriptedFtpServer::Greeting << QByteArray("220-Welcome.\r\n220-No uploads after six.\r\n220 Ready.")
        << loginCommands();
    // A refused HOST, FEAT or SYST does not stop the login: the same seven commands go out.
    QTest::newRow("HOST refused") << "HOST" << QByteArray("500 Unknown command.") << loginCommands();
    // 230 or 232 in answer to USER means logged in, so PASS is not sent.
    QTest::newRow("USER 230, no password") << "USER" << QByteArray("230 Logged in.") << noPass;
    QTest::newRow("USER 232, no password") << "USER" << QByteArray("232 Logged in, authorized.") << noPass;
    QTest::newRow("multi-line welcome")
        << "PASS" << QByteArray("230-Welcome.\r\n230-Be nice.\r\n230 Logged in.") << loginCommands();
    QTest::newRow("FEAT refused") << "FEAT" << QByteArray("500 Unknown command.") << loginCommands();
    QTest::newRow("SYST refused") << "SYST" << QByteArray("502 Not implemented.") << loginCommands();
}

void tst_FtpClient::login()
{
    QFETCH(QString, verb);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, commands);

    ScriptedFtpServer server;
    if (!verb.isEmpty())
        server.script(verb, Action::Reply, reply);
    TIdFTP ftp;
    setUp(ftp, server);
    QVERIFY(!ftp.Connected());

    ftp.Connect();
    QVERIFY(ftp.Connected());
    QCOMPARE(server.commands(), commands);
    // The whole login uses a single control connection.
    QCOMPARE(server.connectionCount(), 1);

    ftp.Disconnect();
    QVERIFY(!ftp.Connected());
    // Disconnect can return before the server has read QUIT, so the check waits until the server
    // sees the connection end.
    QTRY_COMPARE(server.openConnectionCount(), 0);
    // `<<` appends QUIT to the local list, as the last command the server must have received.
    QCOMPARE(server.commands(), commands << "QUIT");
}

namespace {

// A row of loginFailures: what the server does wrong at one step of the
// login, what Connect raises, and every command the server received. As in
// every row below, each member has an initializer, so that a row names only
// the members that differ (and the compiler asks for none of the others).
struct LoginFailure
{
    QString verb{};
    std::optional<Action> action{};
    QByteArray reply{};
    int occurrence = 0;
    Raised raised = Raised::Nothing;
    QString message{};
    int code = 0;
    QStringList commands{};
};

} // namespace

void tst_FtpClient::loginFailures_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<std::optional<Action>>("action");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<Raised>("raised");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("commands");
    const auto row = [](const char *name, const LoginFailure &r) {
        QTest::newRow(name) << r.verb << r.action << r.reply << r.occurrence << r.raised << r.message << r.code
                            << r.commands;
    };

    const QString greeting = ScriptedFtpServer::Greeting;
    const QString timedOut = FtpMessages::ReadTimedOut;
    const QString closed = FtpMessages::ConnectionClosed;
    const QString invalid = FtpMessages::InvalidReply;
    // loginCommands() with the default host. Rows cut it with mid down to the commands sent before
    // the failure.
    const QStringList login = loginCommands();
    const QStringList quit{"QUIT"};

    // The message is the reply text without its code, and code holds the reply code. A failed
    // greeting is followed by no command at all.
    row("greeting refused",
        {.verb = greeting, .action = Action::Reply, .reply = "421 Too many users, try later.",
         .raised = Raised::FtpReplyError, .message = "Too many users, try later.", .code = 421});
    // The lines of a multi-line reply are joined with CR LF, each without its code and hyphen.
    row("greeting refused, multi-line",
        {.verb = greeting, .action = Action::Reply, .reply = "421-Too many users.\r\n421 Try later.",
         .raised = Raised::FtpReplyError, .message = "Too many users.\r\nTry later.", .code = 421});
    row("greeting stalls",
        {.verb = greeting, .action = Action::Stall, .raised = Raised::FtpReadTimeout, .message = timedOut});
    row("greeting dropped",
        {.verb = greeting, .action = Action::Drop, .raised = Raised::FtpConnectionClosed, .message = closed});
    // A line that is not an FTP reply raises FtpReplyError with the invalid-reply text and code 0.
    row("greeting not FTP",
        {.verb = greeting, .action = Action::Reply, .reply = "SSH-2.0-OpenSSH_9.2",
         .raised = Raised::FtpReplyError, .message = invalid});
    // A 5 MiB line is rejected as invalid instead of being read to its end.
    row("greeting of several megabytes",
        {.verb = greeting, .action = Action::Reply, .reply = "220 " + QByteArray(5 << 20, 'x'),
         .raised = Raised::FtpReplyError, .message = invalid});
    // Preliminary replies that keep coming do not reset the wait: Connect still ends with the read
    // time-out.
    row("greeting: 1xx replies without end",
        {.verb = greeting, .action = Action::Drip, .reply = "120 Wait.", .raised = Raised::FtpReadTimeout,
         .message = timedOut});
    // Once the greeting is accepted, a time-out or a refused reply is followed by QUIT. A drop or
    // an invalid reply, as in the garbage and megabyte rows, is followed by no further command.
    row("HOST stalls",
        {.verb = "HOST", .action = Action::Stall, .raised = Raised::FtpReadTimeout, .message = timedOut,
         .commands = login.mid(0, 1) + quit});
    row("USER refused",
        {.verb = "USER", .action = Action::Reply, .reply = "530 Not allowed.", .raised = Raised::FtpReplyError,
         .message = "Not allowed.", .code = 530, .commands = login.mid(0, 2) + quit});
    // 332 asks for an account, which the client never sends, so the login fails on it.
    row("USER asks for an account",
        {.verb = "USER", .action = Action::Reply, .reply = "332 Need account for login.",
         .raised = Raised::FtpReplyError, .message = "Need account for login.", .code = 332,
         .commands = login.mid(0, 2) + quit});
    row("USER answered with garbage",
        {.verb = "USER", .action = Action::Reply, .reply = "hello", .raised = Raised::FtpReplyError,
         .message = invalid, .commands = login.mid(0, 2)});
    row("PASS refused",
        {.verb = "PASS", .action = Action::Reply, .reply = "530 Login incorrect.",
         .raised = Raised::FtpReplyError, .message = "Login incorrect.", .code = 530,
         .commands = login.mid(0, 3) + quit});
    row("PASS refused, multi-line",
        {.verb = "PASS", .action = Action::Reply, .reply = "530-Login incorrect.\r\n530 Goodbye.",
         .raised = Raised::FtpReplyError, .message = "Login incorrect.\r\nGoodbye.", .code = 530,
         .commands = login.mid(0, 3) + quit});
    row("PASS asks for an account",
        {.verb = "PASS", .action = Action::Reply, .reply = "332 Need account.", .raised = Raised::FtpReplyError,
         .message = "Need account.", .code = 332, .commands = login.mid(0, 3) + quit});
    row("PASS stalls",
        {.verb = "PASS", .action = Action::Stall, .raised = Raised::FtpReadTimeout, .message = timedOut,
         .commands = login.mid(0, 3) + quit});
    row("PASS dropped",
        {.verb = "PASS", .action = Action::Drop, .raised = Raised::FtpConnectionClosed, .message = closed,
         .commands = login.mid(0, 3)});
    row("FEAT stalls",
        {.verb = "FEAT", .action = Action::Stall, .raised = Raised::FtpReadTimeout, .message = timedOut,
         .commands = login.mid(0, 4) + quit});
    row("FEAT: a reply that never ends",
        {.verb = "FEAT", .action = Action::Drip, .reply = "211-More.", .raised = Raised::FtpReadTimeout,
         .message = timedOut, .commands = login.mid(0, 4) + quit});
    // Continuation lines that are each well formed are still rejected as invalid once the reply
    // grows to megabytes.
    row("FEAT: megabytes of lines with the reply's code",
        {.verb = "FEAT", .action = Action::Reply, .reply = repeated("211-Features:\r\n", "211-More.\r\n", 300000),
         .raised = Raised::FtpReplyError, .message = invalid, .commands = login.mid(0, 4)});
    // 1 500 000 empty lines, 3 000 000 bytes, fail the same way.
    row("FEAT: megabytes of empty lines",
        {.verb = "FEAT", .action = Action::Reply, .reply = repeated("211-Features:\r\n", "\r\n", 1500000),
         .raised = Raised::FtpReplyError, .message = invalid, .commands = login.mid(0, 4)});
    // occurrence 1 scripts the first TYPE, the fifth command. Occurrence 2 below scripts the
    // second TYPE, the last command of the login.
    row("first TYPE refused",
        {.verb = "TYPE", .action = Action::Reply, .reply = "504 Type not implemented.", .occurrence = 1,
         .raised = Raised::FtpReplyError, .message = "Type not implemented.", .code = 504,
         .commands = login.mid(0, 5) + quit});
    row("SYST dropped",
        {.verb = "SYST", .action = Action::Drop, .raised = Raised::FtpConnectionClosed, .message = closed,
         .commands = login.mid(0, 6)});
    row("second TYPE refused",
        {.verb = "TYPE", .action = Action::Reply, .reply = "504 Type not implemented.", .occurrence = 2,
         .raised = Raised::FtpReplyError, .message = "Type not implemented.", .code = 504,
         .commands = login + quit});
}

void tst_FtpClient::loginFailures()
{
    QFETCH(QString, verb);
    QFETCH(std::optional<Action>, action);
    QFETCH(QByteArray, reply);
    QFETCH(int, occurrence);
    QFETCH(Raised, raised);
    QFETCH(QString, message);
    QFETCH(int, code);
    QFETCH(QStringList, commands);

    ScriptedFtpServer server;
    applyStep(server, verb, action, reply, occurrence);
    TIdFTP ftp;
    setUp(ftp, server);
    // Set before Connect here, because these failures happen during the login.
    ftp.ReadTimeoutMs = readTimeoutFor(raised);

    const Failure failure = failureOf([&] { ftp.Connect(); });
    QCOMPARE(failure.raised, raised);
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

void tst_FtpClient::connectWithoutHostOrPort_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    // -1 keeps the server's port from setUp, while 0 overrides it. Both rows raise the base class
    // with no message before any connection is made.
    QTest::newRow("empty host") << "" << -1;
    QTest::newRow("port 0") << "127.0.0.1" << 0;
}

void tst_FtpClient::connectWithoutHostOrPort()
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
    QCOMPARE(failure.raised, Raised::FtpError);
    QCOMPARE(failure.message, QString());
    QVERIFY(!ftp.Connected());
    QCOMPARE(server.connectionCount(), 0);
}

void tst_FtpClient::connectRefused()
{
    // A socket bound but not listening holds the port and refuses connections.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(holder >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the system choose a free port, which getsockname then reads back into
    // address.
    QCOMPARE(::bind(holder, reinterpret_cast<sockaddr *>(&address), length), 0);
    QCOMPARE(::getsockname(holder, reinterpret_cast<sockaddr *>(&address), &length), 0);

    TIdFTP ftp;
    ftp.Host = QStringLiteral("127.0.0.1");
    // ntohs turns the network-order port into the host-order number that Port takes.
    ftp.Port = ntohs(address.sin_port);
    // holder stays open until Connect returns, so no listener can take the port in the meantime.
    const Failure failure = failureOf([&] { ftp.Connect(); });
    ::close(holder);

    QCOMPARE(failure.raised, Raised::FtpSocketError);
    QCOMPARE(failure.code, ECONNREFUSED);
    // The message puts the number after "Socket Error # " and the system's text on a second line.
    QCOMPARE(failure.message, QStringLiteral("Socket Error # %1\r\nConnection refused.").arg(ECONNREFUSED));
    QVERIFY(!ftp.Connected());
}

void tst_FtpClient::hostNotFound()
{
    // A malformed name (an empty label) fails in the resolver itself, so no
    // query leaves the machine.
    TIdFTP ftp;
    ftp.Host = QStringLiteral("bad..name");
    const Failure failure = failureOf([&] { ftp.Connect(); });

    QCOMPARE(failure.raised, Raised::FtpSocketError);
    // The code is the resolver's EAI_NONAME rather than an errno value, yet it is reported as
    // FtpSocketError in the same form.
    QCOMPARE(failure.code, EAI_NONAME);
    QCOMPARE(failure.message, QStringLiteral("Socket Error # %1\r\nHost not found.").arg(EAI_NONAME));
    QVERIFY(!ftp.Connected());
}

void tst_FtpClient::connectByName()
{
    // "localhost" may name ::1 before 127.0.0.1; the client goes on to the
    // address that answers.
    ScriptedFtpServer server;
    TIdFTP ftp;
    setUp(ftp, server);
    ftp.Host = QStringLiteral("localhost");

    ftp.Connect();
    QVERIFY(ftp.Connected());
    // HOST carries the name as it was set, not the address the client reached.
    QCOMPARE(server.commands(), loginCommands("localhost"));
}

void tst_FtpClient::unsafeLoginText_data()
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
    // The explicit length of 6 keeps the NUL and what follows it. A NUL gets the same line-break
    // message as CR and LF.
    QTest::newRow("password with NUL") << "password" << QString(QLatin1String("cla\0ve", 6)) << lineBreak.arg(password);
    // The resolver reads "127.0.0.1" and ignores the rest; HOST would carry it.
    QTest::newRow("host with CR LF") << "host" << "127.0.0.1\r\nDELE x" << lineBreak.arg(host);
    // Characters above U+00FF cannot go out as one byte each, and one byte per character is all
    // the client sends before FEAT.
    QTest::newRow("user name above U+00FF") << "user" << u"usuario\u0100"_qs << notSendable.arg(user);
    QTest::newRow("password above U+00FF") << "password" << u"秘密"_qs << notSendable.arg(password);
}

void tst_FtpClient::unsafeLoginText()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);

    ScriptedFtpServer server;
    TIdFTP ftp;
    setUp(ftp, server);
    // field picks which of the three login texts gets the value. The other two keep what setUp
    // gave them.
    if (field == QLatin1String("user"))
        ftp.Username = value;
    else if (field == QLatin1String("password"))
        ftp.Password = value;
    else
        ftp.Host = value;

    const Failure failure = failureOf([&] { ftp.Connect(); });
    QCOMPARE(failure.raised, Raised::FtpCommandText);
    QCOMPARE(failure.message, message);
    QVERIFY(!ftp.Connected());
    // The text is checked before any connection is made, so the server never sees the client.
    QCOMPARE(server.connectionCount(), 0);
}

namespace {

// A row of changeDir: what the server does at "CWD pub", what ChangeDir
// raises, and whether the client is still connected.
struct ChangeDirOutcome
{
    std::optional<Action> action{};
    QByteArray reply{};
    Raised raised = Raised::Nothing;
    QString message{};
    int code = 0;
    bool connectedAfter = true;
};

} // namespace

void tst_FtpClient::changeDir_data()
{
    QTest::addColumn<std::optional<Action>>("action");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Raised>("raised");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("connectedAfter");
    const auto row = [](const char *name, const ChangeDirOutcome &r) {
        QTest::newRow(name) << r.action << r.reply << r.raised << r.message << r.code << r.connectedAfter;
    };

    // With no action the server answers 250. The next rows show that 200 and 257 are also taken as
    // success.
    row("250", {});
    row("200", {.action = Action::Reply, .reply = "200 Command okay."});
    row("257", {.action = Action::Reply, .reply = "257 \"/pub\" is the current directory."});
    row("multi-line 250", {.action = Action::Reply, .reply = "250-Read the notes.\r\n250 Directory changed."});
    row("550",
        {.action = Action::Reply, .reply = "550 pub: No such file or directory.", .raised = Raised::FtpReplyError,
         .message = "pub: No such file or directory.", .code = 550});
    row("550, multi-line",
        {.action = Action::Reply, .reply = "550-No such folder.\r\n550 Try another.",
         .raised = Raised::FtpReplyError, .message = "No such folder.\r\nTry another.", .code = 550});
    // Refusals keep the session: 550, 450 and even 331 raise FtpReplyError with the client still
    // connected. A stall, a drop or an invalid reply ends the connection.
    row("450",
        {.action = Action::Reply, .reply = "450 Busy, try later.", .raised = Raised::FtpReplyError,
         .message = "Busy, try later.", .code = 450});
    row("331",
        {.action = Action::Reply, .reply = "331 Say who you are.", .raised = Raised::FtpReplyError,
         .message = "Say who you are.", .code = 331});
    row("stalls",
        {.action = Action::Stall, .raised = Raised::FtpReadTimeout, .message = FtpMessages::ReadTimedOut,
         .connectedAfter = false});
    row("dropped",
        {.action = Action::Drop, .raised = Raised::FtpConnectionClosed, .message = FtpMessages::ConnectionClosed,
         .connectedAfter = false});
    row("answered with garbage",
        {.action = Action::Reply, .reply = "hello", .raised = Raised::FtpReplyError,
         .message = FtpMessages::InvalidReply, .connectedAfter = false});
}

void tst_FtpClient::changeDir()
{
    QFETCH(std::optional<Action>, action);
    QFETCH(QByteArray, reply);
    QFETCH(Raised, raised);
    QFETCH(QString, message);
    QFETCH(int, code);
    QFETCH(bool, connectedAfter);

    ScriptedFtpServer server;
    applyStep(server, QStringLiteral("CWD"), action, reply);
    TIdFTP ftp;
    setUp(ftp, server);
    ftp.Connect();
    // Lowered only after Connect, so the login runs with the 10 s from setUp.
    ftp.ReadTimeoutMs = readTimeoutFor(raised);

    const Failure failure = failureOf([&] { ftp.ChangeDir(QStringLiteral("pub")); });
    QCOMPARE(failure.raised, raised);
    QCOMPARE(failure.message, message);
    QCOMPARE(failure.code, code);
    QCOMPARE(ftp.Connected(), connectedAfter);
    // The failed CWD went out once, after the seven login commands.
    QCOMPARE(server.commands(), loginCommands() << "CWD pub");

    // A folder refused does not end the session: the next one goes out.
    if (connectedAfter) {
        // A 250 is scripted for the next CWD, whatever the row had the server do.
        server.script(QStringLiteral("CWD"), Action::Reply, "250 Directory changed.");
        ftp.ChangeDir(QStringLiteral("entrada"));
        QCOMPARE(server.commands(), loginCommands() << "CWD pub" << "CWD entrada");
    }
}

void tst_FtpClient::putTranscript()
{
    ScriptedFtpServer server;
    // CWD to the folder "no" is answered 550, and the session goes on after it.
    server.setMissingDirs({"no"});
    TIdFTP ftp;
    setUp(ftp, server);
    // 3 145 745 bytes, more than 3 MiB, with every byte a text-mode transfer would alter near the
    // start.
    const QByteArray content = binaryContent(3 * 1024 * 1024 + 17);
    const QString binary = writeFile(*m_dir, "datos.bin", content);
    const QString empty = writeFile(*m_dir, "vacio.txt", QByteArray());

    ftp.Connect();
    QCOMPARE(failureOf([&] { ftp.ChangeDir(QStringLiteral("no")); }).code, 550);
    ftp.ChangeDir(QStringLiteral("pub"));
    // false and -1 are the append and start values shown to be accepted; misuse shows that true
    // and 0 are rejected. Each Put sends a PORT and a STOR of its own.
    ftp.Put(binary, QStringLiteral("datos.bin"), false, -1);
    // A file of no bytes still makes a stored file, of size 0.
    ftp.Put(empty, QStringLiteral("vacio.txt"));
    ftp.Disconnect();

    QTRY_COMPARE(server.openConnectionCount(), 0);
    // The data port changes with each PORT, so the commands are masked before comparing.
    QCOMPARE(withDataPortMasked(server.commands()), loginCommands() << "CWD no" << "CWD pub"
                                                        << uploadTranscript("datos.bin")
                                                        << uploadTranscript("vacio.txt") << "QUIT");
    QCOMPARE(server.storedFileNames(), (QStringList{"datos.bin", "vacio.txt"}));
    // QVERIFY instead of QCOMPARE keeps a mismatch from printing megabytes.
    QVERIFY(server.storedFile("datos.bin") == content);
    QCOMPARE(server.storedSize("vacio.txt"), 0);
    // Both uploads, the failed CWD and QUIT all used one control connection.
    QCOMPARE(server.connectionCount(), 1);
}

void tst_FtpClient::putAcceptedReplies_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QByteArray>("reply");

    // The scripted STOR answers 125 but still opens the data connection.
    QTest::newRow("final 225") << ScriptedFtpServer::TransferEnd << QByteArray("225 Data connection open.");
    // Besides 226, a final 225 or 250 also counts as a finished upload, and the session stays
    // open.
    QTest::newRow("final 250") << ScriptedFtpServer::TransferEnd << QByteArray("250 Requested action okay.");
    QTest::newRow("final 226, multi-line")
        << ScriptedFtpServer::TransferEnd << QByteArray("226-Stored 5 bytes.\r\n226 Transfer complete.");
}

void tst_FtpClient::putAcceptedReplies()
{
    QFETCH(QString, verb);
    QFETCH(QByteArray, reply);

    ScriptedFtpServer server;
    server.script(verb, Action::Reply, reply);
    TIdFTP ftp;
    setUp(ftp, server);
    const QString path = writeFile(*m_dir, "a.txt", "hola\n");

    ftp.Connect();
    ftp.Put(path, QStringLiteral("a.txt"));
    QCOMPARE(server.storedFile("a.txt"), QByteArray("hola\n"));
    QVERIFY(ftp.Connected());
}

namespace {

// A row of putFailures: what the server does wrong (at one step, or with the
// data connection), the file's size, what Put raises, every command the
// server received, and whether the client is still connected.
struct PutFailure
{
    QString verb{};
    std::optional<Action> action{};
    QByteArray reply{};
    DataConnection dataConnection = DataConnection::Open;
    qint64 fileSize = 10;
    Raised raised = Raised::Nothing;
    QString message{};
    int code = 0;
    // By default a row expects the full transcript of an upload of x.bin: the login, PORT and
    // STOR.
    QStringList commands = loginCommands() << uploadTranscript("x.bin");
    bool connectedAfter = true;
};

} // namespace

void tst_FtpClient::putFailures_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<std::optional<Action>>("action");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<DataConnection>("dataConnection");
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<Raised>("raised");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("connectedAfter");
    const auto row = [](const char *name, const PutFailure &r) {
        QTest::newRow(name) << r.verb << r.action << r.reply << r.dataConnection << r.fileSize << r.raised
                            << r.message << r.code << r.commands << r.connectedAfter;
    };

    const QString end = ScriptedFtpServer::TransferEnd;
    // For rows that end at PORT, where STOR is never sent.
    const QStringList toPort = loginCommands() << LoopbackPortMasked;
    // Larger than what the sockets' buffers hold, so the sending itself fails.
    const qint64 big = 64 * 1024 * 1024;

    // A refused PORT raises FtpReplyError and keeps the session, while a stall or a drop ends it.
    row("PORT refused",
        {.verb = "PORT", .action = Action::Reply, .reply = "500 Illegal PORT command.",
         .raised = Raised::FtpReplyError, .message = "Illegal PORT command.", .code = 500, .commands = toPort});
    row("PORT stalls",
        {.verb = "PORT", .action = Action::Stall, .raised = Raised::FtpReadTimeout,
         .message = FtpMessages::ReadTimedOut, .commands = toPort, .connectedAfter = false});
    row("PORT dropped",
        {.verb = "PORT", .action = Action::Drop, .raised = Raised::FtpConnectionClosed,
         .message = FtpMessages::ConnectionClosed, .commands = toPort, .connectedAfter = false});
    row("STOR refused",
        {.verb = "STOR", .action = Action::Reply, .reply = "553 Could not create file.",
         .raised = Raised::FtpReplyError, .message = "Could not create file.", .code = 553});
    // A final 226 that comes before any preliminary reply is treated as a refusal, carrying its
    // own code.
    row("STOR answered 226 at once",
        {.verb = "STOR", .action = Action::Reply, .reply = "226 Nothing to do.", .raised = Raised::FtpReplyError,
         .message = "Nothing to do.", .code = 226});
    row("STOR stalls",
        {.verb = "STOR", .action = Action::Stall, .raised = Raised::FtpReadTimeout,
         .message = FtpMessages::ReadTimedOut, .connectedAfter = false});
    row("STOR dropped",
        {.verb = "STOR", .action = Action::Drop, .raised = Raised::FtpConnectionClosed,
         .message = FtpMessages::ConnectionClosed, .connectedAfter = false});
    // With no data connection the wait ends in the accept time-out, and the control connection
    // stays usable.
    row("server never connects",
        {.dataConnection = DataConnection::NeverOpen, .raised = Raised::FtpAcceptTimeout,
         .message = FtpMessages::AcceptTimedOut});
    // Preliminary replies repeated during the wait do not stretch it.
    row("more 1xx replies, server never connects",
        {.verb = "STOR", .action = Action::Drip, .reply = "150 Opening data connection.",
         .raised = Raised::FtpAcceptTimeout, .message = FtpMessages::AcceptTimedOut});
    // A 425 after the 150 ends the wait for the data connection with FtpReplyError, whether it
    // comes at once or a moment later while the client is already waiting.
    row("425 right after 150",
        {.verb = "STOR", .action = Action::Reply,
         .reply = "150 Opening data connection.\r\n425 Cannot open data connection.",
         .raised = Raised::FtpReplyError, .message = "Cannot open data connection.", .code = 425});
    row("425 a moment after 150",
        {.dataConnection = DataConnection::Refuse, .raised = Raised::FtpReplyError,
         .message = "Cannot open data connection.", .code = 425});
    // A 421 followed by the server closing gives FtpReplyError carrying the reply, but leaves the
    // client disconnected.
    row("421 and close right after 150",
        {.verb = "STOR", .action = Action::ReplyAndDrop,
         .reply = "150 Opening data connection.\r\n421-Shutting down.\r\n421 Closing control connection.",
         .raised = Raised::FtpReplyError, .message = "Shutting down.\r\nClosing control connection.", .code = 421,
         .connectedAfter = false});
    // A close after the 150 with no final reply counts as a closed connection.
    row("closed right after 150",
        {.verb = "STOR", .action = Action::ReplyAndDrop, .reply = "150 Opening data connection.",
         .raised = Raised::FtpConnectionClosed, .message = FtpMessages::ConnectionClosed,
         .connectedAfter = false});
    // The message is the system's text for the errno reported (see putFailures).
    row("data connection reset",
        {.dataConnection = DataConnection::Drop, .fileSize = big, .raised = Raised::FtpSocketError});
    // A data connection that stops reading a 64 MiB file, more than the buffers hold, ends in the
    // write time-out. The control connection survives it.
    row("data connection stalls",
        {.dataConnection = DataConnection::Stall, .fileSize = big, .raised = Raised::FtpWriteTimeout,
         .message = FtpMessages::WriteTimedOut});
    // The control connection closing while data is still flowing ends the upload and the session.
    row("control connection dropped halfway through the data",
        {.dataConnection = DataConnection::DropHalfway, .fileSize = big, .raised = Raised::FtpConnectionClosed,
         .message = FtpMessages::ConnectionClosed, .connectedAfter = false});
    // A 4xx as the final reply fails the upload but not the session.
    row("final reply refused",
        {.verb = end, .action = Action::Reply, .reply = "451 Local error in processing.",
         .raised = Raised::FtpReplyError, .message = "Local error in processing.", .code = 451});
    row("final reply refused, multi-line",
        {.verb = end, .action = Action::Reply, .reply = "451-Disk full.\r\n451 Transfer aborted.",
         .raised = Raised::FtpReplyError, .message = "Disk full.\r\nTransfer aborted.", .code = 451});
    row("final reply stalls",
        {.verb = end, .action = Action::Stall, .raised = Raised::FtpReadTimeout,
         .message = FtpMessages::ReadTimedOut, .connectedAfter = false});
    row("final reply dropped",
        {.verb = end, .action = Action::Drop, .raised = Raised::FtpConnectionClosed,
         .message = FtpMessages::ConnectionClosed, .connectedAfter = false});
    // An invalid final reply ends the session.
    row("final reply not FTP",
        {.verb = end, .action = Action::Reply, .reply = "hello", .raised = Raised::FtpReplyError,
         .message = FtpMessages::InvalidReply, .connectedAfter = false});
}

void tst_FtpClient::putFailures()
{
    QFETCH(QString, verb);
    QFETCH(std::optional<Action>, action);
    QFETCH(QByteArray, reply);
    QFETCH(DataConnection, dataConnection);
    QFETCH(qint64, fileSize);
    QFETCH(Raised, raised);
    QFETCH(QString, message);
    QFETCH(int, code);
    QFETCH(QStringList, commands);
    QFETCH(bool, connectedAfter);

    ScriptedFtpServer server;
    applyStep(server, verb, action, reply);
    server.setDataConnection(dataConnection);
    TIdFTP ftp;
    setUp(ftp, server);
    const QString path = writeSparseFile(*m_dir, "x.bin", fileSize, "0123456789");

    ftp.Connect();
    // Lowered after Connect, so the login keeps the 10 s from setUp.
    ftp.ReadTimeoutMs = readTimeoutFor(raised);
    // Only the rows about the accept time-out wait for it. In every other row
    // the wait for the data connection must end by something else, and a
    // minute shows that nothing sits it out.
    ftp.AcceptTimeoutMs = raised == Raised::FtpAcceptTimeout ? 500 : 60000;
    const Failure failure = failureOf([&] { ftp.Put(path, QStringLiteral("x.bin")); });

    QCOMPARE(failure.raised, raised);
    // For a reset, the code and message are checked against each other instead of against the
    // table.
    if (raised == Raised::FtpSocketError) {
        // Which of the two the system reports depends on when the reset lands.
        QVERIFY2(failure.code == EPIPE || failure.code == ECONNRESET, qPrintable(failure.message));
        // fromErrno builds the message the client uses for a given errno, so the check holds for
        // either code.
        QCOMPARE(failure.message, EFtpSocketError::fromErrno(failure.code).Message());
    } else {
        QCOMPARE(failure.message, message);
        QCOMPARE(failure.code, code);
    }
    QCOMPARE(ftp.Connected(), connectedAfter);
    // Masked because the PORT command carries the port the system picked.
    QCOMPARE(withDataPortMasked(server.commands()), commands);
}

void tst_FtpClient::putCannotOpenFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("systemText");

    QTest::newRow("missing file") << "falta.txt" << "No such file or directory";
    // The rows expect the system's texts for ENOENT and EISDIR.
    QTest::newRow("a folder") << "carpeta" << "Is a directory";
}

void tst_FtpClient::putCannotOpenFile()
{
    QFETCH(QString, name);
    QFETCH(QString, systemText);

    // The folder exists in both rows, but only the second row uses it.
    QVERIFY(QDir(m_dir->path()).mkdir("carpeta"));
    const QString path = m_dir->filePath(name);
    ScriptedFtpServer server;
    TIdFTP ftp;
    setUp(ftp, server);
    ftp.Connect();

    const Failure failure = failureOf([&] { ftp.Put(path, name); });
    QCOMPARE(failure.raised, Raised::FOpenError);
    QCOMPARE(failure.message, QStringLiteral("Cannot open file \"%1\". %2").arg(path, systemText));
    // The file is opened before any command is sent: no PORT or STOR goes out, and the session
    // stays.
    QCOMPARE(server.commands(), loginCommands());
    QVERIFY(ftp.Connected());
}

void tst_FtpClient::putFileChangedWhileSent_data()
{
    QTest::addColumn<Change>("change");
    // The server does not answer the broken-off transfer.
    QTest::addColumn<bool>("silentServer");
    QTest::addColumn<Raised>("raised");
    QTest::addColumn<bool>("connectedAfter");

    // Every change must be detected, even a rewrite that keeps the size. Only with a silent server
    // does the client end up disconnected, because its read of the answer times out.
    QTest::newRow("left alone") << Change::None << false << Raised::Nothing << true;
    QTest::newRow("cut short") << Change::Truncate << false << Raised::FileChanged << true;
    QTest::newRow("appended to") << Change::Append << false << Raised::FileChanged << true;
    QTest::newRow("rewritten in place, same size") << Change::Rewrite << false << Raised::FileChanged << true;
    QTest::newRow("cut short, the server silent after the reset")
        << Change::Truncate << true << Raised::FileChanged << false;
}

void tst_FtpClient::putFileChangedWhileSent()
{
    QFETCH(Change, change);
    QFETCH(bool, silentServer);
    QFETCH(Raised, raised);
    QFETCH(bool, connectedAfter);

    // Far more than the sockets' buffers hold, so the client is still
    // reading the file when the server has taken its first bytes.
    const qint64 size = qint64(32) << 20;
    const QString path = writeSparseFile(*m_dir, "x.bin", size, "0123456789");
    ScriptedFtpServer server;
    // The server keeps only the first 10 bytes it receives and counts the rest, so a stored file
    // of any size compares with "0123456789".
    server.setStoreLimit(10);
    // The server reads slowly until the change is made, so the change lands while the client is
    // still sending. setDataPace(0, 0) then lets it read freely.
    server.setDataPace(16 * 1024, 5);
    // The server then never answers the broken-off transfer, and the client's 1 s read time-out
    // ends the session.
    if (silentServer)
        server.script(ScriptedFtpServer::TransferEnd, Action::Stall);
    TIdFTP ftp;
    setUp(ftp, server);
    ftp.ReadTimeoutMs = 1000;
    ftp.Connect();

    qint64 receivedAtChange = -1;
    Failure failure;
    {
        // The callback runs once the server has received 256 KiB. The inner block destroys the
        // watcher before the checks read what the callback set.
        const WhenReceived meanwhile(server, 256 * 1024, [&] {
            receivedAtChange = server.receivedBytes();
            changeFile(path, change);
            server.setDataPace(0, 0);
        });
        failure = failureOf([&] { ftp.Put(path, QStringLiteral("x.bin")); });
    }

    // receivedAtChange below size proves the change came while the upload was under way.
    QVERIFY2(receivedAtChange >= 0 && receivedAtChange < size, "the change did not come during the upload");
    QCOMPARE(failure.raised, raised);
    QCOMPARE(ftp.Connected(), connectedAfter);
    if (raised == Raised::Nothing) {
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
        // A second upload on the same session succeeds only if the client's reading of replies
        // stayed in step.
        ftp.Put(next, QStringLiteral("y.txt"));
        QCOMPARE(server.storedFile("y.txt"), QByteArray("siguiente"));
    }
}

void tst_FtpClient::putFromFifo()
{
    // A FIFO has no size to keep: what comes until its last writer closes is
    // the file. This end, open for reading and writing, holds the bytes until
    // the client has opened the FIFO, and closes once they reached the server.
    const QString path = m_dir->filePath("tubo");
    // encodeName gives the path in the local 8-bit encoding that the system calls take.
    const QByteArray name = QFile::encodeName(path);
    QCOMPARE(::mkfifo(name.constData(), 0644), 0);
    // O_NONBLOCK lets open return with no reader present. O_CLOEXEC keeps this end from being
    // inherited by a process started meanwhile, which would hold the FIFO open so it never reached
    // its end.
    const int writer = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(writer >= 0);
    // The nine bytes wait in the pipe until the client reads them.
    QCOMPARE(::write(writer, "contenido", 9), ssize_t(9));
    ScriptedFtpServer server;
    TIdFTP ftp;
    setUp(ftp, server);
    ftp.Connect();

    Failure failure;
    {
        // Once the server holds all nine bytes, the only writer closes and the client sees the end
        // of the file.
        const WhenReceived meanwhile(server, 9, [writer] { ::close(writer); });
        failure = failureOf([&] { ftp.Put(path, QStringLiteral("tubo.txt")); });
    }

    QCOMPARE(failure.raised, Raised::Nothing);
    QCOMPARE(server.storedFile("tubo.txt"), QByteArray("contenido"));
}

void tst_FtpClient::putOverIPv6()
{
    ScriptedFtpServer server(QStringLiteral("::1"));
    TIdFTP ftp;
    setUp(ftp, server);
    const QByteArray content = binaryContent(200 * 1024);
    const QString path = writeFile(*m_dir, "seis.bin", content);

    ftp.Connect();
    ftp.Put(path, QStringLiteral("seis.bin"));

    // Over IPv6 the data port is offered with EPRT, family 2, instead of PORT.
    QCOMPARE(withDataPortMasked(server.commands()), loginCommands("::1") << "EPRT |2|::1|port|" << "STOR seis.bin");
    QVERIFY(server.storedFile("seis.bin") == content);
}

void tst_FtpClient::putIgnoresStrangers()
{
    // Another address connects to the data port first and offers bytes; the
    // client closes it and waits for the server's own connection.
    ScriptedFtpServer server;
    server.setDataConnection(DataConnection::StrangerFirst);
    TIdFTP ftp;
    setUp(ftp, server);
    const QByteArray content = binaryContent(100 * 1024);
    const QString path = writeFile(*m_dir, "b.bin", content);

    ftp.Connect();
    ftp.Put(path, QStringLiteral("b.bin"));

    // The stranger's connection was closed, and the stored bytes came only from the server's own
    // connection.
    QVERIFY(server.strangerWasRejected());
    QVERIFY(server.storedFile("b.bin") == content);
}

void tst_FtpClient::putFileOver4GiB()
{
    // Sizes and offsets past 32 bits; the client's memory stays flat.
    const qint64 size = (qint64(4) << 30) + 5;
    const QString path = writeSparseFile(*m_dir, "grande.bin", size, "HEAD!");
    ScriptedFtpServer server;
    // Only the first 5 bytes are kept, so the server needs no memory for the file.
    server.setStoreLimit(5);
    TIdFTP ftp;
    setUp(ftp, server);

    rusage before{};
    // ru_maxrss is the peak resident size in KiB on Linux. Its growth over the upload must stay
    // under 64 MiB, far below the file's size.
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

void tst_FtpClient::unsafeNames_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");

    const QString lineBreak = FtpMessages::TextHasLineBreak;
    const QString notSendable = FtpMessages::TextNotSendable;
    const QString folder = FtpMessages::FolderName;
    const QString file = FtpMessages::FileName;

    QTest::newRow("folder with CR LF") << "cwd" << "pub\r\nDELE datos.bin" << lineBreak.arg(folder);
    // The explicit length of 5 keeps the NUL inside the name.
    QTest::newRow("folder with NUL") << "cwd" << QString(QLatin1String("pub\0x", 5)) << lineBreak.arg(folder);
    QTest::newRow("folder above U+00FF") << "cwd" << u"名前"_qs << notSendable.arg(folder);
    QTest::newRow("file with LF") << "put" << "a.txt\nDELE b.txt" << lineBreak.arg(file);
    QTest::newRow("file with CR") << "put" << "a.txt\rx" << lineBreak.arg(file);
    // Like the login texts, names are checked for CR, LF, NUL and characters above U+00FF.
    QTest::newRow("file above U+00FF") << "put" << u"informe€.txt"_qs << notSendable.arg(file);
}

void tst_FtpClient::unsafeNames()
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
    QCOMPARE(failure.raised, Raised::FtpCommandText);
    QCOMPARE(failure.message, message);
    // The check comes before sending, so the session stays and the server receives nothing after
    // the login.
    QVERIFY(ftp.Connected());
    QCOMPARE(server.commands(), loginCommands());
}

void tst_FtpClient::encodingFollowsFeat_data()
{
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("folderReply");
    QTest::addColumn<QString>("file");
    // The bytes of the USER, CWD and STOR commands.
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<QString>("message");

    // Before FEAT everything is one byte per character, whatever the server.
    QTest::newRow("no UTF8 in FEAT")
        << false << u"José"_qs << u"año"_qs << QByteArray("550 a\xf1o: no existe.") << u"ñandú.bin"_qs
        << QList<QByteArray>{"USER Jos\xe9", "CWD a\xf1o", "STOR \xf1" "and\xfa.bin"} << u"año: no existe."_qs;
    // With UTF8 in FEAT, CWD and STOR go out as UTF-8 and the reply is read as UTF-8, so both rows
    // show the same message. USER goes out before FEAT and stays one byte per character.
    QTest::newRow("UTF8 in FEAT")
        << true << u"José"_qs << u"año"_qs << QByteArray("550 a\xc3\xb1o: no existe.") << u"名前.bin"_qs
        << QList<QByteArray>{"USER Jos\xe9", "CWD a\xc3\xb1o", "STOR \xe5\x90\x8d\xe5\x89\x8d.bin"}
        << u"año: no existe."_qs;
}

void tst_FtpClient::encodingFollowsFeat()
{
    QFETCH(bool, utf8);
    QFETCH(QString, user);
    QFETCH(QString, folder);
    QFETCH(QByteArray, folderReply);
    QFETCH(QString, file);
    QFETCH(QList<QByteArray>, sent);
    QFETCH(QString, message);

    ScriptedFtpServer server;
    // setUtf8 decides whether the server's FEAT announces UTF8.
    server.setUtf8(utf8);
    // The CWD reply is a refusal in the row's encoding. The session goes on to the upload after
    // it.
    server.script(QStringLiteral("CWD"), Action::Reply, folderReply);
    TIdFTP ftp;
    setUp(ftp, server);
    ftp.Username = user;
    const QString path = writeFile(*m_dir, "local.bin", "contenido");

    ftp.Connect();
    const Failure failure = failureOf([&] { ftp.ChangeDir(folder); });
    ftp.Put(path, file);

    QCOMPARE(failure.message, message);
    // The bytes as they came: each read as the one character it is in Latin-1.
    QStringList received;
    for (const QByteArray &line : server.rawCommands())
        received << QString::fromLatin1(line);
    QStringList expected = loginCommands();
    // Only USER, the second login command, differs from loginCommands(), and only by its encoding.
    expected[1] = QString::fromLatin1(sent.at(0));
    expected << QString::fromLatin1(sent.at(1)) << LoopbackPortMasked << QString::fromLatin1(sent.at(2));
    QCOMPARE(withDataPortMasked(received), expected);
    QCOMPARE(server.storedFile(file), QByteArray("contenido"));
}

void tst_FtpClient::misuse()
{
    ScriptedFtpServer server;
    TIdFTP ftp;
    setUp(ftp, server);
    const QString path = writeFile(*m_dir, "a.txt", "a");

    const QString notConnected = FtpMessages::NotConnected;
    QCOMPARE(failureOf([&] { ftp.ChangeDir("pub"); }).message, notConnected);
    QCOMPARE(failureOf([&] { ftp.Put(path, "a.txt"); }).message, notConnected);
    // Without a connection both calls raise NotConnected, and nothing reaches the server.
    QCOMPARE(server.connectionCount(), 0);

    ftp.Connect();
    QCOMPARE(failureOf([&] { ftp.Connect(); }).message, QString(FtpMessages::AlreadyConnected));
    // Append, and a start of 0, are refused before any command is sent, and the session stays.
    QCOMPARE(failureOf([&] { ftp.Put(path, "a.txt", true, -1); }).message,
             QString(FtpMessages::AppendNotSupported));
    QCOMPARE(failureOf([&] { ftp.Put(path, "a.txt", false, 0); }).message,
             QString(FtpMessages::AppendNotSupported));
    QVERIFY(ftp.Connected());
    QCOMPARE(server.connectionCount(), 1);
    QCOMPARE(server.commands(), loginCommands());
}

void tst_FtpClient::disconnect_data()
{
    QTest::addColumn<std::optional<Action>>("action");
    QTest::addColumn<QByteArray>("reply");
    // A row with no action leaves QUIT to the server's default answer.
    const auto row = [](const char *name, std::optional<Action> action, const QByteArray &reply = {}) {
        QTest::newRow(name) << action << reply;
    };

    row("QUIT answered", std::nullopt);
    row("QUIT answered, multi-line", Action::Reply, "221-Bye.\r\n221 Goodbye.");
    row("QUIT refused", Action::Reply, "500 No.");
    // Whatever QUIT gets (no answer, a close, garbage or megabytes), Disconnect returns without
    // raising and leaves the client disconnected.
    row("QUIT unanswered", Action::Stall);
    row("closed on QUIT without a word", Action::Drop);
    row("QUIT answered with garbage", Action::Reply, "hello");
    row("QUIT answered with megabytes", Action::Reply, repeated("221-Bye.\r\n", "221-Bye.\r\n", 300000));
}

void tst_FtpClient::disconnect()
{
    QFETCH(std::optional<Action>, action);
    QFETCH(QByteArray, reply);

    ScriptedFtpServer server;
    applyStep(server, QStringLiteral("QUIT"), action, reply);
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

    // A second Disconnect sends no second QUIT.
    ftp.Disconnect();
    QCOMPARE(server.commands(), loginCommands() << "QUIT");
}

void tst_FtpClient::destroyClosesWithoutQuit()
{
    ScriptedFtpServer server;
    {
        QObject owner;
        // Owned by owner, which deletes it at the end of the block.
        auto *ftp = new TIdFTP(&owner);
        setUp(*ftp, server);
        ftp->Connect();
        QCOMPARE(server.openConnectionCount(), 1);
    }
    QTRY_COMPARE(server.openConnectionCount(), 0);
    // Destroying the client closes the control connection without sending QUIT.
    QCOMPARE(server.commands(), loginCommands());
}

// No application object is created; the client and the scripted server need none here.
QTEST_APPLESS_MAIN(tst_FtpClient)
#include "tst_ftpclient.moc"
