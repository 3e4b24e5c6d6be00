#pragma once

#include <QString>
#include <QStringList>

// One reply of an FTP server, as the lines received so far make it out.
struct FtpReply
{
    // 100 to 599; 0 when the first line is not the start of a reply.
    int code = 0;
    // The text of each line: without the line end, and without the code and
    // its separator on the lines that begin with the reply's code.
    QStringList lines;
    // True once the reply's last line has arrived, or the first line is not a
    // reply (nothing more can make it one).
    bool complete = false;

    bool isValid() const { return code != 0; }
    // The text the server sent, its lines joined by CR LF.
    QString text() const { return lines.join(QLatin1String("\r\n")); }

    bool isPositivePreliminary() const { return code / 100 == 1; }
    bool isPositiveCompletion() const { return code / 100 == 2; }
    bool isPositiveIntermediate() const { return code / 100 == 3; }
};

// Reads a reply from its lines, as received so far, each with or without its
// line end (CR LF or LF). A reply starts with three digits, the first 1 to 5.
// After the digits, a blank (or nothing) makes it a one-line reply; a "-"
// opens a multi-line reply that runs to the first later line made of the same
// code and a blank (or the code alone). Lines after the reply's end are
// ignored.
FtpReply parseFtpReply(const QStringList &lines);

// Whether `line`, a line after the first of a multi-line reply whose code is
// `code`, is the reply's last line: the same code and a blank, or the code
// alone (with or without its line end). The rule parseFtpReply ends a reply
// by, for a reader that takes one line at a time.
bool endsFtpReply(int code, const QString &line);
