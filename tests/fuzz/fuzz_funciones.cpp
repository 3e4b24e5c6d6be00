// saco_campo and StrQuoted.
#include "platform/text/StringList.h"
#include "shared/funciones.h"
#include "tests/fuzz/FuzzInput.h"

#include <limits>

namespace {

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

void checkSacoCampo(const QString &s, int i, QChar del, bool cortar)
{
    const QString copy(s.constData(), s.size());
    QString field;
    try {
        field = funciones::saco_campo(s, i, del, cortar);
    } catch (const EStringListError &e) {
        // Only a field number below 1 on a non-empty text fails, and the
        // message carries i - 1.
        FUZZ_CHECK(i < 1 && !s.isEmpty());
        const int index = static_cast<int>(static_cast<unsigned>(i) - 1u);
        FUZZ_CHECK(e.Message() == QStringLiteral("List index out of bounds (%1)").arg(index));
        FUZZ_CHECK(s == copy);
        return;
    }
    FUZZ_CHECK(s == copy);
    FUZZ_CHECK(i >= 1 || s.isEmpty());
    FUZZ_CHECK(!field.contains(u'"') && !field.contains(u'|'));
    FUZZ_CHECK(field.size() <= s.size());
    if (cortar)
        FUZZ_CHECK(field.isEmpty() || (!isBlankOrControl(field.front()) && !isBlankOrControl(field.back())));
}

// With no double quote and no "|" in the text, the fields joined with the
// separator give the text back, and there is none after the last.
void checkFieldsRejoin(const QString &s, QChar del)
{
    if (s.isEmpty() || s.contains(u'"') || s.contains(u'|'))
        return;
    const int count = static_cast<int>(s.count(del)) + 1;
    if (count > 32)
        return; // every field costs a full call; keep the run fast
    QStringList fields;
    for (int i = 1; i <= count; ++i)
        fields << funciones::saco_campo(s, i, del, false);
    FUZZ_CHECK(fields.join(del) == s);
    FUZZ_CHECK(funciones::saco_campo(s, count + 1, del, false).isEmpty());
}

void checkStrQuoted(const QString &s, bool replaceQuote, bool btrim)
{
    const QString copy(s.constData(), s.size());
    const QString q = funciones::StrQuoted(s, replaceQuote, btrim);
    FUZZ_CHECK(s == copy);
    FUZZ_CHECK(q.size() >= 2 && q.size() <= s.size() + 2);
    FUZZ_CHECK(q.front() == u'\'' && q.back() == u'\'');
    const QStringView inner = QStringView(q).mid(1, q.size() - 2);
    FUZZ_CHECK(!inner.contains(u'\'') && !inner.contains(u'`'));
    if (replaceQuote)
        FUZZ_CHECK(!inner.contains(u'"'));
    FUZZ_CHECK(funciones::StrQuoted(q, replaceQuote, btrim) == q);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const char16_t flags = input.takeUnit();
    const QChar del(input.takeUnit());
    const qint16 number = static_cast<qint16>(input.takeUnit());
    const int i = number == std::numeric_limits<qint16>::min() ? std::numeric_limits<int>::min()
                                                               : number;
    const QString s = input.rest();

    checkSacoCampo(s, i, del, flags & 0x1);
    checkSacoCampo(s, 1, u'.', flags & 0x1);
    checkFieldsRejoin(s, del);
    checkStrQuoted(s, flags & 0x2, flags & 0x4);
    return 0;
}
