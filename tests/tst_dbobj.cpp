#include "shared/DBobj.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <memory>
#include <type_traits>

using namespace DBobj;

static_assert(sizeof(TDBAccess) == 1);
static_assert(std::is_unsigned_v<std::underlying_type_t<TDBAccess>>);
static_assert(BDAdo == 0 && BDSqlConn == 1 && BDFireDac == 2 && BDParadox == 3 && BDBDE == 4
              && BDInterbase == 5 && BDUnDefined == 6);
static_assert(gcrNone == 0 && gcrDefault == 1 && gcrHourGlass == 2 && gcrSQLWait == 3
              && gcrAppWait == 4);

// The module's start-up has already run once, before main(), as it does in the
// program; the tests observe that and then drive the two sections by hand.
// They run in order: runOnceRule leaves the module shut down.
class tst_DBobj : public QObject
{
    Q_OBJECT

private slots:
    void startUpRanBeforeMain();
    void cursorOutlivesWindow();
    void runOnceRule();
};

static void fillParameters()
{
    DBParameters.Alias = QStringLiteral("alias");
    DBParameters.Username = QStringLiteral("user");
    DBParameters.Password = QStringLiteral("secret");
    DBParameters.Tipo = BDFireDac;
    DBParameters.Server = QStringLiteral("server");
    DBParameters.Path = QStringLiteral("/data/db");
    DBParameters.UniDirectional = true;
}

static bool parametersFilled()
{
    return DBParameters.Alias == QLatin1String("alias") && DBParameters.Username == QLatin1String("user")
        && DBParameters.Password == QLatin1String("secret") && DBParameters.Tipo == BDFireDac
        && DBParameters.Server == QLatin1String("server")
        && DBParameters.Path == QLatin1String("/data/db") && DBParameters.UniDirectional;
}

static bool textsEmpty()
{
    return DBParameters.Alias.isEmpty() && DBParameters.Username.isEmpty()
        && DBParameters.Password.isEmpty() && DBParameters.Server.isEmpty()
        && DBParameters.Path.isEmpty();
}

void tst_DBobj::startUpRanBeforeMain()
{
    QVERIFY(LogsQuerys);
    QCOMPARE(LogsQuerys->Count(), 0);

    QVERIFY(FDBWaitCursor);
    QCOMPARE(FDBWaitCursor->parent(), nullptr);
    QCOMPARE(FDBWaitCursor->ScreenCursor(), gcrSQLWait);
    QVERIFY(FDBWaitCursor->objectName().isEmpty());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    QVERIFY(textsEmpty());
    QCOMPARE(DBParameters.Tipo, BDAdo);
    QCOMPARE(DBParameters.UniDirectional, false);
}

void tst_DBobj::cursorOutlivesWindow()
{
    const QPointer<TFDGUIxWaitCursor> cursor = FDBWaitCursor;
    auto window = std::make_unique<QWidget>();
    window->show();
    window.reset();
    QVERIFY(cursor);
    QCOMPARE(FDBWaitCursor, cursor.data());
}

void tst_DBobj::runOnceRule()
{
    TStringList *const list = LogsQuerys;
    TFDGUIxWaitCursor *const cursor = FDBWaitCursor;
    const QPointer<TFDGUIxWaitCursor> cursorAlive = cursor;
    fillParameters();
    LogsQuerys->Add(QStringLiteral("SELECT 1"));

    // A second start-up creates nothing; the shut-down that matches it
    // releases nothing.
    initialization();
    QCOMPARE(LogsQuerys, list);
    QCOMPARE(FDBWaitCursor, cursor);
    finalization();
    QVERIFY(parametersFilled());

    // The shut-down that matches the process's start-up releases the texts
    // only: the kind, the flag and both objects stay, the list keeps its line.
    finalization();
    QVERIFY(textsEmpty());
    QCOMPARE(DBParameters.Tipo, BDFireDac);
    QCOMPARE(DBParameters.UniDirectional, true);
    QCOMPARE(LogsQuerys, list);
    QCOMPARE(LogsQuerys->Count(), 1);
    QCOMPARE(FDBWaitCursor, cursor);
    QVERIFY(cursorAlive);

    // A shut-down with no start-up before it changes nothing, and the
    // start-up that balances it creates nothing.
    fillParameters();
    finalization();
    QVERIFY(parametersFilled());
    initialization();
    QCOMPARE(LogsQuerys, list);
    QCOMPARE(FDBWaitCursor, cursor);
}

QTEST_MAIN(tst_DBobj)
#include "tst_dbobj.moc"
