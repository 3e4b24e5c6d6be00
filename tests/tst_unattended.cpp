// Unattended mode: the switch on the command line, and the program run as a
// process the way a scheduler starts it (no display, "/AUTO").

#include "PyFtpServer.h"
#include "ScriptedFtpServer.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include "process/Process.h"
#include "Unit1.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

struct Outcome
{
    int exitCode = -1;
    QByteArray standardError;
};

} // namespace

class tst_Unattended : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void autoSwitch_data();
    void autoSwitch();
    void noSwitchLeavesWindowForInteractiveUse();

    void uploadsAndEnds();
    void failures_data();
    void failures();
    void interactiveNeedsDisplay();

private:
    // Runs the program with the settings given, without a display.
    Outcome run(const QStringList &arguments, const QByteArray &settings);
    QString settingsPath() const { return m_settings.filePath(QStringLiteral("Tolvane.ini")); }

    QTemporaryDir m_settings;
    QTemporaryDir m_origin;
};

void tst_Unattended::init()
{
    QVERIFY(m_settings.isValid() && m_origin.isValid());
}

void tst_Unattended::cleanup()
{
    setArguments({});
}

void tst_Unattended::autoSwitch_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("given");
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("/AUTO") << QStringList{"/AUTO"} << true;
    QTest::newRow("/auto") << QStringList{"/auto"} << true;
    QTest::newRow("/aUtO") << QStringList{"/aUtO"} << true;
    QTest::newRow("/AUTO=1") << QStringList{"/AUTO=1"} << true;
    QTest::newRow("/auto=") << QStringList{"/auto="} << true;
    QTest::newRow("/AUTO=yes=no") << QStringList{"/AUTO=yes=no"} << true;
    QTest::newRow("/AUTO|x") << QStringList{"/AUTO|x"} << true;
    QTest::newRow("/AUTOX") << QStringList{"/AUTOX"} << false;
    QTest::newRow("/AUTO1") << QStringList{"/AUTO1"} << false;
    QTest::newRow("AUTO") << QStringList{"AUTO"} << false;
    QTest::newRow("-AUTO") << QStringList{"-AUTO"} << false;
    QTest::newRow("/AUT") << QStringList{"/AUT"} << false;
    QTest::newRow("=/AUTO") << QStringList{"=/AUTO"} << false;
    QTest::newRow("/ AUTO") << QStringList{"/ AUTO"} << false;
    QTest::newRow("trailing blank kept") << QStringList{"/AUTO "} << false;
    QTest::newRow("after another") << QStringList{"x", "/AUTO"} << true;
    QTest::newRow("two others") << QStringList{"x", "y"} << false;
    QTest::newRow("empty argument is none") << QStringList{"", "/AUTO"} << true;
}

void tst_Unattended::autoSwitch()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, given);
    setArguments(QStringList{"tolvane"} + arguments);
    QCOMPARE(TForm1::autoSwitchGiven(), given);
}

void tst_Unattended::noSwitchLeavesWindowForInteractiveUse()
{
    setArguments({"tolvane", "x", "y"});
    TForm1 form;
    form.auto_ = true;
    form.FormActivate(&form);
    QVERIFY(!form.auto_);
    QVERIFY(!form.ftp);
}

Outcome tst_Unattended::run(const QStringList &arguments, const QByteArray &settings)
{
    Outcome outcome;
    if (!writeFile(settingsPath(), settings))
        return outcome;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("WINDIR"), m_settings.path());
    process.setProcessEnvironment(env);
    process.start(tolvaneBinary(), arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    outcome.exitCode = process.exitCode();
    outcome.standardError = process.readAllStandardError();
    return outcome;
}

void tst_Unattended::uploadsAndEnds()
{
    PyFtpServer server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QVERIFY(QDir().mkpath(server.rootPath() + "/entrada"));
    QByteArray binary;
    for (int i = 0; i < 70000; ++i)
        binary.append(char(i % 251)).append("\r\n\0\r", 4);
    QVERIFY(writeFile(m_origin.filePath("datos.bin"), binary));
    QVERIFY(writeFile(m_origin.filePath("nota.txt"), "hola\n"));

    const QByteArray settings = "[PARAMETROS]\nusuario=" + server.user().toUtf8() + "\npassword="
        + server.password().toUtf8() + "\nhost=127.0.0.1\npuerto=" + QByteArray::number(server.port())
        + "\norigen=" + QFile::encodeName(m_origin.path()) + "\ndestino=entrada\n";
    const Outcome outcome = run({"/auto"}, settings);

    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(readFile(server.rootPath() + "/entrada/datos.bin"), binary);
    QCOMPARE(readFile(server.rootPath() + "/entrada/nota.txt"), QByteArray("hola\n"));
    QTRY_VERIFY(server.commands().contains("QUIT"));
    QCOMPARE(readFile(settingsPath()), settings);
    QCOMPARE(QDir(m_settings.path()).entryList(QDir::Files), QStringList{"Tolvane.ini"});
}

void tst_Unattended::failures_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("destination");
    // What the server does wrong: its answer to a verb, or a drop at it.
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("dataConnection");
    // Another program cuts the file short while it is on its way.
    QTest::addColumn<bool>("cutMidway");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("quit");

    // Faults that end by themselves: the program's own time-outs are a minute.
    using Data = ScriptedFtpServer::DataConnection;
    const int open = int(Data::Open);
    const QString greeting = ScriptedFtpServer::Greeting;
    const QByteArray noConnection = "Error al conectarse al FTP Ayuda : ";
    const QByteArray closed = "Connection closed by the server.\n";
    const QByteArray invalid = "Invalid reply from the server.\n";

    QTest::newRow("nothing listens") << "%C" << "%O" << "" << "" << "" << QByteArray() << open << false << 1
        << noConnection + "Socket Error # 111 Connection refused.\n" << false;
    QTest::newRow("missing server folder") << "%P" << "%O" << "pub/no" << "" << "" << QByteArray() << open << false << 2
        << QByteArray("El directorio 'no' no existe en el FTP\n") << true;
    QTest::newRow("empty origin") << "%P" << "" << "pub" << "" << "" << QByteArray() << open << false << 3
        << QByteArray("List index out of bounds (-1)\n") << true;
    QTest::newRow("upload refused") << "%P" << "%O" << "" << "STOR" << "reply" << QByteArray("553 Not allowed.")
        << open << false << 3 << QByteArray("Not allowed.\n") << true;
    QTest::newRow("dropped during login") << "%P" << "%O" << "pub" << "PASS" << "drop" << QByteArray() << open
        << false << 1 << noConnection + closed << false;
    QTest::newRow("greeting not FTP") << "%P" << "%O" << "pub" << greeting << "reply"
        << QByteArray("SSH-2.0-OpenSSH_9.2") << open << false << 1 << noConnection + invalid << false;
    QTest::newRow("greeting of several megabytes") << "%P" << "%O" << "pub" << greeting << "reply"
        << "220 " + QByteArray(5 << 20, 'x') << open << false << 1 << noConnection + invalid << false;
    QTest::newRow("dropped during CWD") << "%P" << "%O" << "pub/x" << "CWD" << "drop" << QByteArray() << open
        << false << 2 << QByteArray("El directorio 'x' no existe en el FTP\n") << false;
    QTest::newRow("dropped between PORT and STOR") << "%P" << "%O" << "pub" << "STOR" << "drop" << QByteArray()
        << open << false << 3 << closed << false;
    QTest::newRow("dropped halfway through the data") << "%P" << "%O" << "pub" << "" << "" << QByteArray()
        << int(Data::DropHalfway) << false << 3 << closed << false;
    QTest::newRow("CWD answered with garbage") << "%P" << "%O" << "pub" << "CWD" << "reply" << QByteArray("hello")
        << open << false << 2 << QByteArray("El directorio 'pub' no existe en el FTP\n") << false;
    QTest::newRow("425 right after 150") << "%P" << "%O" << "pub" << "STOR" << "reply"
        << QByteArray("150 Opening data connection.\r\n425 Cannot open data connection.") << open << false << 3
        << QByteArray("Cannot open data connection.\n") << true;
    QTest::newRow("file cut short while sent") << "%P" << "%O" << "pub" << "" << "" << QByteArray() << open << true
        << 3 << QByteArray("File \"%O/a.bin\" changed while it was being sent.\n") << true;
}

void tst_Unattended::failures()
{
    QFETCH(QString, port);
    QFETCH(QString, origin);
    QFETCH(QString, destination);
    QFETCH(QString, verb);
    QFETCH(QString, action);
    QFETCH(QByteArray, reply);
    QFETCH(int, dataConnection);
    QFETCH(bool, cutMidway);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    QFETCH(bool, quit);

    const quint16 closedPort = ScriptedFtpServer::closedPort();
    ScriptedFtpServer server;
    server.setMissingDirs({"no"});
    if (action == QLatin1String("reply"))
        server.setReply(verb, reply);
    else if (action == QLatin1String("drop"))
        server.dropAt(verb);
    server.setDataConnection(ScriptedFtpServer::DataConnection(dataConnection));
    // Larger than the sockets' buffers hold, so a transfer can be cut halfway.
    const QString file = m_origin.filePath("a.bin");
    QVERIFY(writeFile(file, QByteArray(8 << 20, 'a')));
    std::optional<WhenReceived> cut;
    if (cutMidway) {
        // Far more than the buffers hold, and read slowly until it is cut.
        QVERIFY(QFile::resize(file, qint64(64) << 20));
        server.setDataPace(16 * 1024, 5);
        cut.emplace(server, 256 * 1024, [&] {
            QFile::resize(file, 1 << 20);
            server.setDataPace(0, 0);
        });
    }

    port.replace("%P", QString::number(server.port())).replace("%C", QString::number(closedPort));
    origin.replace("%O", m_origin.path());
    const QByteArray settings = "[PARAMETROS]\nusuario=ana\npassword=x\nhost=127.0.0.1\npuerto="
        + port.toUtf8() + "\norigen=" + origin.toUtf8() + "\ndestino=" + destination.toUtf8() + "\n";
    const Outcome outcome = run({"x", "/AUTO"}, settings);
    cut.reset();
    message.replace("%O", QFile::encodeName(m_origin.path()));

    QCOMPARE(outcome.exitCode, exitCode);
    QVERIFY2(outcome.standardError.endsWith(message), outcome.standardError.constData());
    QTRY_COMPARE(server.openConnectionCount(), 0);
    QCOMPARE(server.commands().contains("QUIT"), quit);
    QCOMPARE(readFile(settingsPath()), settings);
}

void tst_Unattended::interactiveNeedsDisplay()
{
    const Outcome outcome = run({"/AUTOX"}, "[PARAMETROS]\n");
    QVERIFY(outcome.exitCode > 0);
    QVERIFY(outcome.standardError.contains("DISPLAY"));
}

QTEST_MAIN(tst_Unattended)
#include "tst_unattended.moc"
