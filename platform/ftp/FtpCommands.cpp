/*
 * Builds the bytes of FTP command lines. One function makes the data-port command for an IPv4 or
 * IPv6 address; another encodes a text argument as UTF-8 or Latin-1. A text that cannot go on one
 * command line throws EFtpCommandText. An address that does not parse, or any other family, gives
 * an empty array.
 */
#include "platform/ftp/FtpCommands.h"

#include "platform/ftp/FtpErrors.h"
#include "platform/ftp/FtpMessages.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

QByteArray dataPortCommand(int family, const QByteArray &address, quint16 port)
{
    if (family == AF_INET) {
        in_addr ip{};
        if (inet_pton(AF_INET, address.constData(), &ip) != 1)
            return {};
        // s_addr is in network byte order, so b[0] is the address's first octet.
        const auto *b = reinterpret_cast<const unsigned char *>(&ip.s_addr);
        // The port goes as high and low byte: port 2121 gives ",8,73".
        return QByteArrayLiteral("PORT ") + QByteArray::number(b[0]) + ',' + QByteArray::number(b[1]) + ','
            + QByteArray::number(b[2]) + ',' + QByteArray::number(b[3]) + ',' + QByteArray::number(port >> 8)
            + ',' + QByteArray::number(port & 0xff);
    }
    if (family == AF_INET6) {
        // inet_pton rejects a zone suffix such as "%eth0", so it is cut before parsing.
        const qsizetype zone = address.indexOf('%');
        const QByteArray bare = zone < 0 ? address : address.left(zone);
        in6_addr ip{};
        if (inet_pton(AF_INET6, bare.constData(), &ip) != 1)
            return {};
        char text[INET6_ADDRSTRLEN];
        // The address is printed again from its parsed form, so the command holds its normalized
        // text.
        inet_ntop(AF_INET6, &ip, text, sizeof text);
        return QByteArrayLiteral("EPRT |2|") + text + '|' + QByteArray::number(port) + '|';
    }
    return {};
}

QByteArray encodeCommandText(QLatin1String what, const QString &text, bool utf8)
{
    for (const QChar c : text) {
        // A CR, LF or NUL inside the argument would end or split the command line.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            throw EFtpCommandText(QString(FtpMessages::TextHasLineBreak).arg(what));
    }
    if (utf8) {
        // A lone surrogate has no UTF-8 form.
        if (!QStringView(text).isValidUtf16())
            throw EFtpCommandText(QString(FtpMessages::TextNotSendable).arg(what));
        return text.toUtf8();
    }
    for (const QChar c : text) {
        // Latin-1 holds only code points up to 0xFF.
        if (c.unicode() > 0xff)
            throw EFtpCommandText(QString(FtpMessages::TextNotSendable).arg(what));
    }
    return text.toLatin1();
}
