#pragma once

#include <QString>
#include <QStringList>

// One reply of an FTP server.
struct FtpReply
{
    // 100 to 599; 0 when the first line is not the start of a reply.
    int code = 0;
    // The text of each line: without the line end, and without the code and
    // its separator on the lines that begin with the reply's code.
    QStringList lines;

    bool isValid() const { return code != 0; }
    // The text the server sent, its lines joined by CR LF.
    QString text() const { return lines.join(QLatin1String("\r\n")); }

    bool isPositivePreliminary() const { return code / 100 == 1; }
    bool isPositiveCompletion() const { return code / 100 == 2; }
    bool isPositiveIntermediate() const { return code / 100 == 3; }
};

// Reads one reply a line at a time, as the lines arrive, and says when the
// reply is complete. Each line comes with or without its line end (CR LF or
// LF).
//
// The first line starts a reply with three digits, the first 1 to 5. After
// the digits, a blank (or nothing) makes it a one-line reply; a "-" opens a
// multi-line reply (RFC 959), which runs to the first later line made of the
// same code and a blank (or the code alone). The lines in between may hold
// any text; those that begin with the code and a "-" lose both.
//
// A first line that is no start of a reply completes at once, with code 0
// and that line as its text: nothing more can make it a reply.
//
//     FtpReplyReader reader;
//     while (!reader.feed(nextLine())) {
//     }
//     const FtpReply reply = reader.reply();
class FtpReplyReader
{
public:
    // Takes the reply's next line; true once the reply is complete. Lines
    // after the reply's end change nothing (and true is returned again).
    bool feed(const QString &line);

    bool isComplete() const { return m_complete; }
    // The reply as the lines fed so far make it out; code 0 and no lines
    // before the first.
    const FtpReply &reply() const { return m_reply; }

private:
    FtpReply m_reply;
    bool m_started = false;
    bool m_complete = false;
};
