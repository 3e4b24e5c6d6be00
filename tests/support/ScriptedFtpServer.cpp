/*
 * Runs a scripted FTP server on threads of its own: an accept thread takes control connections,
 * and each connection is served by a Session on a thread of its own. The test sets rules and
 * behaviour through script() and the setters, which Sessions read from State under its mutex. The
 * test reads commands, stored files and counters back from that same State. Each command is
 * recorded, matched against the newest rule for its verb and occurrence, and otherwise answered by
 * the built-in replies. STOR connects back to the address from the last PORT or EPRT and acts by
 * the data-connection mode.
 */
#include "tests/support/ScriptedFtpServer.h"

#include <QDeadlineTimer>
#include <QUtf8StringView>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Pseudo-verbs for the two steps that answer no command: the greeting sent on connect and the
// reply that follows a data transfer.
const QString ScriptedFtpServer::Greeting = QStringLiteral("<greeting>");
const QString ScriptedFtpServer::TransferEnd = QStringLiteral("<transfer-end>");

namespace {

// Threads look at the stop flag this often while they wait.
constexpr int PollSliceMs = 50;
// How long the server waits for the client to close the stranger's connection.
constexpr int StrangerWaitMs = 5000;
// How long DataConnection::Refuse lets pass between the 150 and the 425, so
// that the 425 comes on its own while the client waits.
constexpr int RefusePauseMs = 100;

using Action = ScriptedFtpServer::Action;

// One scripted step: an occurrence of 0 matches every arrival of the verb and n matches only the
// nth; the verb is held in upper case and the reply already has its line end.
struct Rule
{
    QString verb;
    int occurrence = 0;
    Action action = Action::Reply;
    QByteArray reply;
};

// The verbs the server answers, with the two steps that answer no command.
bool knownStep(const QString &verb)
{
    // Compared without regard to case, so script("user", ...) is accepted; addRule stores the verb
    // in upper case.
    static const QStringList verbs{ScriptedFtpServer::Greeting, ScriptedFtpServer::TransferEnd,
                                   QStringLiteral("HOST"), QStringLiteral("USER"), QStringLiteral("PASS"),
                                   QStringLiteral("FEAT"), QStringLiteral("TYPE"), QStringLiteral("SYST"),
                                   QStringLiteral("CWD"), QStringLiteral("PORT"), QStringLiteral("EPRT"),
                                   QStringLiteral("STOR"), QStringLiteral("QUIT")};
    return verbs.contains(verb, Qt::CaseInsensitive);
}

// What DataConnection::DropHalfway reads before it drops the control connection.
constexpr qint64 HalfwayBytes = 64 * 1024;

// The storage holds either an IPv4 or an IPv6 address; length tells bind and connect how much of
// it is used.
struct Address
{
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// Numeric text only: inet_pton tries dotted IPv4 first and then IPv6, with no name lookup, so
// "localhost" gives nullopt.
std::optional<Address> makeAddress(const QByteArray &host, quint16 port)
{
    Address address;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&address.storage);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address.storage);
    if (inet_pton(AF_INET, host.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        address.length = sizeof *v4;
        return address;
    }
    if (inet_pton(AF_INET6, host.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        address.length = sizeof *v6;
        return address;
    }
    return std::nullopt;
}

QByteArray withLineEnd(QByteArray reply)
{
    // A reply already ending in "\n", such as a multi-line one written out in full, is sent as
    // given; any other gets "\r\n", and an empty one becomes just "\r\n".
    if (!reply.endsWith('\n'))
        reply += "\r\n";
    return reply;
}

void sendBytes(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; send may write only part of the
        // bytes, so the loop resumes from sent.
        const ssize_t count = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        // An error other than EINTR, or a zero count, abandons the rest without telling the
        // caller.
        if (count <= 0)
            return;
        sent += count;
    }
}

// Resets the connection instead of closing it in order.
// Names and lines as the tests read them: UTF-8 where valid, else Latin-1.
QString decoded(const QByteArray &bytes)
{
    return QUtf8StringView(bytes).isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

void resetAndClose(int fd)
{
    // Linger on with a zero timeout makes close() send a reset instead of a normal close, so the
    // peer sees an error rather than the end of the data.
    const linger abortive{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(fd);
}

} // namespace

// Shared by the test's thread, the accept thread and every Session; all fields except the atomics
// are read and written under mutex.
struct ScriptedFtpServer::State
{
    mutable std::mutex mutex;
    QList<Rule> rules;
    QStringList missingDirs;
    bool utf8 = false;
    DataConnection dataConnection = DataConnection::Open;
    // A storeLimit of -1 keeps every byte, and a paceBytes of 0 puts no cap on each read.
    qint64 storeLimit = -1;
    qint64 paceBytes = 0;
    int pauseMs = 0;

    // Every control line received, in order, as raw bytes without its line end.
    QList<QByteArray> commands;
    QStringList storedNames;
    QHash<QString, QByteArray> files;
    // The full byte count of each stored file, including bytes beyond storeLimit that the file
    // itself does not keep.
    QHash<QString, qint64> sizes;
    QStringList abortedNames;
    // Atomic so that receivedBytes() and WhenReceived can poll it without taking the mutex.
    std::atomic<qint64> received{0};
    QHash<QString, int> verbCounts;
    // connections counts every accepted control connection; openConnections goes down again as
    // each Session ends.
    int connections = 0;
    int openConnections = 0;
    bool strangerRejected = false;

    std::atomic<bool> stopping{false};
    int listenFd = -1;
    QString address;
    quint16 port = 0;
    std::thread acceptThread;
    std::vector<std::thread> sessions;

    // Waits for `events` on `fd`; false when `timeoutMs` passed (negative:
    // no limit) or the server stops first.
    bool wait(int fd, short events, int timeoutMs) const
    {
        int waited = 0;
        while (!stopping) {
            pollfd entry{fd, events, 0};
            // Polls in slices of at most 50 ms so the stop flag is seen quickly; with a timeoutMs
            // of 120 the slices are 50, 50 and 20, and then wait returns false.
            const int slice = timeoutMs < 0 ? PollSliceMs : qMin(PollSliceMs, timeoutMs - waited);
            const int ready = ::poll(&entry, 1, slice);
            if (ready > 0)
                return true;
            // An interrupted poll counts as a full slice and is tried again.
            if (ready < 0 && errno != EINTR)
                return false;
            waited += slice;
            if (timeoutMs >= 0 && waited >= timeoutMs)
                return false;
        }
        return false;
    }

    // The script's step for this arrival of `verb`, if any; counts it.
    std::optional<Rule> step(const QString &verb)
    {
        const std::lock_guard lock(mutex);
        // The count lives in State, so occurrences are 1-based and counted across all connections;
        // a second connection's USER is the second USER.
        const int count = ++verbCounts[verb.toUpper()];
        // Searching from the newest rule lets a later script() call win; with rules (USER, 0) and
        // then (USER, 2), the second USER gets the second rule and every other USER the first.
        for (qsizetype i = rules.size() - 1; i >= 0; --i) {
            if (rules[i].verb == verb.toUpper() && (rules[i].occurrence == 0 || rules[i].occurrence == count))
                return rules[i];
        }
        return std::nullopt;
    }

    void addRule(const QString &verb, int occurrence, Action action, const QByteArray &reply)
    {
        const std::lock_guard lock(mutex);
        rules.append(Rule{verb.toUpper(), occurrence, action, withLineEnd(reply)});
    }

    void acceptLoop();
};

namespace {

// One control connection, served in a thread of its own.
class Session
{
public:
    Session(ScriptedFtpServer::State &state, int fd)
        : m_state(state)
        , m_fd(fd)
    {
    }
    ~Session()
    {
        ::close(m_fd);
        // The count goes down only once the socket is closed, so openConnectionCount() never
        // reports a connection that is still open as gone.
        const std::lock_guard lock(m_state.mutex);
        --m_state.openConnections;
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    void run()
    {
        // false from a step: the control connection is to be closed.
        if (!scripted(ScriptedFtpServer::Greeting, "220 Scripted FTP server ready.\r\n"))
            return;
        QByteArray line;
        while (readLine(line)) {
            {
                // Recorded before it is answered, so a command is logged even when its step drops
                // the connection.
                const std::lock_guard lock(m_state.mutex);
                m_state.commands.append(line);
            }
            // The verb runs up to the first blank and the argument is all that follows; "stor my
            // file.txt" gives STOR and "my file.txt".
            const qsizetype blank = line.indexOf(' ');
            const QString verb = QString::fromLatin1(blank < 0 ? line : line.left(blank)).toUpper();
            const QByteArray argument = blank < 0 ? QByteArray() : line.mid(blank + 1);
            if (!answer(verb, argument))
                return;
        }
    }

private:
    // Keeps partial reads in m_input and returns one line per call, without "\n" or a trailing
    // "\r"; a last line with no "\n" is never returned.
    bool readLine(QByteArray &line)
    {
        for (;;) {
            const qsizetype end = m_input.indexOf('\n');
            if (end >= 0) {
                line = m_input.left(end);
                m_input.remove(0, end + 1);
                if (line.endsWith('\r'))
                    line.chop(1);
                return true;
            }
            // The wait has no time limit, but it still gives up once the server is stopping.
            if (!m_state.wait(m_fd, POLLIN, -1))
                return false;
            char buffer[4096];
            const ssize_t count = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            m_input.append(buffer, count);
        }
    }

    // Runs the script's step for `verb` if it has one, else sends
    // `defaultReply` (unless it is empty). False: close the connection.
    bool scripted(const QString &verb, const QByteArray &defaultReply, bool *handled = nullptr)
    {
        const std::optional<Rule> rule = m_state.step(verb);
        if (handled)
            *handled = rule.has_value();
        if (!rule) {
            if (!defaultReply.isEmpty())
                sendBytes(m_fd, defaultReply);
            return true;
        }
        switch (rule->action) {
        case Action::Drop:
            // Drop closes the connection without sending anything; Stall sends nothing and keeps
            // reading commands.
            return false;
        case Action::Stall:
            return true;
        case Action::Reply:
            sendBytes(m_fd, rule->reply);
            return true;
        case Action::ReplyAndDrop:
            sendBytes(m_fd, rule->reply);
            return false;
        case Action::Drip:
            // Whatever the client does next (a command, closing) ends it.
            do {
                sendBytes(m_fd, rule->reply);
            } while (!m_state.wait(m_fd, POLLIN, ScriptedFtpServer::DripIntervalMs) && !m_state.stopping);
            return !m_state.stopping;
        }
        qFatal("ScriptedFtpServer: step %s has no action the server knows", qPrintable(rule->verb));
    }

    using DataConnection = ScriptedFtpServer::DataConnection;

    bool answer(const QString &verb, const QByteArray &argument)
    {
        bool handled = false;
        // An empty default reply sends nothing for an unscripted verb, so the built-in answers
        // below handle it.
        if (!scripted(verb, QByteArray(), &handled))
            return false;
        if (handled)
            return true;

        bool utf8;
        QStringList missingDirs;
        DataConnection mode;
        {
            // The settings are copied under the lock, so this answer uses one consistent snapshot
            // while the test may change them.
            const std::lock_guard lock(m_state.mutex);
            utf8 = m_state.utf8;
            missingDirs = m_state.missingDirs;
            mode = m_state.dataConnection;
        }
        if (verb == QLatin1String("HOST"))
            return reply("220 Host accepted.");
        if (verb == QLatin1String("USER"))
            return reply("331 Password required.");
        if (verb == QLatin1String("PASS"))
            return reply("230 Logged in.");
        if (verb == QLatin1String("FEAT"))
            return reply(utf8 ? "211-Features:\r\n SIZE\r\n UTF8\r\n211 End." : "211-Features:\r\n SIZE\r\n211 End.");
        if (verb == QLatin1String("TYPE"))
            return reply("200 Type set.");
        if (verb == QLatin1String("SYST"))
            return reply("215 UNIX Type: L8");
        if (verb == QLatin1String("CWD")) {
            // The decoded argument must match a name exactly, case included; the reply echoes the
            // raw bytes.
            if (missingDirs.contains(decoded(argument)))
                return reply("550 " + argument + ": No such file or directory.");
            return reply("250 Directory changed.");
        }
        if (verb == QLatin1String("PORT") || verb == QLatin1String("EPRT")) {
            // A new PORT or EPRT replaces the earlier address, and a bad one clears it, so the
            // next STOR gets a 425.
            m_dataAddress = verb == QLatin1String("PORT") ? parsePort(argument) : parseEprt(argument);
            return reply(m_dataAddress ? "200 Command okay." : "501 Bad address.");
        }
        if (verb == QLatin1String("QUIT")) {
            // The return value is false after the 221, so run() ends and the Session's destructor
            // closes the connection.
            reply("221 Goodbye.");
            return false;
        }
        if (verb == QLatin1String("STOR"))
            return store(decoded(argument), mode);
        // Any verb without a built-in answer, such as LIST, gets a 502.
        return reply("502 Command not implemented.");
    }

    // Always true, so answer() can end with return reply(...) and keep the connection.
    bool reply(const QByteArray &text)
    {
        sendBytes(m_fd, withLineEnd(text));
        return true;
    }

    bool store(const QString &name, DataConnection mode)
    {
        // Each address serves one STOR only, so every transfer needs its own PORT or EPRT.
        if (!m_dataAddress)
            return reply("425 Use PORT or EPRT first.");
        const Address address = *m_dataAddress;
        m_dataAddress.reset();
        // The 150 goes out before the data-connection mode is applied, whatever the mode.
        reply("150 Opening data connection.");

        switch (mode) {
        case DataConnection::NeverOpen:
            // Nothing more is sent, and no data connection is ever made.
            return true;
        case DataConnection::Refuse:
            std::this_thread::sleep_for(std::chrono::milliseconds(RefusePauseMs));
            return reply("425 Cannot open data connection.");
        case DataConnection::Drop: {
            // Connects and then resets at once, so the client sees its data connection fail before
            // the 426.
            const int fd = connectTo(address, nullptr);
            if (fd >= 0)
                resetAndClose(fd);
            return reply("426 Connection closed; transfer aborted.");
        }
        case DataConnection::Stall: {
            // Holds the data connection without reading until the client sends on the control
            // connection or closes it, or the server stops; no final reply follows.
            const int fd = connectTo(address, nullptr);
            m_state.wait(m_fd, POLLIN, -1);
            if (fd >= 0)
                ::close(fd);
            return true;
        }
        case DataConnection::StrangerFirst:
            // Once the stranger has come and gone, the transfer goes on as in Open.
            meetStranger(address);
            break;
        case DataConnection::DropHalfway: {
            // Reads the data in 64 KiB pieces; after HalfwayBytes it shuts the control connection
            // down in both directions but keeps draining data until the client closes. It returns
            // false so run() ends.
            const int fd = connectTo(address, nullptr);
            if (fd < 0)
                return false;
            qint64 received = 0;
            bool dropped = false;
            receiveUntilClosed(fd, 1 << 16, [&](const char *, qint64 count) {
                received += count;
                if (!dropped && received >= HalfwayBytes) {
                    ::shutdown(m_fd, SHUT_RDWR);
                    dropped = true;
                }
            });
            ::close(fd);
            return false;
        }
        case DataConnection::Open:
            break;
        }

        // Active mode: the server opens a new connection to the data port the client named.
        const int fd = connectTo(address, nullptr);
        if (fd < 0)
            return reply("425 Cannot open data connection.");
        const bool whole = receiveFile(fd, name);
        ::close(fd);
        // The TransferEnd step lets the test replace the 226 or 426 chosen here.
        return scripted(ScriptedFtpServer::TransferEnd,
                        whole ? "226 Transfer complete.\r\n" : "426 Connection closed; transfer aborted.\r\n");
    }

    void meetStranger(const Address &address)
    {
        const std::optional<Address> strangerHome = makeAddress("127.0.0.2", 0);
        const int fd = connectTo(address, &*strangerHome);
        if (fd < 0)
            return;
        sendBytes(fd, "I am not the server.\r\n");
        bool rejected = false;
        // Counted as rejected only when the client closes (0) or resets (below 0) within five
        // seconds; data from the client or silence is not.
        if (m_state.wait(fd, POLLIN, StrangerWaitMs)) {
            char buffer[256];
            rejected = ::recv(fd, buffer, sizeof buffer, 0) <= 0;
        }
        ::close(fd);
        const std::lock_guard lock(m_state.mutex);
        // Only the latest stranger's outcome is kept.
        m_state.strangerRejected = rejected;
    }

    // Stores what comes until the client closes the connection; false, and
    // nothing stored, when the client resets it instead.
    bool receiveFile(int fd, const QString &name)
    {
        qint64 limit;
        {
            const std::lock_guard lock(m_state.mutex);
            limit = m_state.storeLimit;
        }
        QByteArray data;
        qint64 size = 0;
        const bool whole = receiveUntilClosed(fd, 1 << 18, [&](const char *bytes, qint64 count) {
            // Keeps bytes only up to the limit: with a limit of 100, a size of 80 and a count of
            // 50, keep is 20, and once size reaches 100 it is 0; size still counts every byte.
            const qint64 keep = limit < 0 ? count : qBound(qint64(0), limit - size, count);
            data.append(bytes, keep);
            size += count;
        });
        const std::lock_guard lock(m_state.mutex);
        // A reset transfer records only the name, never the file or its size.
        if (!whole) {
            m_state.abortedNames.append(name);
            return false;
        }
        m_state.storedNames.append(name);
        m_state.files.insert(name, data);
        m_state.sizes.insert(name, size);
        return true;
    }

    // Reads a data connection until the client closes it (or the server
    // stops), at the pace set, handing each piece to `onData(bytes, count)`.
    // False when the connection ended with an error (a reset) instead.
    template <typename OnData>
    bool receiveUntilClosed(int fd, std::size_t bufferSize, OnData onData)
    {
        std::vector<char> buffer(bufferSize);
        for (;;) {
            qint64 paceBytes;
            int pauseMs;
            {
                const std::lock_guard lock(m_state.mutex);
                // The pace is read again before each read, so setDataPace takes effect in the
                // middle of a transfer.
                paceBytes = m_state.paceBytes;
                pauseMs = m_state.pauseMs;
            }
            if (pauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            // A stop is reported as a whole transfer.
            if (!m_state.wait(fd, POLLIN, -1))
                return true;
            // With a paceBytes of 1000, each read takes at most 1000 bytes, one read per pause.
            const std::size_t size = paceBytes > 0 ? qMin(buffer.size(), std::size_t(paceBytes)) : buffer.size();
            const ssize_t count = ::recv(fd, buffer.data(), size, 0);
            if (count < 0 && errno == EINTR)
                continue;
            // A count of 0 is an orderly close and gives true; an error such as a reset gives
            // false.
            if (count <= 0)
                return count == 0;
            m_state.received += count;
            onData(buffer.data(), qint64(count));
        }
    }

    // A blocking connection to the client's data port, from `from` when given.
    static int connectTo(const Address &address, const Address *from)
    {
        // The socket's family follows the target address; SOCK_CLOEXEC keeps it out of processes
        // the test starts.
        const int fd = ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        // The bind happens only when from is given, and a failed bind or connect closes the socket
        // and gives -1.
        if ((from && ::bind(fd, reinterpret_cast<const sockaddr *>(&from->storage), from->length) != 0)
            || ::connect(fd, reinterpret_cast<const sockaddr *>(&address.storage), address.length) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    static std::optional<Address> parsePort(const QByteArray &argument)
    {
        const QList<QByteArray> parts = argument.split(',');
        if (parts.size() != 6)
            return std::nullopt;
        int numbers[6];
        for (int i = 0; i < 6; ++i) {
            bool ok = false;
            numbers[i] = parts[i].trimmed().toInt(&ok);
            if (!ok || numbers[i] < 0 || numbers[i] > 255)
                return std::nullopt;
        }
        const QByteArray host = QByteArray::number(numbers[0]) + '.' + QByteArray::number(numbers[1]) + '.'
            + QByteArray::number(numbers[2]) + '.' + QByteArray::number(numbers[3]);
        return makeAddress(host, quint16(numbers[4] * 256 + numbers[5]));
    }

    static std::optional<Address> parseEprt(const QByteArray &argument)
    {
        if (argument.isEmpty())
            return std::nullopt;
        const QList<QByteArray> parts = argument.split(argument[0]);
        // The protocol field must be 1 or 2; the family used comes from the address text itself.
        if (parts.size() != 5 || (parts[1] != "1" && parts[1] != "2"))
            return std::nullopt;
        bool ok = false;
        const uint port = parts[3].toUInt(&ok);
        if (!ok || port > 65535)
            return std::nullopt;
        return makeAddress(parts[2], quint16(port));
    }

    ScriptedFtpServer::State &m_state;
    int m_fd;
    QByteArray m_input;
    // Set by PORT or EPRT and used up by the next STOR.
    std::optional<Address> m_dataAddress;
};

} // namespace

void ScriptedFtpServer::State::acceptLoop()
{
    while (wait(listenFd, POLLIN, -1)) {
        // A failed accept is skipped, and the loop waits again.
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // The counters go up and the thread is stored under the lock; each Session lives on its
        // thread's stack for the whole connection.
        const std::lock_guard lock(mutex);
        ++connections;
        ++openConnections;
        sessions.emplace_back([this, fd] { Session(*this, fd).run(); });
    }
}

ScriptedFtpServer::ScriptedFtpServer(const QString &address)
    : m_state(std::make_shared<State>())
{
    m_state->address = address;
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    const std::optional<Address> local = makeAddress(address.toLatin1(), 0);
    if (!local)
        qFatal("ScriptedFtpServer: %s is no numeric address", qPrintable(address));
    const int fd = ::socket(local->storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&local->storage), local->length) != 0
        || ::listen(fd, 16) != 0)
        qFatal("ScriptedFtpServer: cannot listen on %s: %s", qPrintable(address), strerror(errno));
    Address bound;
    bound.length = sizeof bound.storage;
    getsockname(fd, reinterpret_cast<sockaddr *>(&bound.storage), &bound.length);
    m_state->port = ntohs(bound.storage.ss_family == AF_INET
                              ? reinterpret_cast<const sockaddr_in &>(bound.storage).sin_port
                              : reinterpret_cast<const sockaddr_in6 &>(bound.storage).sin6_port);
    m_state->listenFd = fd;
    // The thread gets a raw pointer, which stays valid because the destructor joins the thread
    // before m_state goes away.
    m_state->acceptThread = std::thread([state = m_state.get()] { state->acceptLoop(); });
}

ScriptedFtpServer::~ScriptedFtpServer()
{
    // The flag stops every wait within one poll slice. The accept thread is joined first so no
    // session is added while the list is walked, and the listening socket is closed last.
    m_state->stopping = true;
    m_state->acceptThread.join();
    for (std::thread &session : m_state->sessions)
        session.join();
    ::close(m_state->listenFd);
}

QString ScriptedFtpServer::address() const
{
    return m_state->address;
}

quint16 ScriptedFtpServer::port() const
{
    return m_state->port;
}

// Returns the port a server listened on just before its destructor closed it, so nothing of this
// server answers there.
quint16 ScriptedFtpServer::closedPort()
{
    const ScriptedFtpServer gone;
    return gone.port();
}

void ScriptedFtpServer::script(const QString &verb, Action action, const QByteArray &bytes, int occurrence)
{
    if (!knownStep(verb))
        qFatal("ScriptedFtpServer: no step \"%s\" to script", qPrintable(verb));
    // Only the sending actions may carry bytes; Stall and Drop must come with none, and any other
    // action value ends the test.
    const bool sends = action == Action::Reply || action == Action::ReplyAndDrop || action == Action::Drip;
    if (!sends && action != Action::Stall && action != Action::Drop)
        qFatal("ScriptedFtpServer: unknown action %d for step %s", int(action), qPrintable(verb));
    if (!sends && !bytes.isEmpty())
        qFatal("ScriptedFtpServer: step %s would not send the bytes given", qPrintable(verb));
    m_state->addRule(verb, occurrence, action, bytes);
}

void ScriptedFtpServer::setMissingDirs(const QStringList &names)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->missingDirs = names;
}

void ScriptedFtpServer::setUtf8(bool announced)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->utf8 = announced;
}

void ScriptedFtpServer::setDataConnection(DataConnection behaviour)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->dataConnection = behaviour;
}

void ScriptedFtpServer::setStoreLimit(qint64 bytes)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->storeLimit = bytes;
}

void ScriptedFtpServer::setDataPace(qint64 bytes, int pauseMs)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->paceBytes = bytes;
    m_state->pauseMs = pauseMs;
}

QStringList ScriptedFtpServer::commands() const
{
    QStringList result;
    for (const QByteArray &line : rawCommands())
        result.append(decoded(line));
    return result;
}

QList<QByteArray> ScriptedFtpServer::rawCommands() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->commands;
}

QStringList ScriptedFtpServer::storedFileNames() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->storedNames;
}

QByteArray ScriptedFtpServer::storedFile(const QString &name) const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->files.value(name);
}

qint64 ScriptedFtpServer::storedSize(const QString &name) const
{
    const std::lock_guard lock(m_state->mutex);
    // -1 for a name that was never stored.
    return m_state->sizes.value(name, -1);
}

qint64 ScriptedFtpServer::receivedBytes() const
{
    // Read from the atomic without the mutex.
    return m_state->received;
}

QStringList ScriptedFtpServer::abortedFileNames() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->abortedNames;
}

int ScriptedFtpServer::connectionCount() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->connections;
}

int ScriptedFtpServer::openConnectionCount() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->openConnections;
}

bool ScriptedFtpServer::strangerWasRejected() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->strangerRejected;
}

WhenReceived::WhenReceived(const ScriptedFtpServer &server, qint64 bytes, std::function<void()> action)
    : m_thread([&server, bytes, action = std::move(action)] {
        const QDeadlineTimer giveUp(30000);
        // Checks every 5 ms, and after 30 seconds runs the action anyway.
        while (server.receivedBytes() < bytes && !giveUp.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        action();
    })
{
}

WhenReceived::~WhenReceived()
{
    // Blocks until the action has run, which may take up to the 30-second limit.
    m_thread.join();
}
