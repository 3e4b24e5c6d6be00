#include "platform/ftp/FtpReply.h"

namespace {

QString withoutLineEnd(QString line)
{
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

// The code a line begins with, or 0 when it does not begin with one.
int leadingCode(const QString &line)
{
    if (line.size() < 3)
        return 0;
    for (int i = 0; i < 3; ++i) {
        if (line[i] < QLatin1Char('0') || line[i] > QLatin1Char('9'))
            return 0;
    }
    const int code = line.left(3).toInt();
    return code >= 100 && code <= 599 ? code : 0;
}

// What follows the code: ' ' (or the end of the line) closes, '-' continues.
QChar separatorAfterCode(const QString &line)
{
    return line.size() > 3 ? line[3] : QLatin1Char(' ');
}

} // namespace

FtpReply parseFtpReply(const QStringList &lines)
{
    FtpReply reply;
    if (lines.isEmpty())
        return reply;

    const QString first = withoutLineEnd(lines.first());
    const int code = leadingCode(first);
    const QChar separator = separatorAfterCode(first);
    if (code == 0 || (separator != QLatin1Char(' ') && separator != QLatin1Char('-'))) {
        reply.lines = {first};
        reply.complete = true;
        return reply;
    }

    reply.code = code;
    reply.lines.append(first.mid(4));
    if (separator == QLatin1Char(' ')) {
        reply.complete = true;
        return reply;
    }

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = withoutLineEnd(lines[i]);
        if (leadingCode(line) != code) {
            // RFC 959 lets the inner lines of a reply hold any text.
            reply.lines.append(line);
            continue;
        }
        const QChar lineSeparator = separatorAfterCode(line);
        if (lineSeparator == QLatin1Char(' ')) {
            reply.lines.append(line.mid(4));
            reply.complete = true;
            return reply;
        }
        reply.lines.append(lineSeparator == QLatin1Char('-') ? line.mid(4) : line);
    }
    return reply;
}

bool endsFtpReply(int code, const QString &line)
{
    const QString text = withoutLineEnd(line);
    return code != 0 && leadingCode(text) == code && separatorAfterCode(text) == QLatin1Char(' ');
}
