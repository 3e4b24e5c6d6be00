#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>

#include <mutex>
#include <vector>

// The ports that data listeners try, in turn. The ports form sets; the
// listeners go round one set, port after port, and move on to the next set
// only when no port of theirs was free through a whole round.
//
// Why not let the system pick (bind to port 0): every finished data
// connection leaves its port held for a minute by a TIME_WAIT entry, and the
// system's pick searches the local port range past every port so held. With
// many thousands of entries each search took milliseconds, about 28,000 files
// a minute filled the range, and a server on the same machine that picks its
// own ports the same way slowed down as well. Round a set instead, a port
// that this process handed out lately is taken again while only its TIME_WAIT
// entry holds it (TcpSocket::listenOn), so the entries stay on the ports of
// one set, however many files go out, and each set leaves most of the range
// to others.
class ListenPortCycle
{
public:
    // How long a port handed out counts as lately handed out: the time a
    // TIME_WAIT entry lasts at the least.
    static constexpr int LatelySeconds = 60;
    // Sets made of the local port range, per parity (shared()).
    static constexpr int SetsPerParity = 4;

    // One port to try.
    struct Candidate
    {
        quint16 port = 0;
        // Handed out by this cycle (take()) less than LatelySeconds ago.
        bool takenLately = false;
        qsizetype index = -1;
    };

    // The sets `sets` (none empty), in this order, from the set `firstSet`
    // and its port at `start`.
    explicit ListenPortCycle(const QList<QList<quint16>> &sets, qsizetype firstSet = 0, qsizetype start = 0);

    // The cycle that the process's listeners share, made of the system's
    // local port range (net.ipv4.ip_local_port_range) less its reserved ports
    // (net.ipv4.ip_local_reserved_ports) by setsOfRange(), from a random set
    // of the first parity and a random port in it. Null when the range cannot
    // be read: then the system picks each port.
    static ListenPortCycle *shared();

    // The ports of the range "low high" as the system states it, less those
    // of `reserved` ("8080,9000-9010"; what cannot be read there is ignored),
    // in 2 x `setsPerParity` sets: first those of the parity other than
    // low's, then the others; within a parity, every setsPerParity-th port
    // makes one set, so that each set spreads over the whole range. The
    // system's own pick for a bind starts with the same parity and leaves the
    // other to outgoing connections, which skip the ports that a bind holds.
    // No empty sets; none at all when `range` is not a valid range.
    static QList<QList<quint16>> setsOfRange(const QByteArray &range, const QByteArray &reserved,
                                             int setsPerParity = SetsPerParity);

    // All ports of all sets.
    qsizetype size() const { return m_ports.size(); }

    // The next port to try: the next of the current set, or the first of the
    // next set once as many ports as the current set holds have been tried
    // since one was last taken. Safe from any thread.
    Candidate next();
    // Notes that `candidate` has just been handed out to a listener.
    void take(const Candidate &candidate);

private:
    qint32 secondsNow() const;

    QList<quint16> m_ports;
    // Where each set begins in m_ports, and m_ports.size() at the end.
    QList<qsizetype> m_setStarts;
    QElapsedTimer m_clock;
    std::mutex m_mutex;
    qsizetype m_set = 0;
    qsizetype m_next = 0;
    qsizetype m_missesInARow = 0;
    // For each port of m_ports: 1 + the second of m_clock when it was last
    // handed out, 0 when never.
    std::vector<qint32> m_takenAt;
};
