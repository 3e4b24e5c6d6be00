// The FTP reply reader, fed any lines a server may send, one at a time.
#include "platform/ftp/FtpReply.h"
#include "tests/fuzz/FuzzInput.h"

#include <QStringList>

namespace {

bool endsWithLineEnd(const QString &line)
{
    return line.endsWith(u'\r') || line.endsWith(u'\n');
}

QString withoutLineEnd(QString line)
{
    while (endsWithLineEnd(line))
        line.chop(1);
    return line;
}

bool sameReply(const FtpReply &a, const FtpReply &b)
{
    return a.code == b.code && a.lines == b.lines;
}

// The reply after the first `fed` of `lines`.
void checkShape(const QStringList &lines, qsizetype fed, const FtpReplyReader &reader)
{
    const FtpReply &reply = reader.reply();
    FUZZ_CHECK(reply.code == 0 || (reply.code >= 100 && reply.code <= 599));
    FUZZ_CHECK(reply.lines.size() <= fed);
    for (const QString &line : reply.lines)
        FUZZ_CHECK(!endsWithLineEnd(line));
    if (fed == 0) {
        FUZZ_CHECK(!reader.isComplete() && reply.code == 0 && reply.lines.isEmpty());
        return;
    }
    if (reply.code == 0) {
        // Not a reply: complete at once, its one line kept as it came.
        FUZZ_CHECK(reader.isComplete() && reply.lines.size() == 1);
        FUZZ_CHECK(reply.lines.first() == withoutLineEnd(lines.first()));
    } else {
        FUZZ_CHECK(lines.first().startsWith(QString::number(reply.code)));
    }
    FUZZ_CHECK(reply.text() == reply.lines.join(QLatin1String("\r\n")));
}

// Whether `line` is made of `code` and a blank, or of the code alone.
bool closesWith(int code, const QString &line)
{
    const QString text = withoutLineEnd(line);
    const QString number = QString::number(code);
    return text == number || text.startsWith(number + u' ');
}

// Fed one line at a time, the reader is complete from the line that ends the
// reply on (the first, or for a multi-line reply the first later line that
// closes it), and the lines after it change nothing.
void checkFeeding(const QStringList &lines)
{
    FtpReplyReader reader;
    checkShape(lines, 0, reader);
    qsizetype completeAt = 0;
    FtpReply atEnd;
    for (qsizetype k = 1; k <= lines.size(); ++k) {
        const bool complete = reader.feed(lines[k - 1]);
        FUZZ_CHECK(complete == reader.isComplete());
        checkShape(lines, k, reader);
        if (completeAt != 0) {
            FUZZ_CHECK(complete && sameReply(reader.reply(), atEnd));
            continue;
        }
        if (k > 1)
            FUZZ_CHECK(complete == closesWith(reader.reply().code, lines[k - 1]));
        if (complete) {
            completeAt = k;
            atEnd = reader.reply();
        }
    }
    if (completeAt != 0)
        FUZZ_CHECK(atEnd.lines.size() == completeAt);
}

// The reply after `lines` fed in order, and whether it was complete.
FtpReply read(const QStringList &lines, bool *complete)
{
    FtpReplyReader reader;
    for (const QString &line : lines)
        reader.feed(line);
    *complete = reader.isComplete();
    return reader.reply();
}

// A reply built by the rules comes back with its code and texts.
void checkBuilt(int code, const QStringList &texts)
{
    const QString number = QString::number(code);
    QStringList clean;
    for (const QString &text : texts)
        clean << withoutLineEnd(text);

    bool complete = false;
    const FtpReply single = read({number + u' ' + clean.first()}, &complete);
    FUZZ_CHECK(complete && single.code == code && single.lines == QStringList{clean.first()});

    if (clean.size() < 2)
        return;
    FtpReplyReader reader;
    FUZZ_CHECK(!reader.feed(number + u'-' + clean.first()));
    QStringList expected{clean.first()};
    for (qsizetype i = 1; i + 1 < clean.size(); ++i) {
        // Inner lines alternate: the code and "-" before a text, which the
        // text stands for, and any other text, which stands for itself (one
        // that began with the code gets another first character).
        const QString inner = i % 2 ? number + u'-' + clean[i]
                                    : (clean[i].startsWith(number) ? u'x' + clean[i] : clean[i]);
        expected << (i % 2 ? clean[i] : inner);
        FUZZ_CHECK(!reader.feed(inner));
    }
    expected << clean.last();
    FUZZ_CHECK(reader.feed(number + u' ' + clean.last()));
    FUZZ_CHECK(reader.feed(QStringLiteral("999 after the end")));
    FUZZ_CHECK(reader.reply().code == code && reader.reply().lines == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte chooses how lines are cut and the code of the built
    // reply; the rest is what the server sent, one byte per character.
    const uint8_t steer = data[0];
    const QString received = QString::fromLatin1(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const bool keepLineEnds = steer & 1;
    QStringList lines;
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = received.indexOf(u'\n', from);
        if (end < 0) {
            lines << received.mid(from);
            break;
        }
        lines << received.mid(from, keepLineEnds ? end + 1 - from : end - from);
        from = end + 1;
    }

    checkFeeding(lines);

    const int code = 100 + (steer >> 1) % 500;
    checkBuilt(code, lines);
    return 0;
}
