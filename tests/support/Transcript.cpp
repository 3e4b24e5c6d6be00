/*
 * Builds the FTP command lists that tests expect a server to receive, and masks the system-picked
 * port in recorded PORT and EPRT commands so that transcripts from different runs compare equal.
 */
#include "tests/support/Transcript.h"

#include <QRegularExpression>

QStringList loginTranscript(const QString &host, const QString &user, const QString &passCommand)
{
    return {"HOST " + host, "USER " + user, passCommand, "FEAT", "TYPE I", "SYST", "TYPE I"};
}

const QString LoopbackPortMasked = QStringLiteral("PORT 127,0,0,1,p1,p2");

QStringList uploadTranscript(const QString &name)
{
    return {LoopbackPortMasked, "STOR " + name};
}

QStringList withDataPortMasked(QStringList commands)
{
    // Only a whole line matches. "PORT 127,0,0,1,40,12" keeps its four address numbers and ends in
    // ",p1,p2", and EPRT is rewritten only for family 2.
    static const QRegularExpression port(QStringLiteral("^(PORT \\d+,\\d+,\\d+,\\d+),\\d+,\\d+$"));
    static const QRegularExpression eprt(QStringLiteral("^(EPRT \\|2\\|[^|]+)\\|\\d+\\|$"));
    for (QString &command : commands) {
        command.replace(port, QStringLiteral("\\1,p1,p2"));
        command.replace(eprt, QStringLiteral("\\1|port|"));
    }
    return commands;
}
