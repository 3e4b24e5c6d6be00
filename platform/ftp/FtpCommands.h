#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>

// Pure helpers that build the client's command texts.

// The command that announces an active data port: for IPv4
// "PORT h1,h2,h3,h4,p1,p2" (RFC 959), for IPv6 "EPRT |2|address|port|"
// (RFC 2428). `family` is AF_INET or AF_INET6, `address` the numeric address;
// a zone ("%eth0") on an IPv6 address is left out, since EPRT cannot carry it.
// Returns the empty array for any other family or an unreadable address.
QByteArray dataPortCommand(int family, const QByteArray &address, quint16 port);

// The bytes of a command argument: Latin-1, one byte per character, or UTF-8
// once the server has announced it. Raises EFtpCommandText, naming the
// argument by `what` (one of the names in FtpMessages), when the text holds
// CR, LF or NUL, or a character the encoding cannot carry (above U+00FF in
// Latin-1, a lone surrogate in UTF-8): nothing is ever sent in its place.
QByteArray encodeCommandText(QLatin1String what, const QString &text, bool utf8);
