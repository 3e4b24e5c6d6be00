// TStringList's splitting of a delimited text.
#include "platform/text/StringList.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

QStringList items(const TStringList &list)
{
    QStringList result;
    for (int i = 0; i < list.Count(); ++i)
        result << list[i];
    return result;
}

// Without the quote character every part is a run of characters that are
// neither the delimiter nor U+0020 or below, and together the parts are the
// text without its delimiters, blanks and control characters.
void checkUnquoted(const QString &text, QChar delimiter, QChar quote, const QStringList &parts)
{
    const QString upToNul = text.left(text.indexOf(QChar(u'\0')));
    if (upToNul.contains(quote))
        return;
    QString kept;
    for (QChar c : upToNul) {
        if (c != delimiter && c.unicode() > 0x20)
            kept += c;
    }
    for (const QString &part : parts) {
        for (QChar c : part)
            FUZZ_CHECK(c != delimiter && c.unicode() > 0x20);
    }
    FUZZ_CHECK(parts.join(QString()) == kept);
}

// Any list of parts without U+0000 comes back from the text that encloses
// each part in quote characters (doubling those inside) and joins them with
// the delimiter.
void checkRoundTrip(const QString &text, QChar delimiter, QChar quote)
{
    if (quote.unicode() <= 0x20 || delimiter == quote || delimiter.isNull())
        return;
    const QStringList parts = text.split(QChar(u'\0'));
    QStringList enclosed;
    for (QString part : parts)
        enclosed << quote + part.replace(quote, QString(2, quote)) + quote;

    TStringList list;
    list.Delimiter = delimiter;
    list.QuoteChar = quote;
    list.setDelimitedText(enclosed.join(delimiter));
    FUZZ_CHECK(items(list) == parts);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const char16_t choice = input.takeUnit();
    const char16_t unit = input.takeUnit();
    // Mostly the system's own delimiters and quote; any character now and then.
    static constexpr char16_t delimiters[] = {u'/', u'\\', u',', u' ', u'"'};
    const QChar delimiter = (choice & 0x8) ? QChar(unit) : QChar(delimiters[(choice & 0x7) % 5]);
    const QChar quote = (choice & 0x10) ? QChar(input.takeUnit()) : QChar(u'"');
    const QString text = input.rest();

    TStringList list;
    list.Delimiter = delimiter;
    list.QuoteChar = quote;
    list.Add(QStringLiteral("left over"));
    list.setDelimitedText(text);
    const QStringList parts = items(list);

    FUZZ_CHECK(parts.size() <= text.size() + 1);
    for (const QString &part : parts)
        FUZZ_CHECK(!part.contains(QChar(u'\0')));
    checkUnquoted(text, delimiter, quote, parts);
    checkRoundTrip(text, delimiter, quote);
    return 0;
}
