#include "platform/text/Text.h"

namespace {

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

// The digit's value in the base, or -1 when c is not a digit of it.
int digitValue(QChar c, bool hex)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (hex && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (hex && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

QString Trim(const QString &s)
{
    qsizetype first = 0;
    qsizetype last = s.size();
    while (first < last && isBlankOrControl(s[first]))
        ++first;
    while (last > first && isBlankOrControl(s[last - 1]))
        --last;
    return s.mid(first, last - first);
}

QString UpperCase(const QString &s)
{
    QString result = s;
    for (QChar &c : result) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return result;
}

qsizetype Pos(const QString &sub, const QString &s)
{
    if (sub.isEmpty() || s.isEmpty())
        return 0;
    return s.indexOf(sub, 0, Qt::CaseSensitive) + 1;
}

QString StringReplace(const QString &s, const QString &oldPattern, const QString &newPattern)
{
    // QString::replace would insert newPattern between every two characters
    // for an empty pattern; here an empty pattern matches nowhere.
    if (oldPattern.isEmpty())
        return s;
    QString result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = s.indexOf(oldPattern, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        result += QStringView(s).mid(from, at - from);
        result += newPattern;
        from = at + oldPattern.size();
    }
    result += QStringView(s).mid(from);
    return result;
}

qint32 lenientToInt(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;

    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }

    // The stop limits keep the value within 32 bits: the largest value ever
    // reached is 2147483649 in decimal and 0xFFFFFFFF in hexadecimal. Unsigned
    // arithmetic makes the wrap into the signed range well defined.
    const quint32 limit = hex ? 268435455u : 214748364u;
    const quint32 base = hex ? 16u : 10u;
    quint32 value = 0;
    for (; i < n; ++i) {
        const int digit = digitValue(text[i], hex);
        if (digit < 0 || value > limit)
            return static_cast<qint32>(value);
        value = value * base + static_cast<quint32>(digit);
    }
    return static_cast<qint32>(negative ? 0u - value : value);
}
