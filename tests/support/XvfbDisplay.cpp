#include "tests/support/XvfbDisplay.h"

#include "tests/support/HelperProcess.h"

#include <QDeadlineTimer>

namespace {

const int StartTimeoutMs = 15000;

} // namespace

XvfbDisplay::XvfbDisplay(int width, int height)
{
    // A test that crashes must not leave the server running.
    endWithTest(m_process);
    // Nobody reads the server's chatter; a pipe would fill and stall it.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    // With -displayfd the server takes the first free display number and
    // writes it to that descriptor once it accepts clients.
    m_process.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("%1x%2x24").arg(width).arg(height), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp"), QStringLiteral("-br")});
    if (!m_process.waitForStarted(StartTimeoutMs)) {
        m_error = QStringLiteral("cannot start Xvfb (is xvfb installed?): ") + m_process.errorString();
        return;
    }
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            m_error = QStringLiteral("Xvfb did not say its display number");
            return;
        }
    }
    bool ok = false;
    const int number = m_process.readLine().trimmed().toInt(&ok);
    if (ok)
        m_name = QStringLiteral(":%1").arg(number);
    else
        m_error = QStringLiteral("Xvfb wrote no display number");
}

XvfbDisplay::~XvfbDisplay()
{
    stopProcess(m_process);
}

bool XvfbDisplay::isRunning() const
{
    return !m_name.isEmpty() && m_process.state() == QProcess::Running;
}

QString XvfbDisplay::errorString() const
{
    return m_error;
}
