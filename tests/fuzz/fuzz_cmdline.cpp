// The splitting of a raw command line into the program's path and arguments.
#include "platform/process/Process.h"
#include "tests/fuzz/FuzzInput.h"

#include <QStringList>

namespace {

bool isSeparator(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 0x20;
}

QString upToNul(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

// No item is empty or holds a double quote, and the items' characters come
// in the text's order, with nothing added.
void checkItems(const QString &commandLine, const QStringList &items)
{
    const QString text = upToNul(commandLine);
    qsizetype at = 0;
    for (const QString &item : items) {
        FUZZ_CHECK(!item.isEmpty());
        FUZZ_CHECK(!item.contains(u'"') && !item.contains(QChar(u'\0')));
        for (QChar c : item) {
            while (at < text.size() && text[at] != c)
                ++at;
            FUZZ_CHECK(at < text.size());
            ++at;
        }
    }
}

// Without double quotes, the items are the runs between separators.
void checkUnquoted(const QString &commandLine, const QStringList &items)
{
    const QString text = upToNul(commandLine);
    if (text.contains(u'"'))
        return;
    QStringList runs;
    QString run;
    for (QChar c : text) {
        if (isSeparator(c)) {
            if (!run.isEmpty())
                runs << run;
            run.clear();
        } else {
            run += c;
        }
    }
    if (!run.isEmpty())
        runs << run;
    FUZZ_CHECK(items == runs);
}

// Any non-empty items without double quotes come back from a command line
// that quotes each and separates them with the separators given, also with
// empty pairs of quotes between them.
void checkRoundTrip(const QString &source, const QString &separators)
{
    QStringList items;
    for (QString part : source.split(QChar(u'\0'))) {
        part.remove(u'"');
        if (!part.isEmpty())
            items << part;
    }
    if (items.isEmpty())
        return;
    QString separator;
    for (QChar c : separators) {
        if (isSeparator(c))
            separator += c;
    }
    if (separator.isEmpty())
        separator = QStringLiteral(" ");

    QStringList quoted;
    for (const QString &item : items)
        quoted << u'"' + item + u'"';
    FUZZ_CHECK(splitCommandLine(quoted.join(separator)) == items);
    FUZZ_CHECK(splitCommandLine(quoted.join(separator + QStringLiteral("\"\"") + separator)) == items);

    bool plain = true;
    for (const QString &item : items) {
        for (QChar c : item)
            plain = plain && !isSeparator(c);
    }
    if (plain)
        FUZZ_CHECK(splitCommandLine(items.join(separator)) == items);
}

// Where an item may begin, an empty pair of double quotes and the separators
// after it are skipped: before a whole command line they change nothing,
// whichever separator follows them.
void checkEmptyPairs(const QString &commandLine, const QStringList &items)
{
    FUZZ_CHECK(splitCommandLine(QStringLiteral("\"\"") + commandLine) == items);
    for (char16_t separator = 1; separator <= 0x20; ++separator)
        FUZZ_CHECK(splitCommandLine(QStringLiteral("\"\"") + QChar(separator) + commandLine) == items);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const char16_t lengths = input.takeUnit();
    const QString separators = input.takeText(lengths & 0x7);
    const QString commandLine = input.rest();

    const QStringList items = splitCommandLine(commandLine);
    checkItems(commandLine, items);
    checkUnquoted(commandLine, items);
    checkEmptyPairs(commandLine, items);
    checkRoundTrip(commandLine, separators);
    return 0;
}
