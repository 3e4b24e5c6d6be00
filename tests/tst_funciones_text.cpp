/*
 * Tests two text helpers from funciones using Qt's data-driven pattern. Each _data slot builds a
 * table of named rows, and the slot of the same name fetches one row at a time and compares the
 * helper's result. saco_campo is checked for picking a field by a one-character separator, with
 * quotes shielding the separator, a '|' that also splits, optional trimming, and an
 * EStringListError for field numbers below one. StrQuoted is checked for wrapping text in
 * apostrophes under its two flags, and for giving back its own output unchanged. A last slot
 * checks that neither helper writes into the caller's string.
 */
#include "platform/text/StringList.h"
#include "shared/funciones.h"

#include <QTest>

#include <limits>

using funciones::saco_campo;
using funciones::StrQuoted;

// QTest runs the private slots in declaration order. Each slot with a _data partner runs once per
// row of that partner's table.
class tst_FuncionesText : public QObject
{
    Q_OBJECT

private slots:
    void sacoCampo_data();
    void sacoCampo();
    void sacoCampoFieldNumberBelowOne_data();
    void sacoCampoFieldNumberBelowOne();
    void strQuoted_data();
    void strQuoted();
    void callersTextUnchanged();
};

namespace {

// A one-character string holding a double quote. Row texts join it in so that the place of each
// quote is plain to see, without escapes.
const QString dq = QStringLiteral("\"");

} // namespace

void tst_FuncionesText::sacoCampo_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("del");
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("cortar");
    QTest::addColumn<QString>("expected");

    const QChar dot = u'.';
    // The separator and cortar default to '.' and false, so most rows give only text, field and
    // expected. The values go into newRow in column order (text, del, field, cortar, expected),
    // which must match the addColumn calls above.
    auto row = [&](const char *name, const QString &text, int field, const QString &expected,
                   QChar del = u'.', bool cortar = false) {
        QTest::newRow(name) << text << del << field << cortar << expected;
    };

    row("*.txt 1", QStringLiteral("*.txt"), 1, QStringLiteral("*"));
    row("*.txt 2", QStringLiteral("*.txt"), 2, QStringLiteral("txt"));
    // A field past the last one gives an empty string, not an error.
    row("*.txt 3, beyond the fields", QStringLiteral("*.txt"), 3, QString());
    row("*.* 2", QStringLiteral("*.*"), 2, QStringLiteral("*"));
    row("a.b.c 3", QStringLiteral("a.b.c"), 3, QStringLiteral("c"));
    row("quoted separator 1", dq + "x.y" + dq + ".z", 1, QStringLiteral("x.y"));
    row("quoted separator 2", dq + "x.y" + dq + ".z", 2, QStringLiteral("z"));
    // The bar splits fields as the separator does, so field 2 of "a|b.c" is the b between them.
    row("bar in the text cuts", QStringLiteral("a|b.c"), 2, QStringLiteral("b"));
    // Quotes do not shield the bar. Inside quotes "a|b" still splits, so b is field 2 and c is
    // field 3.
    row("quoted bar cuts", dq + "a|b" + dq + ".c", 2, QStringLiteral("b"));
    row("quoted bar cuts, 3", dq + "a|b" + dq + ".c", 3, QStringLiteral("c"));
    // Separators that follow each other are not merged: "a..b" has an empty field 2, and b is
    // field 3.
    row("empty middle field", QStringLiteral("a..b"), 2, QString());
    row("empty middle field, 3", QStringLiteral("a..b"), 3, QStringLiteral("b"));
    row("separator first", QStringLiteral(".a"), 1, QString());
    row("separator first, 2", QStringLiteral(".a"), 2, QStringLiteral("a"));
    row("separator last, 2", QStringLiteral("a."), 2, QString());
    row("no separator", QStringLiteral("readme"), 1, QStringLiteral("readme"));
    row("no separator, 2", QStringLiteral("readme"), 2, QString());
    // A quote that is never closed shields the separator up to the end, so "a.b is one field and
    // there is no field 2.
    row("unclosed quote shields", dq + "a.b", 1, QStringLiteral("a.b"));
    row("unclosed quote shields, 2", dq + "a.b", 2, QString());
    // The quote characters are removed, and the quoted part joins its neighbours: a"b.c"d.e gives
    // ab.cd, then e.
    row("quotes inside a field", "a" + dq + "b.c" + dq + "d.e", 1, QStringLiteral("ab.cd"));
    row("quotes inside a field, 2", "a" + dq + "b.c" + dq + "d.e", 2, QStringLiteral("e"));
    row("quote dropped", "x" + dq + "y", 1, QStringLiteral("xy"));
    row("quote alone", dq, 1, QString());
    // Without cortar, blanks around a field are kept.
    row("blanks kept", QStringLiteral(" a . b "), 1, QStringLiteral(" a "));
    row("cortar trims", QStringLiteral(" a . b "), 1, QStringLiteral("a"), dot, true);
    // Trimming runs on the field after its quotes are gone, so blanks that were inside the quotes
    // are trimmed too.
    row("cortar trims after the quotes go", dq + " a " + dq + ".b", 1, QStringLiteral("a"), dot, true);
    row("cortar trims control characters", QStringLiteral("\t\r\n.b"), 1, QString(), dot, true);
    // With empty text, even field 0 or -3 gives an empty string, where non-empty text throws (see
    // sacoCampoFieldNumberBelowOne).
    row("empty text", QString(), 1, QString());
    row("empty text, field 0", QString(), 0, QString());
    row("empty text, field -3", QString(), -3, QString());
    const QChar eq = u'=';
    row("switch with value", QStringLiteral("/AUTO=X"), 1, QStringLiteral("/AUTO"), eq);
    row("switch with bar", QStringLiteral("/AUTO|X"), 1, QStringLiteral("/AUTO"), eq);
    row("switch alone", QStringLiteral("/AUTO"), 1, QStringLiteral("/AUTO"), eq);
    // The separator is compared with case: 'X' splits "aXbxc" but 'x' does not, so field 2 is bxc.
    row("letter separator, case counts", QStringLiteral("aXbxc"), 2, QStringLiteral("bxc"), u'X');
    const QChar bar = u'|';
    row("bar separator, quotes shield nothing", dq + "a|b" + dq, 2, QStringLiteral("b"), bar);
    // The opening quote flips the state before the test for the separator,
    // the closing one after it.
    row("quote separator 1", "a" + dq + "." + dq + "b", 1, QStringLiteral("a."), u'"');
    row("quote separator 2", "a" + dq + "." + dq + "b", 2, QStringLiteral("b"), u'"');
}

void tst_FuncionesText::sacoCampo()
{
    QFETCH(QString, text);
    QFETCH(QChar, del);
    QFETCH(int, field);
    QFETCH(bool, cortar);
    QFETCH(QString, expected);

    // The helper takes its arguments as text, field, separator, cortar, which is not the order of
    // the columns.
    QCOMPARE(saco_campo(text, field, del, cortar), expected);
}

void tst_FuncionesText::sacoCampoFieldNumberBelowOne_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("message");

    // The message names the index field - 1: field 0 gives -1, and field -3 gives -4.
    QTest::newRow("field 0") << QStringLiteral("abc") << 0
                             << QStringLiteral("List index out of bounds (-1)");
    QTest::newRow("field -3") << QStringLiteral("abc") << -3
                              << QStringLiteral("List index out of bounds (-4)");
    QTest::newRow("field 0, several fields") << QStringLiteral("a.b") << 0
                                             << QStringLiteral("List index out of bounds (-1)");
    // The index i - 1 wraps as 32-bit arithmetic does.
    QTest::newRow("lowest field number") << QStringLiteral("abc") << std::numeric_limits<int>::min()
                                         << QStringLiteral("List index out of bounds (2147483647)");
}

void tst_FuncionesText::sacoCampoFieldNumberBelowOne()
{
    QFETCH(QString, text);
    QFETCH(int, field);
    QFETCH(QString, message);

    // If no exception comes, the test fails and shows the result returned.
    try {
        const QString result = saco_campo(text, field, u'.', false);
        QFAIL(qPrintable(QStringLiteral("no error, result [%1]").arg(result)));
    } catch (const EStringListError &e) {
        QCOMPARE(e.Message(), message);
    }
}

void tst_FuncionesText::strQuoted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("replaceQuote");
    QTest::addColumn<bool>("btrim");
    QTest::addColumn<QString>("expected");

    const QString bq = QStringLiteral("`");

    // Empty text still gives a pair of apostrophes.
    QTest::newRow("empty") << QString() << true << true << QStringLiteral("''");
    QTest::newRow("blanks only stay") << QStringLiteral("  ") << true << true << QStringLiteral("'  '");
    // The apostrophe is removed, not doubled. Row "no flags still deletes apostrophes" shows this
    // happens with both flags off as well.
    QTest::newRow("apostrophe deleted") << QStringLiteral("it's") << true << true << QStringLiteral("'its'");
    // With replaceQuote, double quotes inside the text each become a blank, so the blanks around b
    // double up.
    QTest::newRow("inner double quotes made blanks")
        << QString("a " + dq + "b" + dq + " c") << true << true << QStringLiteral("'a  b  c'");
    QTest::newRow("backquotes deleted, then trimmed")
        << QString(" " + bq + "x" + bq + " ") << true << true << QStringLiteral("'x'");
    // A lone double quote becomes one blank, and that blank is kept even with btrim.
    QTest::newRow("one double quote") << dq << true << true << QStringLiteral("' '");
    // Double quotes at both ends are removed, not turned into blanks.
    QTest::newRow("enclosing double quotes") << QString(dq + "abc" + dq) << true << true
                                             << QStringLiteral("'abc'");
    QTest::newRow("no trim") << QString(" " + dq + "x" + dq + " ") << true << false
                             << QStringLiteral("'  x  '");
    QTest::newRow("double quotes kept")
        << QString(" " + dq + "x" + dq + " ") << false << true << QString("'" + dq + "x" + dq + "'");
    QTest::newRow("no flags still deletes apostrophes")
        << QStringLiteral(" 'a' ") << false << false << QStringLiteral("' a '");
    QTest::newRow("both flags") << QStringLiteral(" 'a' ") << true << true << QStringLiteral("'a'");
    // Trimming removes tab and carriage return as well as blanks.
    QTest::newRow("control characters trimmed") << QStringLiteral("\tdir\r") << true << true
                                                << QStringLiteral("'dir'");
    // A no-break space at the end is not trimmed.
    QTest::newRow("no-break space stays") << QStringLiteral("x\u00a0") << true << true
                                          << QStringLiteral("'x\u00a0'");
    // All four flag combinations: text made only of apostrophes and a backquote always comes out
    // as the empty pair.
    for (bool replaceQuote : {false, true}) {
        for (bool btrim : {false, true}) {
            QTest::addRow("only quote characters, %d %d", replaceQuote, btrim)
                << QString("''" + bq) << replaceQuote << btrim << QStringLiteral("''");
        }
    }
}

void tst_FuncionesText::strQuoted()
{
    QFETCH(QString, text);
    QFETCH(bool, replaceQuote);
    QFETCH(bool, btrim);
    QFETCH(QString, expected);

    const QString result = StrQuoted(text, replaceQuote, btrim);
    QCOMPARE(result, expected);
    // A result passed back with the same flags comes back unchanged.
    QCOMPARE(StrQuoted(result, replaceQuote, btrim), result);
}

void tst_FuncionesText::callersTextUnchanged()
{
    // The text is compared with a deep copy, so a write into data shared
    // with the caller would show.
    const QString text = " " + dq + "a.b" + dq + "|'c`.d ";
    // The text holds every character the helpers treat in a special way: quotes, bar, apostrophe,
    // backquote, separator and outer blanks. An in-place edit by either helper would therefore
    // change it.
    const QString copy(text.constData(), text.size());

    (void)saco_campo(text, 1, u'.', true);
    (void)saco_campo(text, 3, u'.', false);
    QCOMPARE(text, copy);
    (void)StrQuoted(text, true, true);
    (void)StrQuoted(text, false, false);
    QCOMPARE(text, copy);
}

// Creates a QCoreApplication and runs every private slot. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_FuncionesText)
#include "tst_funciones_text.moc"
