// The origin rule of the upload run: the folder the files are read from and
// the search pattern, from the origin text as typed.

#include "app/Origin.h"
#include "platform/text/StringList.h"

#include <QTest>

class tst_Origin : public QObject
{
    Q_OBJECT

private slots:
    void folderAndPattern_data();
    void folderAndPattern();
    void noPart_data();
    void noPart();
};

void tst_Origin::folderAndPattern_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("pattern");

    QTest::newRow("folder") << "/datos" << "/datos" << "/datos/*.*";
    QTest::newRow("folder with closing separator") << "/datos/" << "/datos/" << "/datos//*.*";
    QTest::newRow("separator alone") << "/" << "/" << "//*.*";
    QTest::newRow("mask") << "/datos/*.txt" << "/datos/" << "/datos//*.txt";
    QTest::newRow("blanks and controls around") << " \t/datos/*.txt \r\n" << "/datos/" << "/datos//*.txt";
    QTest::newRow("mask alone") << "*.txt" << "" << "/*.txt";
    QTest::newRow("mask from the first two fields") << "/datos/a.b.c" << "/datos/" << "/datos//a.b";
    QTest::newRow("mask with a leading dot") << "/datos/.txt" << "/datos/" << "/datos//.txt";
    QTest::newRow("mask with a closing dot") << "/datos/a." << "/datos/" << "/datos//a.";
    QTest::newRow("folder with a dot is a mask") << "/datos/sub.dir" << "/datos/" << "/datos//sub.dir";
    QTest::newRow("dot in a folder, not in the last part") << "/mis.datos/hoy" << "/mis.datos/hoy"
                                                           << "/mis.datos/hoy/*.*";
    // The blank separates parts as "/" does, so the mask is the text after it.
    QTest::newRow("blank splits the last part") << "/datos/mi lista.txt" << "/datos/mi "
                                                << "/datos/mi /lista.txt";
    QTest::newRow("every occurrence of the mask removed") << "/datos/x.y/x.y" << "/datos//"
                                                          << "/datos///x.y";
    QTest::newRow("mask removed inside a folder name") << "/ca.txt/a.txt" << "/c/" << "/c//a.txt";
    // The quotes group the part but stay in the text the part is removed from.
    QTest::newRow("quoted mask") << "/datos/\"mi lista.txt\"" << "/datos/\"\"" << "/datos/\"\"/mi lista.txt";
}

void tst_Origin::folderAndPattern()
{
    QFETCH(QString, origin);
    QFETCH(QString, ruta);
    QFETCH(QString, pattern);

    const OriginSearch search = originSearch(origin);
    QCOMPARE(search.ruta, ruta);
    QCOMPARE(search.pattern, pattern);
}

// An origin with no part fails at the list's item access, before any search.
void tst_Origin::noPart_data()
{
    QTest::addColumn<QString>("origin");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks and controls only") << " \t\r\n ";
}

void tst_Origin::noPart()
{
    QFETCH(QString, origin);
    try {
        const OriginSearch search = originSearch(origin);
        QFAIL(qPrintable(QStringLiteral("no error, pattern [%1]").arg(search.pattern)));
    } catch (const EStringListError &e) {
        QCOMPARE(e.Message(), QStringLiteral("List index out of bounds (-1)"));
    }
}

QTEST_APPLESS_MAIN(tst_Origin)
#include "tst_origin.moc"
