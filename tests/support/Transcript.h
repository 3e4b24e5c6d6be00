#pragma once

#include <QString>
#include <QStringList>

// Helpers for comparing what an FTP server received with what a test
// expects, command for command.

// The commands of a login by TIdFTP::Connect to a server that asks for the
// password, in order: "HOST <host>", "USER <user>", `passCommand`, "FEAT",
// "TYPE I", "SYST", "TYPE I". `passCommand` is "PASS" and the password, or
// "PASS" alone as PyFtpServer records it.
QStringList loginTranscript(const QString &host, const QString &user, const QString &passCommand);

// The PORT command of a client on 127.0.0.1, as withDataPortMasked shows it:
// "PORT 127,0,0,1,p1,p2".
extern const QString LoopbackPortMasked;

// The commands of an upload by TIdFTP::Put of a file named `name` over a
// connection from 127.0.0.1, as withDataPortMasked shows them:
// LoopbackPortMasked, "STOR <name>".
QStringList uploadTranscript(const QString &name);

// `commands` with the port of each data-port command masked, since the
// system picks another one each time: "PORT 127,0,0,1,p1,p2" and
// "EPRT |2|::1|port|". The address stays; other commands stay as they are.
QStringList withDataPortMasked(QStringList commands);
