/*
 * Ties each helper process to the test that starts it and stops a running one with SIGTERM, then
 * with a kill if it has not ended within five seconds.
 */
#include "tests/support/HelperProcess.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

namespace {

const int StopTimeoutMs = 5000;

} // namespace

void endWithTest(QProcess &process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(StopTimeoutMs)) {
        process.kill();
        process.waitForFinished(StopTimeoutMs);
    }
}
