#pragma once

#include <QDeadlineTimer>
#include <QtGlobal>

#include <climits>

// Time-outs as the socket calls take them: milliseconds, a negative time-out
// waiting without limit. A wait made of several steps keeps one deadline,
// so the steps together never take longer than the time-out.

// The moment `timeoutMs` from now; never, for a negative time-out.
inline QDeadlineTimer deadlineIn(int timeoutMs)
{
    return timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
}

// The milliseconds left until `deadline`: 0 once it has passed, -1 when it
// never comes.
inline int remainingMs(const QDeadlineTimer &deadline)
{
    return deadline.isForever() ? -1 : int(qMin<qint64>(deadline.remainingTime(), INT_MAX));
}
