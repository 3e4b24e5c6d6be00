#include "platform/text/StringList.h"

#include "platform/text/TextMessages.h"

namespace {

bool isSkippedBlank(QChar c)
{
    return c.unicode() >= 0x01 && c.unicode() <= 0x20;
}

} // namespace

void TStringList::setDelimitedText(const QString &text)
{
    Clear();

    // U+0000 is taken as the end of the text. Read as an ordinary character
    // it would end an unquoted part without being skipped or stepped over
    // (the skips cover U+0001 to U+0020 only), and the splitting would append
    // empty parts for ever.
    qsizetype n = text.indexOf(QChar(u'\0'));
    if (n < 0)
        n = text.size();

    qsizetype p = 0;
    auto skipBlanks = [&] {
        while (p < n && isSkippedBlank(text[p]))
            ++p;
    };

    skipBlanks();
    while (p < n) {
        QString part;
        if (text[p] == QuoteChar) {
            ++p;
            while (p < n) {
                if (text[p] == QuoteChar) {
                    if (p + 1 < n && text[p + 1] == QuoteChar) {
                        part += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                part += text[p];
                ++p;
            }
        } else {
            const qsizetype start = p;
            while (p < n && text[p] != Delimiter && text[p].unicode() > 0x20)
                ++p;
            part = text.mid(start, p - start);
        }
        Add(part);

        skipBlanks();
        if (p < n && text[p] == Delimiter) {
            if (p == n - 1)
                Add(QString());
            ++p;
            skipBlanks();
        }
    }
}

void TStringList::Add(const QString &s)
{
    m_items.append(s);
}

void TStringList::Clear()
{
    m_items.clear();
}

int TStringList::Count() const
{
    return static_cast<int>(m_items.size());
}

const QString &TStringList::Strings(int index) const
{
    if (index < 0 || index >= m_items.size())
        throw EStringListError(QString(TextMessages::ListIndexOutOfBounds).arg(index));
    return m_items[index];
}
