/*
 * Starts the Python FTP server script as a child process that serves one temporary folder and logs
 * the commands it receives into a file in a second one. The constructor learns the port from the
 * first line the script prints on standard output. Any failure on the way leaves a message in
 * m_error and m_port at 0, which isRunning() then reports. The destructor stops the process before
 * the temporary folders are removed.
 */
#include "tests/support/PyFtpServer.h"

#include "tests/support/HelperProcess.h"
#include "tests/support/TestPaths.h"

#include <QDeadlineTimer>
#include <QFile>

namespace {

// Debian's own interpreter, which sees Debian's python3-pyftpdlib whatever
// other python3 comes first on PATH.
const char Interpreter[] = "/usr/bin/python3";
const int StartTimeoutMs = 15000;

} // namespace

PyFtpServer::PyFtpServer(const QString &user, const QString &password)
    : m_user(user)
    , m_password(password)
{
    if (!m_root.isValid() || !m_work.isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder");
        return;
    }
    if (sourceDir().isEmpty()) {
        m_error = QStringLiteral("TOLVANE_SOURCE_DIR is not set (ctest sets it)");
        return;
    }
    const QString script = sourceDir() + QStringLiteral("/tests/support/ftpserver.py");
    // The script's standard error goes straight to the test's own, while standard output stays
    // readable here for the port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes must not leave the server running (and holding
    // the output that CTest waits for).
    endWithTest(m_process);
    m_process.start(QString::fromLatin1(Interpreter),
                    {script, QStringLiteral("--root"), rootPath(), QStringLiteral("--user"), user,
                     QStringLiteral("--password"), password, QStringLiteral("--log"), m_work.filePath("commands.log")});
    if (!m_process.waitForStarted(StartTimeoutMs)) {
        m_error = QStringLiteral("cannot start %1 %2: %3").arg(QString::fromLatin1(Interpreter), script, m_process.errorString());
        return;
    }
    // One deadline covers the whole wait for the port line, so several partial reads cannot
    // stretch it past fifteen seconds.
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            m_error = QStringLiteral("the FTP server did not say its port (is python3-pyftpdlib installed?)");
            return;
        }
    }
    const QByteArray line = m_process.readLine().trimmed();
    // Only "PORT <number>" sets the port; any other first line, or a number toUInt cannot parse,
    // leaves m_port at 0 and so sets the error below.
    if (line.startsWith("PORT "))
        m_port = quint16(line.mid(5).toUInt());
    if (m_port == 0)
        m_error = QStringLiteral("unexpected first line from the FTP server: ") + QString::fromUtf8(line);
}

PyFtpServer::~PyFtpServer()
{
    stopProcess(m_process);
}

bool PyFtpServer::isRunning() const
{
    // The port shows that startup finished, and the state catches a server that exited after that.
    return m_port != 0 && m_process.state() == QProcess::Running;
}

QString PyFtpServer::errorString() const
{
    return m_error;
}

QString PyFtpServer::rootPath() const
{
    return m_root.path();
}

QStringList PyFtpServer::commands() const
{
    QFile log(m_work.filePath(QStringLiteral("commands.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    // A log ending in a newline would otherwise give an empty last entry.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
