#include "platform/profile/ProfileText.h"

#include <QList>
#include <QStringDecoder>

#include <algorithm>

namespace profile {
namespace {

enum class Encoding { Utf8, Utf16Le, Latin1 };

// One line: its text is bytes [begin, end), its line end [end, next).
struct Line
{
    qsizetype begin;
    qsizetype end;
    qsizetype next;
};

enum class Kind { Blank, Section, Comment, Entry, Other };

// A parsed buffer. Offsets are byte offsets into `bytes`; the structure is
// found in the raw code units, so untouched lines can be copied back exactly,
// whatever their decoding gives.
struct Document
{
    QByteArray bytes;
    Encoding encoding = Encoding::Utf8;
    qsizetype start = 0; // after the byte-order mark
    qsizetype stop = 0;  // end of the whole code units (an odd UTF-16 byte stays behind it)
    QByteArray lineEnd;
    QList<Line> lines;

    qsizetype unitSize() const { return encoding == Encoding::Utf16Le ? 2 : 1; }

    char16_t unit(qsizetype at) const
    {
        const auto byte = [&](qsizetype i) { return char16_t(uchar(bytes.at(i))); };
        if (encoding == Encoding::Utf16Le)
            return char16_t(byte(at) | (byte(at + 1) << 8));
        return byte(at);
    }

    QString decode(qsizetype from, qsizetype to) const
    {
        switch (encoding) {
        case Encoding::Utf8: {
            // A U+FEFF at the start of a piece is text, not a mark to drop.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
            return utf8(QByteArrayView(bytes).sliced(from, to - from));
        }
        case Encoding::Latin1:
            return QString::fromLatin1(bytes.constData() + from, to - from);
        case Encoding::Utf16Le:
            break;
        }
        QString text;
        text.reserve((to - from) / 2);
        for (qsizetype i = from; i < to; i += 2)
            text.append(QChar(unit(i)));
        return text;
    }

    QByteArray encode(const QString &text) const
    {
        switch (encoding) {
        case Encoding::Utf8:
            return text.toUtf8();
        case Encoding::Latin1:
            return text.toLatin1();
        case Encoding::Utf16Le:
            break;
        }
        QByteArray out;
        out.reserve(text.size() * 2);
        for (QChar c : text) {
            out.append(char(c.unicode() & 0xFF));
            out.append(char(c.unicode() >> 8));
        }
        return out;
    }

    // The first code unit equal to `c` in [from, to), or -1.
    qsizetype find(qsizetype from, qsizetype to, char16_t c) const
    {
        for (qsizetype i = from; i < to; i += unitSize()) {
            if (unit(i) == c)
                return i;
        }
        return -1;
    }
};

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

QString trimmed(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text.at(from).unicode()))
        ++from;
    while (to > from && isBlank(text.at(to - 1).unicode()))
        --to;
    return text.mid(from, to - from);
}

char16_t foldAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
}

bool sameName(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (foldAscii(a.at(i).unicode()) != foldAscii(b.at(i).unicode()))
            return false;
    }
    return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no
// sequence cut short at the end.
bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes); // the decoder runs when its result is taken
    return !utf8.hasError();
}

bool hasNonAscii(const QByteArray &bytes)
{
    for (char c : bytes) {
        if (uchar(c) >= 0x80)
            return true;
    }
    return false;
}

Document parse(const QByteArray &bytes)
{
    Document doc;
    doc.bytes = bytes;
    const auto startsWith = [&](const char *mark, qsizetype length) {
        return bytes.size() >= length && bytes.first(length) == QByteArrayView(mark, length);
    };
    if (startsWith("\xFF\xFE", 2)) {
        doc.encoding = Encoding::Utf16Le;
        doc.start = 2;
    } else if (startsWith("\xEF\xBB\xBF", 3)) {
        doc.encoding = Encoding::Utf8;
        doc.start = 3;
    } else if (isValidUtf8(bytes)) {
        doc.encoding = Encoding::Utf8;
    } else {
        doc.encoding = Encoding::Latin1;
    }
    const qsizetype unit = doc.unitSize();
    doc.stop = doc.start + (bytes.size() - doc.start) / unit * unit;

    qsizetype pos = doc.start;
    while (pos < doc.stop) {
        qsizetype end = pos;
        while (end < doc.stop && doc.unit(end) != u'\r' && doc.unit(end) != u'\n')
            end += unit;
        qsizetype next = end;
        if (end < doc.stop) {
            next += unit;
            if (doc.unit(end) == u'\r' && next < doc.stop && doc.unit(next) == u'\n')
                next += unit;
            if (doc.lineEnd.isEmpty())
                doc.lineEnd = bytes.mid(end, next - end);
        }
        doc.lines.append({pos, end, next});
        pos = next;
    }
    if (doc.lineEnd.isEmpty())
        doc.lineEnd = doc.encode(QStringLiteral("\n"));
    return doc;
}

struct Classified
{
    Kind kind;
    QString name;        // section name or key, blanks removed
    qsizetype value = 0; // entries: where the value starts
};

Classified classify(const Document &doc, const Line &line)
{
    const qsizetype unit = doc.unitSize();
    qsizetype first = line.begin;
    while (first < line.end && isBlank(doc.unit(first)))
        first += unit;
    if (first == line.end)
        return {Kind::Blank, QString()};
    const char16_t c = doc.unit(first);
    if (c == u'[') {
        const qsizetype from = first + unit;
        qsizetype to = doc.find(from, line.end, u']');
        if (to < 0)
            to = line.end;
        return {Kind::Section, trimmed(doc.decode(from, to))};
    }
    if (c == u';' || c == u'#')
        return {Kind::Comment, QString()};
    const qsizetype equals = doc.find(first, line.end, u'=');
    if (equals < 0)
        return {Kind::Other, QString()};
    return {Kind::Entry, trimmed(doc.decode(line.begin, equals)), equals + unit};
}

// Where a section and a key were found: line indexes, -1 when missing.
struct Place
{
    qsizetype section = -1;
    qsizetype key = -1;
    qsizetype lastEntry = -1; // the last entry of the section
    qsizetype value = 0;      // byte offset of the found key's value
};

Place locate(const Document &doc, const QString &section, const QString &key)
{
    const QString wantedSection = trimmed(section);
    const QString wantedKey = trimmed(key);
    Place place;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const Classified line = classify(doc, doc.lines.at(i));
        if (line.kind == Kind::Section) {
            if (place.section >= 0)
                break;
            if (sameName(line.name, wantedSection))
                place.section = i;
        } else if (line.kind == Kind::Entry && place.section >= 0) {
            place.lastEntry = i;
            if (sameName(line.name, wantedKey)) {
                place.key = i;
                place.value = line.value;
                break;
            }
        }
    }
    return place;
}

QString unquoted(const QString &stored)
{
    QString text = trimmed(stored);
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'')
        && text.back() == text.front())
        text = text.mid(1, text.size() - 2);
    return text;
}

QString valueText(const QString &stored)
{
    QString text = unquoted(stored);
    text.truncate(MaxValueLength);
    return text;
}

// A value that the reader would change (blanks at either end, or enclosed in
// quotes, as a password may well be) is stored in one more pair of double
// quotes, which the reader removes again. Every other value is stored as it is.
QString storedForm(const QString &value)
{
    if (unquoted(value) == value)
        return value;
    return u'"' + value + u'"';
}

bool storable(const QString &section, const QString &key, const QString &value)
{
    for (const QString &text : {section, key, value}) {
        if (std::any_of(text.begin(), text.end(), isLineBreak))
            return false;
    }
    if (section.contains(u']'))
        return false;
    const QString name = trimmed(key);
    return !name.contains(u'=') && !name.startsWith(u'[') && !name.startsWith(u';')
           && !name.startsWith(u'#');
}

QByteArray withValue(const Document &doc, const QString &section, const QString &key,
                     const QString &value)
{
    const QByteArray &bytes = doc.bytes;
    const Place place = locate(doc, section, key);
    if (place.key >= 0) {
        const Line &line = doc.lines.at(place.key);
        return bytes.first(place.value) + doc.encode(value) + bytes.sliced(line.end);
    }

    QByteArray added;
    qsizetype at;
    const QByteArray entry = doc.encode(key + u'=' + value) + doc.lineEnd;
    if (place.section >= 0) {
        const Line &anchor = doc.lines.at(place.lastEntry >= 0 ? place.lastEntry : place.section);
        at = anchor.next;
        if (anchor.next == anchor.end)
            added = doc.lineEnd;
        added += entry;
    } else {
        at = doc.stop;
        if (!doc.lines.isEmpty() && doc.lines.back().next == doc.lines.back().end)
            added = doc.lineEnd;
        added += doc.encode(u'[' + section + u']') + doc.lineEnd + entry;
    }
    return bytes.first(at) + added + bytes.sliced(at);
}

bool fitsLatin1(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

} // namespace

std::optional<QString> readValue(const QByteArray &content, const QString &section,
                                 const QString &key)
{
    const Document doc = parse(content);
    const Place place = locate(doc, section, key);
    if (place.key < 0)
        return std::nullopt;
    return valueText(doc.decode(place.value, doc.lines.at(place.key).end));
}

std::optional<QByteArray> writeValue(const QByteArray &content, const QString &section,
                                     const QString &key, const QString &given)
{
    if (!storable(section, key, given))
        return std::nullopt;
    const QString value = storedForm(given);
    const Document doc = parse(content);
    if (doc.encoding != Encoding::Latin1)
        return withValue(doc, section, key, value);

    if (fitsLatin1(section) && fitsLatin1(key) && fitsLatin1(value)) {
        const QByteArray written = withValue(doc, section, key, value);
        // Latin-1 bytes that happen to form valid UTF-8 would read back as
        // other characters.
        if (parse(written).encoding == Encoding::Latin1 || !hasNonAscii(written))
            return written;
    }
    // Latin-1 decodes every byte, so the UTF-8 form keeps every line's text.
    return withValue(parse(QString::fromLatin1(content).toUtf8()), section, key, value);
}

} // namespace profile
