/*
 * Splits the system's local port range into sets and hands out listener ports round one set at a
 * time. setsOfRange builds the sets from the two /proc texts. The constructor flattens them into
 * m_ports, with m_setStarts marking where each set begins. next() walks the current set under
 * m_mutex and moves on to the next set after a whole round with no take(). take() records when a
 * port was handed out and resets that count, so a caller calls next() for each attempt and take()
 * only for the port it bound.
 */
#include "platform/ftp/ListenPortCycle.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>

namespace {

// A file of /proc/sys, or an empty text when it cannot be read.
QByteArray readSetting(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A port number in `text`, or -1.
int portNumber(const QByteArray &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : -1;
}

} // namespace

ListenPortCycle::ListenPortCycle(const QList<QList<quint16>> &sets, qsizetype firstSet, qsizetype start)
{
    for (const QList<quint16> &set : sets) {
        if (set.isEmpty())
            continue;
        // Each non-empty set adds its start, and the closing entry below adds the end, so set k
        // spans m_setStarts[k] up to m_setStarts[k + 1]; sets {5,7} and {9} give m_ports 5,7,9 and
        // m_setStarts 0,2,3.
        m_setStarts.append(m_ports.size());
        m_ports.append(set);
    }
    m_setStarts.append(m_ports.size());
    m_takenAt.assign(size_t(m_ports.size()), 0);
    if (!m_ports.isEmpty()) {
        // The last set's index is m_setStarts.size() - 2 because of the closing entry; with 2 sets
        // the size is 3, so firstSet is bounded to 0..1.
        m_set = qBound<qsizetype>(0, firstSet, m_setStarts.size() - 2);
        const qsizetype setSize = m_setStarts[m_set + 1] - m_setStarts[m_set];
        m_next = m_setStarts[m_set] + qBound<qsizetype>(0, start, setSize - 1);
    }
    m_clock.start();
}

ListenPortCycle *ListenPortCycle::shared()
{
    static const std::unique_ptr<ListenPortCycle> cycle = []() -> std::unique_ptr<ListenPortCycle> {
        const QList<QList<quint16>> sets = setsOfRange(readSetting("/proc/sys/net/ipv4/ip_local_port_range"),
                                                       readSetting("/proc/sys/net/ipv4/ip_local_reserved_ports"));
        if (sets.isEmpty())
            return nullptr;
        // Processes that run at the same time most likely begin apart.
        qsizetype setsOfFirstParity = 1;
        // setsOfRange lists every set of one parity before the other, so this counts the leading
        // sets of the first parity; with the range 32768 60999 the odd sets come first and the
        // count stops at 4, where the first even set begins.
        while (setsOfFirstParity < sets.size() && sets[setsOfFirstParity][0] % 2 == sets[0][0] % 2)
            ++setsOfFirstParity;
        QRandomGenerator *random = QRandomGenerator::global();
        const qsizetype set = qsizetype(random->bounded(quint32(setsOfFirstParity)));
        const qsizetype start = qsizetype(random->bounded(quint32(sets[set].size())));
        return std::make_unique<ListenPortCycle>(sets, set, start);
    }();
    return cycle.get();
}

QList<QList<quint16>> ListenPortCycle::setsOfRange(const QByteArray &range, const QByteArray &reserved,
                                                   int setsPerParity)
{
    // The /proc file separates the bounds with a tab and ends in a newline; simplified() turns
    // that into "low high".
    const QList<QByteArray> bounds = range.simplified().split(' ');
    if (bounds.size() != 2 || setsPerParity < 1)
        return {};
    const int low = portNumber(bounds[0]);
    const int high = portNumber(bounds[1]);
    if (low < 0 || high < low)
        return {};

    // Indexed by port number up to high; reserved ports above high are cut off below, and those
    // under low are marked but never read.
    std::vector<bool> isReserved(size_t(high) + 1, false);
    for (const QByteArray &item : reserved.trimmed().split(',')) {
        const qsizetype dash = item.indexOf('-');
        const int first = portNumber(dash < 0 ? item : item.left(dash));
        const int last = dash < 0 ? first : portNumber(item.mid(dash + 1));
        if (first < 0 || last < first)
            continue;
        for (int port = first; port <= std::min(last, high); ++port)
            isReserved[size_t(port)] = true;
    }

    QList<QList<quint16>> sets;
    for (const int firstOfParity : {low + 1, low}) {
        QList<QList<quint16>> ofParity(setsPerParity);
        qsizetype count = 0;
        for (int port = firstOfParity; port <= high; port += 2) {
            if (!isReserved[size_t(port)])
                ofParity[count++ % setsPerParity].append(quint16(port));
        }
        for (const QList<quint16> &set : ofParity) {
            if (!set.isEmpty())
                sets.append(set);
        }
    }
    return sets;
}

ListenPortCycle::Candidate ListenPortCycle::next()
{
    const std::lock_guard lock(m_mutex);
    Candidate candidate;
    if (m_ports.isEmpty())
        return candidate;
    qsizetype setStart = m_setStarts[m_set];
    qsizetype setEnd = m_setStarts[m_set + 1];
    // m_missesInARow counts next() calls since the last take(); reaching the set's size means
    // every port of the set was tried without one being taken.
    if (m_missesInARow >= setEnd - setStart) {
        // A whole round without a free port: others hold this set.
        m_set = (m_set + 1) % (m_setStarts.size() - 1);
        setStart = m_setStarts[m_set];
        setEnd = m_setStarts[m_set + 1];
        m_next = setStart;
        m_missesInARow = 0;
    }
    candidate.index = m_next;
    candidate.port = m_ports[m_next];
    const qint32 takenAt = m_takenAt[size_t(m_next)];
    // Whole seconds on both sides: a difference below LatelySeconds means
    // less than LatelySeconds in fact.
    candidate.takenLately = takenAt != 0 && secondsNow() - (takenAt - 1) < LatelySeconds;
    // Wraps to the set's first port after its last, never leaving the set.
    m_next = m_next + 1 < setEnd ? m_next + 1 : setStart;
    ++m_missesInARow;
    return candidate;
}

void ListenPortCycle::take(const Candidate &candidate)
{
    const std::lock_guard lock(m_mutex);
    // Rejects the default index -1 that next() returns when there are no ports.
    if (candidate.index < 0 || candidate.index >= m_ports.size())
        return;
    // Stores the second plus 1 so that 0 keeps meaning never, even for a take in the clock's first
    // second.
    m_takenAt[size_t(candidate.index)] = secondsNow() + 1;
    m_missesInARow = 0;
}

qint32 ListenPortCycle::secondsNow() const
{
    return qint32(m_clock.elapsed() / 1000);
}
