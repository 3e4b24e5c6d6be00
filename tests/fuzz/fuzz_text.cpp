// Trim, UpperCase, Pos, StringReplace and the lenient integer reading.
#include "platform/text/Text.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

// Digits only, with at most one sign and blanks before: the texts where the
// lenient reading must agree with an ordinary one.
bool isPlainDecimal(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype digits = text.size() - i;
    // Nine digits at most keep the value inside qint32, so the ordinary toInt cannot overflow:
    // "-999999999" passes, "1234567890" does not.
    if (digits < 1 || digits > 9)
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    return true;
}

void checkTrim(const QString &s)
{
    const QString t = Trim(s);
    FUZZ_CHECK(t.isEmpty() || (!isBlankOrControl(t.front()) && !isBlankOrControl(t.back())));
    FUZZ_CHECK(Trim(t) == t);
    if (t.isEmpty()) {
        for (QChar c : s)
            FUZZ_CHECK(isBlankOrControl(c));
    } else {
        // Trim's result starts with the first character above U+0020, so its first occurrence in s
        // is exactly where the core begins, and everything around it must be blank or control.
        const qsizetype at = s.indexOf(t);
        FUZZ_CHECK(at >= 0);
        for (qsizetype i = 0; i < at; ++i)
            FUZZ_CHECK(isBlankOrControl(s[i]));
        for (qsizetype i = at + t.size(); i < s.size(); ++i)
            FUZZ_CHECK(isBlankOrControl(s[i]));
    }
}

void checkUpperCase(const QString &s)
{
    const QString u = UpperCase(s);
    FUZZ_CHECK(u.size() == s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const bool lower = s[i] >= u'a' && s[i] <= u'z';
        // Only ASCII a to z move down by 32, for example 'a' (0x61) to 'A' (0x41); every other
        // character must come back unchanged.
        FUZZ_CHECK(lower ? u[i].unicode() == s[i].unicode() - 32 : u[i] == s[i]);
    }
}

void checkPos(const QString &sub, const QString &s)
{
    const qsizetype p = Pos(sub, s);
    FUZZ_CHECK(p >= 0 && p <= s.size());
    if (sub.isEmpty() || s.isEmpty())
        FUZZ_CHECK(p == 0);
    if (p > 0)
        FUZZ_CHECK(QStringView(s).mid(p - 1, sub.size()) == sub);
}

void checkStringReplace(const QString &s, const QString &oldPattern, const QString &newPattern)
{
    const QString r = StringReplace(s, oldPattern, newPattern);
    if (oldPattern.isEmpty() || Pos(oldPattern, s) == 0)
        FUZZ_CHECK(r == s);
    FUZZ_CHECK(StringReplace(s, oldPattern, oldPattern) == s);
    if (!oldPattern.isEmpty() && oldPattern.size() != newPattern.size()) {
        // Every replacement changes the length by the same amount.
        const qsizetype step = newPattern.size() - oldPattern.size();
        FUZZ_CHECK((r.size() - s.size()) % step == 0);
        // The number of replacements cannot exceed how many copies of oldPattern fit in s: for
        // "aaaa", "aa" and "" the change is -4, step -2, count 2, and 4 / 2 is 2.
        FUZZ_CHECK((r.size() - s.size()) / step <= s.size() / oldPattern.size());
    }
}

void checkLenientToInt(const QString &text, qint32 v)
{
    const qint32 n = lenientToInt(text);
    if (isPlainDecimal(text))
        FUZZ_CHECK(n == text.trimmed().toInt());

    FUZZ_CHECK(lenientToInt(QString::number(v)) == v);
    FUZZ_CHECK(lenientToInt(QStringLiteral("  ") + QString::number(v)) == v);
    const QString hex = QString::number(static_cast<quint32>(v), 16);
    // A negative v is written as its 32-bit two's complement, so "$ffffffff" must read back as -1.
    FUZZ_CHECK(lenientToInt(QLatin1Char('$') + hex) == v);
    FUZZ_CHECK(lenientToInt(QLatin1String("0X") + hex.toUpper()) == v);
    // A reading ended early drops the sign.
    const quint32 magnitude = v < 0 ? 0u - static_cast<quint32>(v) : static_cast<quint32>(v);
    // For v = -42 the text "-42z" must read as 42; at the qint32 minimum the magnitude 2^31 casts
    // back to that minimum.
    FUZZ_CHECK(lenientToInt(QString::number(v) + QLatin1Char('z')) == static_cast<qint32>(magnitude));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const char16_t lengths = input.takeUnit();
    const qint32 v = static_cast<qint32>(static_cast<quint32>(input.takeUnit()) << 16 | input.takeUnit());
    // The low three bits of lengths give the count passed to takeText for oldPattern and the next
    // three the count for newPattern; 0x1A gives 2 and 3.
    const QString oldPattern = input.takeText(lengths & 0x7);
    const QString newPattern = input.takeText((lengths >> 3) & 0x7);
    const QString s = input.rest();

    checkTrim(s);
    checkUpperCase(s);
    checkPos(oldPattern, s);
    checkStringReplace(s, oldPattern, newPattern);
    checkLenientToInt(s, v);
    return 0;
}
