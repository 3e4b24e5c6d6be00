#include "platform/ftp/IdFTP.h"

#include "platform/ftp/Deadline.h"
#include "platform/ftp/FtpCommands.h"
#include "platform/ftp/FtpControl.h"
#include "platform/ftp/FtpErrors.h"
#include "platform/ftp/FtpMessages.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void expectReply(const FtpReply &reply, std::initializer_list<int> accepted)
{
    for (const int code : accepted) {
        if (reply.code == code)
            return;
    }
    throw EFtpReplyError(reply.code, reply.text());
}

bool listsUtf8(const FtpReply &reply)
{
    for (const QString &line : reply.lines) {
        const QString feature = line.trimmed().section(QLatin1Char(' '), 0, 0);
        if (feature.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A local file open for reading, closed when it goes. A regular file's size
// and times are kept as they were at the open, to tell whether it changed
// while it was read.
class LocalFile
{
public:
    explicit LocalFile(const QString &path)
    {
        // O_NONBLOCK keeps the open of a FIFO without a writer from hanging;
        // it is taken off again for the reading.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (m_fd < 0)
            throw EFOpenError(path, errno);
        const bool examined = ::fstat(m_fd, &m_opened) == 0;
        if (examined && S_ISDIR(m_opened.st_mode)) {
            ::close(m_fd);
            throw EFOpenError(path, EISDIR);
        }
        m_regular = examined && S_ISREG(m_opened.st_mode);
        // A regular file's reads never wait, whatever the flag says.
        if (!m_regular)
            ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    }
    ~LocalFile() { ::close(m_fd); }
    LocalFile(const LocalFile &) = delete;
    LocalFile &operator=(const LocalFile &) = delete;

    int descriptor() const { return m_fd; }

    // How many bytes make the whole file: a regular file's size at the open;
    // -1 for anything else (a FIFO), which is read to its end.
    qint64 length() const { return m_regular ? qint64(m_opened.st_size) : -1; }

    // False when the regular file's size, modification time or change time
    // differ from those at the open, as far as the file system's clock tells:
    // someone wrote to it, cut it or replaced its content. Always true for
    // anything else.
    bool unchangedSinceOpen() const
    {
        if (!m_regular)
            return true;
        struct stat now{};
        return ::fstat(m_fd, &now) == 0 && now.st_size == m_opened.st_size
            && sameTime(now.st_mtim, m_opened.st_mtim) && sameTime(now.st_ctim, m_opened.st_ctim);
    }

private:
    int m_fd = -1;
    struct stat m_opened{};
    bool m_regular = false;
};

} // namespace

TIdFTP::TIdFTP(QObject *owner)
    : QObject(owner)
    , m_control(std::make_unique<FtpControl>())
{
}

TIdFTP::~TIdFTP() = default;

bool TIdFTP::Connected() const
{
    return m_control->isOpen();
}

void TIdFTP::Connect()
{
    FtpControl &control = *m_control;
    if (control.isOpen())
        throw EFtpError(FtpMessages::AlreadyConnected);
    if (Host.isEmpty() || Port == 0)
        throw EFtpError(QString());
    // These go out before the server can announce UTF-8.
    const QByteArray host = encodeCommandText(FtpMessages::HostName, Host, false);
    const QByteArray user = encodeCommandText(FtpMessages::UserName, Username, false);
    const QByteArray password = encodeCommandText(FtpMessages::Password, Password, false);

    control.open(Host, Port, ReadTimeoutMs);
    bool greeted = false;
    try {
        // However many 1xx replies come first, the greeting is not waited
        // for past the read time-out.
        const QDeadlineTimer greetingBy = deadlineIn(ReadTimeoutMs);
        FtpReply reply = control.readReply(greetingBy);
        while (reply.isPositivePreliminary())
            reply = control.readReply(greetingBy);
        expectReply(reply, {220});
        greeted = true;

        control.command("HOST " + host, ReadTimeoutMs);
        reply = control.command("USER " + user, ReadTimeoutMs);
        if (reply.code == 331)
            expectReply(control.command("PASS " + password, ReadTimeoutMs), {230});
        else
            expectReply(reply, {230, 232});

        reply = control.command(QByteArrayLiteral("FEAT"), ReadTimeoutMs);
        control.setUtf8(reply.code == 211 && listsUtf8(reply));
        // Binary: files go out byte for byte, and a server that honours an
        // ASCII type would rewrite their line ends.
        expectReply(control.command(QByteArrayLiteral("TYPE I"), ReadTimeoutMs), {200});
        control.command(QByteArrayLiteral("SYST"), ReadTimeoutMs);
        expectReply(control.command(QByteArrayLiteral("TYPE I"), ReadTimeoutMs), {200});
    } catch (...) {
        if (greeted && control.isOpen()) {
            try {
                control.quit();
            } catch (...) {
                // The failure being reported is the one that matters.
            }
        }
        control.close();
        throw;
    }
}

void TIdFTP::ChangeDir(const QString &dirName)
{
    FtpControl &control = *m_control;
    if (!control.isOpen())
        throw EFtpError(FtpMessages::NotConnected);
    const QByteArray command = "CWD " + encodeCommandText(FtpMessages::FolderName, dirName, control.utf8());
    try {
        expectReply(control.command(command, ReadTimeoutMs), {200, 250, 257});
    } catch (const EFtpReadTimeout &) {
        // A late reply would be taken for the answer to the next command.
        control.close();
        throw;
    }
}

void TIdFTP::Put(const QString &sourceFile, const QString &destFile, bool append, qint64 startPos)
{
    FtpControl &control = *m_control;
    if (!control.isOpen())
        throw EFtpError(FtpMessages::NotConnected);
    if (append || startPos >= 0)
        throw EFtpError(FtpMessages::AppendNotSupported);
    const QByteArray store = "STOR " + encodeCommandText(FtpMessages::FileName, destFile, control.utf8());
    const LocalFile file(sourceFile);

    try {
        TcpSocket listener = TcpSocket::listenOn(control.localAddress().withPort(0));
        const SocketAddress announced = listener.localAddress();
        const QByteArray portCommand = dataPortCommand(announced.family(), announced.host(), announced.port());
        if (portCommand.isEmpty())
            throw EFtpSocketError::fromErrno(EAFNOSUPPORT);
        expectReply(control.command(portCommand, ReadTimeoutMs), {200});
        expectReply(control.command(store, ReadTimeoutMs), {125, 150});

        TcpSocket data = control.acceptData(listener, AcceptTimeoutMs, ReadTimeoutMs);
        listener.close();
        const qint64 sent = data.sendFile(file.descriptor(), ReadTimeoutMs, file.length());
        // A regular file is read up to its size at the open, and the bytes
        // are that version of it only if all of them came and the file was
        // neither cut nor written meanwhile. If not, the data connection is
        // reset, so the server does not take what it got for the whole file.
        if ((file.length() >= 0 && sent != file.length()) || !file.unchangedSinceOpen()) {
            data.abort();
            control.skipFinalReply(ReadTimeoutMs);
            throw EFileChanged(sourceFile);
        }
        data.close();
        expectReply(control.readReply(ReadTimeoutMs), {226, 225, 250});
    } catch (const EFtpReadTimeout &) {
        control.close();
        throw;
    }
}

void TIdFTP::Disconnect()
{
    FtpControl &control = *m_control;
    if (!control.isOpen())
        return;
    try {
        control.quit();
    } catch (...) {
        control.close();
        throw;
    }
    control.close();
}
