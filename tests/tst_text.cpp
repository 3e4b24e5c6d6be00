/*
 * Tests the text helpers Trim, UpperCase, Pos, StringReplace and lenientToInt, and the TStringList
 * container, with each table row pinning down one rule, such as which characters count as blanks
 * or where a number stops being read. The port rows cast lenientToInt's result to quint16 to
 * record how a port number comes out of arbitrary text. The TStringList rows cover how
 * setDelimitedText splits, the order of appended items, and the EStringListError raised for an
 * index outside the list. Two helpers in the unnamed namespace turn a list into a QStringList and
 * a throw into a message that can be compared.
 */
#include "platform/text/StringList.h"
#include "platform/text/Text.h"

#include <QTest>

#include <limits>

namespace {

// The message of the EStringListError that call raises, or a note that it
// raised none.
template<typename Call>
QString stringListError(Call call)
{
    // Only EStringListError is caught; any other exception passes through and fails the test,
    // while a call that throws nothing gives a readable mismatch.
    try {
        call();
    } catch (const EStringListError &e) {
        return e.Message();
    }
    return QStringLiteral("<no EStringListError>");
}

// Reads through operator[], so copying also exercises indexing.
QStringList items(const TStringList &list)
{
    QStringList result;
    for (int i = 0; i < list.Count(); ++i)
        result << list[i];
    return result;
}

} // namespace

class tst_Text : public QObject
{
    Q_OBJECT

private slots:
    void trim_data();
    void trim();
    void upperCase_data();
    void upperCase();
    void pos_data();
    void pos();
    void stringReplace_data();
    void stringReplace();
    void lenientToInt_data();
    void lenientToInt();
    void port_data();
    void port();
    void delimitedText_data();
    void delimitedText();
    void delimitedTextEmptiesTheListFirst();
    void keepsOrderAndDuplicates();
    void itemAccessOutOfBounds_data();
    void itemAccessOutOfBounds();
};

void tst_Text::trim_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("blanks only") << QStringLiteral("   ") << QString();
    QTest::newRow("blanks at both ends, inner kept") << QStringLiteral("  a  b  ") << QStringLiteral("a  b");
    // Every code unit up to U+0020 at either end is removed, including U+0000.
    QTest::newRow("control characters, U+0000 included")
        << (QChar(u'\0') + QStringLiteral("\t\r\na\x1f")) << QStringLiteral("a");
    // DEL and the no-break space are above U+0020, so they stay at the ends.
    QTest::newRow("DEL and no-break space stay")
        << QStringLiteral("\u007f x \u00a0") << QStringLiteral("\u007f x \u00a0");
    QTest::newRow("other Unicode spaces stay")
        << QStringLiteral("\u2003x\u3000") << QStringLiteral("\u2003x\u3000");
}

void tst_Text::trim()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Trim(text), expected);
}

void tst_Text::upperCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ascii") << QStringLiteral("/auto=x") << QStringLiteral("/AUTO=X");
    // The backtick and brace sit just before a and just after z, and @ just before A, so only a to
    // z change.
    QTest::newRow("a and z, others kept") << QStringLiteral("az{`@AZ") << QStringLiteral("AZ{`@AZ");
    // Only ASCII letters change: ñ, ú and ß stay as they are.
    QTest::newRow("accented letters kept") << QStringLiteral("ñandú ß") << QStringLiteral("ñANDú ß");
}

void tst_Text::upperCase()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(UpperCase(text), expected);
}

void tst_Text::pos_data()
{
    QTest::addColumn<QString>("sub");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("expected");

    // Positions are 1-based: the first dot in "a.b.c" is at 2.
    QTest::newRow("first of several") << QStringLiteral(".") << QStringLiteral("a.b.c") << qsizetype(2);
    QTest::newRow("at the start") << QStringLiteral("ab") << QStringLiteral("abab") << qsizetype(1);
    QTest::newRow("at the end") << QStringLiteral("c") << QStringLiteral("abc") << qsizetype(3);
    // Zero means not found, which is why positions start at 1.
    QTest::newRow("none") << QStringLiteral(".") << QStringLiteral("readme") << qsizetype(0);
    QTest::newRow("case counts") << QStringLiteral("A") << QStringLiteral("a") << qsizetype(0);
    QTest::newRow("longer than the text") << QStringLiteral("abc") << QStringLiteral("ab") << qsizetype(0);
    // An empty sub gives 0, not 1.
    QTest::newRow("empty sub") << QString() << QStringLiteral("abc") << qsizetype(0);
    QTest::newRow("empty text") << QStringLiteral("a") << QString() << qsizetype(0);
}

void tst_Text::pos()
{
    QFETCH(QString, sub);
    QFETCH(QString, text);
    QFETCH(qsizetype, expected);
    QCOMPARE(Pos(sub, text), expected);
}

void tst_Text::stringReplace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("oldPattern");
    QTest::addColumn<QString>("newPattern");
    QTest::addColumn<QString>("expected");

    // Removing the mask leaves the folder part, trailing separator included.
    QTest::newRow("mask removed from the origin")
        << QStringLiteral("C:/datos/*.txt") << QStringLiteral("*.txt") << QString() << QStringLiteral("C:/datos/");
    QTest::newRow("every occurrence")
        << QStringLiteral("C:/x.y/x.y") << QStringLiteral("x.y") << QString() << QStringLiteral("C://");
    // The first "aa" becomes "b" and the scan resumes at the third a, which cannot match alone,
    // giving "ba".
    QTest::newRow("left to right, no overlap")
        << QStringLiteral("aaa") << QStringLiteral("aa") << QStringLiteral("b") << QStringLiteral("ba");
    QTest::newRow("replacement not searched again")
        << QStringLiteral("abc") << QStringLiteral("b") << QStringLiteral("bb") << QStringLiteral("abbc");
    // Removing the middle "ab" of "aabb" leaves "ab", which is not searched again.
    QTest::newRow("removal that forms a new match is kept")
        << QStringLiteral("aabb") << QStringLiteral("ab") << QString() << QStringLiteral("ab");
    QTest::newRow("case counts")
        << QStringLiteral("aBc") << QStringLiteral("b") << QStringLiteral("x") << QStringLiteral("aBc");
    // An empty pattern leaves the text unchanged rather than inserting between characters.
    QTest::newRow("empty pattern replaces nothing")
        << QStringLiteral("abc") << QString() << QStringLiteral("x") << QStringLiteral("abc");
    QTest::newRow("empty text") << QString() << QStringLiteral("a") << QStringLiteral("b") << QString();
}

void tst_Text::stringReplace()
{
    QFETCH(QString, text);
    QFETCH(QString, oldPattern);
    QFETCH(QString, newPattern);
    QFETCH(QString, expected);
    QCOMPARE(StringReplace(text, oldPattern, newPattern), expected);
}

void tst_Text::lenientToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("expected");

    constexpr qint32 max = std::numeric_limits<qint32>::max();
    constexpr qint32 min = std::numeric_limits<qint32>::min();

    // Only the space counts as a leading blank, as the tab row shows.
    QTest::newRow("leading blanks") << QStringLiteral("  21") << 21;
    QTest::newRow("a tab is no blank") << QStringLiteral("\t21") << 0;
    // The sign is applied when the digits run to the end of the text.
    QTest::newRow("minus read to the end") << QStringLiteral("-21") << -21;
    QTest::newRow("blank after the sign") << QStringLiteral("- 21") << 0;
    QTest::newRow("two signs") << QStringLiteral("+-1") << 0;
    // A sign may come before the hex prefix.
    QTest::newRow("hex after the sign") << QStringLiteral("-$10") << -16;
    QTest::newRow("hex 0X, both letter cases") << QStringLiteral("0XfF") << 255;
    // Reading stops at the first character that is not a digit: "$1g" gives 1.
    QTest::newRow("hex digit beyond f") << QStringLiteral("$1g") << 1;
    QTest::newRow("prefix without digits") << QStringLiteral("0x") << 0;
    QTest::newRow("sign without digits") << QStringLiteral("-") << 0;
    QTest::newRow("blanks only") << QStringLiteral("   ") << 0;
    // The trailing blank stops the read early, so the sign is dropped and the result is 21.
    QTest::newRow("ended early drops the sign") << QStringLiteral("-21 ") << 21;
    QTest::newRow("largest") << QStringLiteral("2147483647") << max;
    QTest::newRow("smallest") << QStringLiteral("-2147483648") << min;
    // Once the value is above 214748364, the next digit is not read.
    QTest::newRow("decimal stop rule") << QStringLiteral("2147483650") << 214748365;
    // Stopped early by the same rule, so the sign is dropped and the value stays positive.
    QTest::newRow("decimal stop rule drops the sign") << QStringLiteral("-2147483650") << 214748365;
    // Nine digits give 214748364, which is not above the limit, so the tenth is read: 2147483649
    // wraps by 2^32 to -2147483647, that is min + 1.
    QTest::newRow("decimal past the range wraps") << QStringLiteral("2147483649") << (min + 1);
    QTest::newRow("hex largest") << QStringLiteral("$7FFFFFFF") << max;
    // Seven digits give 0FFFFFFF, not above the limit, so the eighth is read and FFFFFFFF comes
    // out as -1.
    QTest::newRow("hex all bits") << QStringLiteral("$FFFFFFFF") << -1;
    // Once the value is above 268435455 (0FFFFFFF), the next digit is not read.
    QTest::newRow("hex stop rule") << QStringLiteral("$100000000") << 0x10000000;
}

void tst_Text::lenientToInt()
{
    QFETCH(QString, text);
    QFETCH(qint32, expected);
    QCOMPARE(::lenientToInt(text), expected);
}

void tst_Text::port_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint16>("expected");

    // All give 21: a leading zero is not octal, trailing text is ignored, and $, 0x or a bare x
    // read 15 as hex.
    const QStringList twentyOne = {
        QStringLiteral("21"), QStringLiteral("  21"), QStringLiteral("+21"), QStringLiteral("021"),
        QStringLiteral("21 "), QStringLiteral("21x"), QStringLiteral("21.5"),
        QStringLiteral("$15"), QStringLiteral("0x15"), QStringLiteral("x15"),
    };
    for (const QString &text : twentyOne)
        QTest::addRow("[%s]", qPrintable(text)) << text << quint16(21);
    QTest::newRow("[]") << QString() << quint16(0);
    QTest::newRow("[abc]") << QStringLiteral("abc") << quint16(0);
    // "-1" is read to the end, so -1 keeps its sign and the cast turns it into 65535.
    QTest::newRow("[-1]") << QStringLiteral("-1") << quint16(65535);
    // The x stops the read early, so the sign is dropped and the result is 1.
    QTest::newRow("[-1x]") << QStringLiteral("-1x") << quint16(1);
    QTest::newRow("[65536]") << QStringLiteral("65536") << quint16(0);
    // The cast keeps the low 16 bits: 70000 - 65536 = 4464.
    QTest::newRow("[70000]") << QStringLiteral("70000") << quint16(4464);
}

void tst_Text::port()
{
    QFETCH(QString, text);
    QFETCH(quint16, expected);
    QCOMPARE(static_cast<quint16>(::lenientToInt(text)), expected);
}

void tst_Text::delimitedText_data()
{
    QTest::addColumn<QChar>("delimiter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parts");

    const QChar slash = u'/';
    // Destinations.
    QTest::newRow("pub/entrada") << slash << QStringLiteral("pub/entrada")
                                 << QStringList{"pub", "entrada"};
    // A delimiter at either end gives an empty part there.
    QTest::newRow("/pub/entrada/") << slash << QStringLiteral("/pub/entrada/")
                                   << QStringList{"", "pub", "entrada", ""};
    QTest::newRow("pub//entrada") << slash << QStringLiteral("pub//entrada")
                                  << QStringList{"pub", "", "entrada"};
    // Blanks next to a delimiter do not form parts of their own.
    QTest::newRow("blanks around the delimiter") << slash << QStringLiteral("pub / entrada")
                                                 << QStringList{"pub", "entrada"};
    // A delimiter followed only by blanks gives no empty last part, unlike the trailing slash in
    // "/pub/entrada/".
    QTest::newRow("blank after the last delimiter") << slash << QStringLiteral("pub/ ")
                                                    << QStringList{"pub"};
    // An unquoted blank splits just like the delimiter.
    QTest::newRow("blank separates") << slash << QStringLiteral("mis datos/x")
                                     << QStringList{"mis", "datos", "x"};
    QTest::newRow("quoted part") << slash << QStringLiteral("\"mis datos\"/x")
                                 << QStringList{"mis datos", "x"};
    // Empty text and blanks-only text both give no parts at all.
    QTest::newRow("empty") << slash << QString() << QStringList();
    QTest::newRow("blanks only") << slash << QStringLiteral("   ") << QStringList();
    QTest::newRow("control characters separate") << slash << QStringLiteral("\tpub\r\n/x\x01y")
                                                 << QStringList{"pub", "x", "y"};
    // A doubled quote inside quotes stands for one quote character.
    QTest::newRow("doubled quote inside quotes") << slash << QStringLiteral("\"a\"\"b\"/c")
                                                 << QStringList{"a\"b", "c"};
    QTest::newRow("unclosed quote runs to the end") << slash << QStringLiteral("\"a/b c")
                                                    << QStringList{"a/b c"};
    // Text right after a closing quote starts a new part.
    QTest::newRow("text after the closing quote starts a part") << slash << QStringLiteral("\"a\"b/c")
                                                                << QStringList{"a", "b", "c"};
    QTest::newRow("quote inside a part is plain") << slash << QStringLiteral("a\"b/c")
                                                  << QStringList{"a\"b", "c"};
    // Quoted empty parts are kept, unlike blanks.
    QTest::newRow("empty quoted parts") << slash << QStringLiteral("\"\"/\"\"")
                                        << QStringList{"", ""};
    // Nothing after U+0000 is read.
    QTest::newRow("U+0000 ends the text") << slash << (QStringLiteral("a/b") + QChar(u'\0') + QStringLiteral("/c"))
                                          << QStringList{"a", "b"};
    // With a comma as the delimiter, the slash is an ordinary character.
    QTest::newRow("default delimiter") << QChar(u',') << QStringLiteral("a,b/c")
                                       << QStringList{"a", "b/c"};

    // Origins split at the folder separator: the last part decides the mask.
    QTest::newRow("origin with mask") << slash << QStringLiteral("C:/datos/*.txt")
                                      << QStringList{"C:", "datos", "*.txt"};
    QTest::newRow("origin folder") << slash << QStringLiteral("C:/datos")
                                   << QStringList{"C:", "datos"};
    // A trailing separator gives an empty last part, so no mask.
    QTest::newRow("origin folder with separator") << slash << QStringLiteral("C:/datos/")
                                                  << QStringList{"C:", "datos", ""};
    // An unquoted blank in an origin splits the folder name into two parts.
    QTest::newRow("origin with blank in folder") << slash << QStringLiteral("C:/mis datos/*.txt")
                                                 << QStringList{"C:", "mis", "datos", "*.txt"};
    QTest::newRow("origin with blank in name") << slash << QStringLiteral("C:/datos/mi lista.txt")
                                               << QStringList{"C:", "datos", "mi", "lista.txt"};
    QTest::newRow("origin mask alone") << slash << QStringLiteral("*.txt") << QStringList{"*.txt"};
}

void tst_Text::delimitedText()
{
    QFETCH(QChar, delimiter);
    QFETCH(QString, text);
    QFETCH(QStringList, parts);

    TStringList list;
    list.Delimiter = delimiter;
    list.setDelimitedText(text);
    QCOMPARE(items(list), parts);
}

// Each setDelimitedText call replaces the list's content rather than adding to it.
void tst_Text::delimitedTextEmptiesTheListFirst()
{
    TStringList list;
    list.Delimiter = u'/';
    list.setDelimitedText(QStringLiteral("pub/entrada"));
    list.setDelimitedText(QStringLiteral("x"));
    QCOMPARE(items(list), QStringList{"x"});
    // Empty text leaves the list empty.
    list.setDelimitedText(QString());
    QCOMPARE(list.Count(), 0);
}

// Add appends in call order, keeping duplicates and empty strings, with no sorting.
void tst_Text::keepsOrderAndDuplicates()
{
    TStringList list;
    list.Add(QStringLiteral("b"));
    list.Add(QStringLiteral("a"));
    list.Add(QString());
    list.Add(QStringLiteral("a"));
    QCOMPARE(items(list), (QStringList{"b", "a", "", "a"}));
    // Strings(i) returns the same item as the index operator; index 1 is the first "a".
    QCOMPARE(list.Strings(1), QStringLiteral("a"));
    list.Clear();
    QCOMPARE(list.Count(), 0);
}

void tst_Text::itemAccessOutOfBounds_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");

    // Index -1 on an empty list, the index of the last part when there is none.
    QTest::newRow("empty list, last part") << 0 << -1;
    QTest::newRow("empty list, first part") << 0 << 0;
    QTest::newRow("one past the end") << 2 << 2;
    QTest::newRow("below zero") << 2 << -4;
    // The lowest int appears in the message as given.
    QTest::newRow("lowest index") << 2 << std::numeric_limits<int>::min();
}

void tst_Text::itemAccessOutOfBounds()
{
    QFETCH(int, count);
    QFETCH(int, index);

    TStringList list;
    for (int i = 0; i < count; ++i)
        list.Add(QString::number(i));
    const QString expected = QStringLiteral("List index out of bounds (%1)").arg(index);
    // Both accessors raise the same error with the same message.
    QCOMPARE(stringListError([&] { (void)list.Strings(index); }), expected);
    QCOMPARE(stringListError([&] { (void)list[index]; }), expected);
    // A failed access leaves the list's count unchanged.
    QCOMPARE(list.Count(), count);
}

QTEST_GUILESS_MAIN(tst_Text)
#include "tst_text.moc"
