#pragma once

#include "platform/Exception.h"

#include <QChar>
#include <QList>
#include <QString>

// Raised by TStringList's item access for an index outside the list, with
// the message "List index out of bounds (%d)", the index in place of %d.
class EStringListError : public Exception
{
public:
    using Exception::Exception;
};

// An ordered list of texts, kept in the order they were added (never
// sorted), empty and repeated texts included.
class TStringList
{
public:
    // The character that separates parts in setDelimitedText.
    QChar Delimiter = u',';
    // The character that encloses a part in setDelimitedText.
    QChar QuoteChar = u'"';

    // Empties the list and fills it with the parts of text:
    //  1. characters U+0001 to U+0020 at the start are skipped;
    //  2. a part that begins with QuoteChar runs to the next QuoteChar that
    //     is not doubled (a doubled one stands for one QuoteChar), or to the
    //     end of the text; reading goes on after the closing QuoteChar. Any
    //     other part runs up to the next Delimiter, the next character of
    //     code U+0020 or less, or the end of the text;
    //  3. every part is appended, empty ones included;
    //  4. characters U+0001 to U+0020 after it are skipped;
    //  5. a Delimiter there is stepped over with the U+0001 to U+0020 after
    //     it, and adds an empty part when it is the text's last character;
    //     any other character starts the next part, so blanks separate parts
    //     as the Delimiter does.
    // The text ends at its first U+0000, if it holds one.
    void setDelimitedText(const QString &text);

    void Add(const QString &s);
    void Clear();
    int Count() const;

    // The text at index (from 0); raises EStringListError outside
    // 0 .. Count() - 1.
    const QString &Strings(int index) const;
    const QString &operator[](int index) const { return Strings(index); }

private:
    QList<QString> m_items;
};
