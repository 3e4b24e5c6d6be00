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

bool FtpReplyReader::feed(const QString &received)
{
    if (m_complete)
        return true;
    const QString line = withoutLineEnd(received);

    if (!m_started) {
        m_started = true;
        const int code = leadingCode(line);
        const QChar separator = separatorAfterCode(line);
        if (code == 0 || (separator != QLatin1Char(' ') && separator != QLatin1Char('-'))) {
            m_reply.lines = {line};
            m_complete = true;
            return true;
        }
        m_reply.code = code;
        m_reply.lines.append(line.mid(4));
        m_complete = separator == QLatin1Char(' ');
        return m_complete;
    }

    if (leadingCode(line) != m_reply.code) {
        // RFC 959 lets the inner lines of a reply hold any text.
        m_reply.lines.append(line);
        return false;
    }
    const QChar separator = separatorAfterCode(line);
    m_complete = separator == QLatin1Char(' ');
    m_reply.lines.append(m_complete || separator == QLatin1Char('-') ? line.mid(4) : line);
    return m_complete;
}
