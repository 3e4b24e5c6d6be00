// The FTP reply parser, over any lines a server may send, and the rule a
// reader applies one line at a time to find a reply's end.
#include "platform/ftp/FtpReply.h"
#include "tests/fuzz/FuzzInput.h"

#include <QStringList>

namespace {

// Reading a prefix costs a parse each; this many lines are enough to mix
// every kind of line.
constexpr qsizetype MaxPrefixLines = 64;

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
    return a.code == b.code && a.lines == b.lines && a.complete == b.complete;
}

void checkShape(const QStringList &lines, const FtpReply &reply)
{
    FUZZ_CHECK(reply.code == 0 || (reply.code >= 100 && reply.code <= 599));
    FUZZ_CHECK(reply.lines.size() <= lines.size());
    for (const QString &line : reply.lines)
        FUZZ_CHECK(!endsWithLineEnd(line));
    if (lines.isEmpty()) {
        FUZZ_CHECK(!reply.complete && reply.code == 0 && reply.lines.isEmpty());
        return;
    }
    if (reply.code == 0) {
        // Not a reply: complete at once, its one line kept as it came.
        FUZZ_CHECK(reply.complete && reply.lines.size() == 1);
        FUZZ_CHECK(reply.lines.first() == withoutLineEnd(lines.first()));
    } else {
        FUZZ_CHECK(lines.first().startsWith(QString::number(reply.code)));
    }
    FUZZ_CHECK(reply.text() == reply.lines.join(QLatin1String("\r\n")));
}

// Lines after a reply's end change nothing, and a reader that looks at each
// new line with endsFtpReply stops exactly where the parser does.
void checkPrefixes(const QStringList &lines, const FtpReply &whole)
{
    const qsizetype count = qMin(lines.size(), MaxPrefixLines);
    bool ended = false;
    for (qsizetype k = 1; k <= count; ++k) {
        const FtpReply prefix = parseFtpReply(lines.mid(0, k));
        checkShape(lines.mid(0, k), prefix);
        if (k == 1) {
            ended = prefix.complete;
        } else if (!ended) {
            ended = endsFtpReply(prefix.code, lines[k - 1]);
        }
        FUZZ_CHECK(prefix.complete == ended);
        if (prefix.complete)
            FUZZ_CHECK(sameReply(prefix, whole));
    }
}

// A reply built by the rules comes back with its code and texts.
void checkBuilt(int code, const QStringList &texts)
{
    const QString number = QString::number(code);
    QStringList clean;
    for (const QString &text : texts)
        clean << withoutLineEnd(text);

    const FtpReply single = parseFtpReply({number + u' ' + clean.first()});
    FUZZ_CHECK(single.complete && single.code == code && single.lines == QStringList{clean.first()});

    if (clean.size() < 2)
        return;
    QStringList lines{number + u'-' + clean.first()};
    QStringList expected{clean.first()};
    for (qsizetype i = 1; i + 1 < clean.size(); ++i) {
        // Inner lines alternate: the code and "-" before a text, which the
        // text stands for, and any other text, which stands for itself (one
        // that began with the code gets another first character).
        const QString inner = i % 2 ? number + u'-' + clean[i]
                                    : (clean[i].startsWith(number) ? u'x' + clean[i] : clean[i]);
        lines << inner;
        expected << (i % 2 ? clean[i] : inner);
        FUZZ_CHECK(!endsFtpReply(code, inner));
    }
    lines << number + u' ' + clean.last();
    expected << clean.last();
    FUZZ_CHECK(endsFtpReply(code, lines.last()));
    const FtpReply multi = parseFtpReply(lines + QStringList{QStringLiteral("999 after the end")});
    FUZZ_CHECK(multi.complete && multi.code == code && multi.lines == expected);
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

    const FtpReply whole = parseFtpReply(lines);
    checkShape(lines, whole);
    checkPrefixes(lines, whole);
    FUZZ_CHECK(!endsFtpReply(0, lines.first()));

    const int code = 100 + (steer >> 1) % 500;
    checkBuilt(code, lines);
    return 0;
}
