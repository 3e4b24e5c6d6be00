// Unattended mode: the switch on the command line, and the program run as a
// process the way a scheduler starts it (no display, "/AUTO"), with a display
// that cannot be opened, or with a display that shows its window.

#include "tests/support/PyFtpServer.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TolvaneSettings.h"
#include "tests/support/Transcript.h"
#include "tests/support/XvfbDisplay.h"

#include "app/Unit1.h"
#include "platform/process/Process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Action = ScriptedFtpServer::Action;
using DataConnection = ScriptedFtpServer::DataConnection;

// The commands of the login with the settings of the tests against the
// scripted server (user "ana", password "x").
QStringList loginCommands()
{
    return loginTranscript(QStringLiteral("127.0.0.1"), QStringLiteral("ana"), QStringLiteral("PASS x"));
}

struct Outcome
{
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// The settings file the program reads in that environment.
QString settingsFileIn(const QProcessEnvironment &env)
{
    const QString windir = env.value(QStringLiteral("WINDIR"));
    return (windir.isEmpty() ? env.value(QStringLiteral("HOME")) + QStringLiteral("/.config") : windir)
        + QStringLiteral("/Tolvane.ini");
}

// ":<n>" for a display number that no X server on this machine holds.
QString unusedDisplay()
{
    for (int n = 100; n < 1000; ++n) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
    }
    return QString();
}

// What the screen of the display shows; a null image when it cannot be taken.
QImage grabScreen(const QString &display, const QString &file)
{
    QProcess grab;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), display);
    grab.setProcessEnvironment(env);
    grab.start(screenGrabBinary(), {file});
    if (!grab.waitForFinished(30000) || grab.exitStatus() != QProcess::NormalExit || grab.exitCode() != 0)
        return QImage();
    return QImage(file);
}

// Whether the screen, black but for the window, shows the window painted: what
// is drawn covers exactly the window's size (a window never painted stays
// black), and its status line holds text. Says what is missing otherwise.
bool windowPainted(const QImage &screen, QSize windowSize, QString *missing)
{
    if (screen.isNull()) {
        *missing = QStringLiteral("no picture of the screen");
        return false;
    }
    const QImage image = screen.convertToFormat(QImage::Format_RGB32);
    QRect drawn;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xffffff) != 0)
                drawn |= QRect(x, y, 1, 1);
        }
    }
    if (drawn.size() != windowSize) {
        *missing = QStringLiteral("drawn area %1x%2, not the window's")
                       .arg(drawn.width()).arg(drawn.height());
        return false;
    }
    // The status line: the window's bottom rows inside its bevel. Its
    // background is its most common colour; text is anything far from it.
    const QRect statusLine(drawn.left() + 2, drawn.bottom() - 18, drawn.width() - 4, 17);
    QHash<QRgb, int> colours;
    for (int y = statusLine.top(); y <= statusLine.bottom(); ++y) {
        for (int x = statusLine.left(); x <= statusLine.right(); ++x)
            ++colours[image.pixel(x, y)];
    }
    QRgb background = 0;
    for (auto it = colours.cbegin(); it != colours.cend(); ++it) {
        if (it.value() > colours.value(background))
            background = it.key();
    }
    int textPixels = 0;
    for (int y = statusLine.top(); y <= statusLine.bottom(); ++y) {
        for (int x = statusLine.left(); x <= statusLine.right(); ++x) {
            if (qAbs(qGray(image.pixel(x, y)) - qGray(background)) > 96)
                ++textPixels;
        }
    }
    if (textPixels < 50) {
        *missing = QStringLiteral("no text in the status line");
        return false;
    }
    return true;
}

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

    void uploadsAndEndsQuietlyFromCron();
    void failures_data();
    void failures();
    void withoutUsableDisplay_data();
    void withoutUsableDisplay();
    void windowPaintedWhileRunning();

private:
    // The test's own environment without a display, the settings folder
    // given by WINDIR.
    QProcessEnvironment withoutDisplay() const;
    // Cron's bare environment: the settings folder is HOME/.config.
    QProcessEnvironment cronEnvironment() const;
    // Runs the program in that environment with the settings given.
    Outcome run(const QStringList &arguments, const QByteArray &settings,
                const QProcessEnvironment &env);
    Outcome run(const QStringList &arguments, const QByteArray &settings)
    {
        return run(arguments, settings, withoutDisplay());
    }
    QString settingsPath() const { return m_settings.filePath(QStringLiteral("Tolvane.ini")); }

    QTemporaryDir m_settings;
    QTemporaryDir m_home;
    QTemporaryDir m_origin;
};

void tst_Unattended::init()
{
    QVERIFY(m_settings.isValid() && m_home.isValid() && m_origin.isValid());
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

QProcessEnvironment tst_Unattended::withoutDisplay() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("WINDIR"), m_settings.path());
    return env;
}

QProcessEnvironment tst_Unattended::cronEnvironment() const
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("LOGNAME"), QStringLiteral("tolvane"));
    env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    // The sanitizers' settings belong to the build under test, not to cron.
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("UBSAN_OPTIONS")}) {
        if (own.contains(name))
            env.insert(name, own.value(name));
    }
    return env;
}

Outcome tst_Unattended::run(const QStringList &arguments, const QByteArray &settings,
                            const QProcessEnvironment &env)
{
    Outcome outcome;
    const QString settingsFile = settingsFileIn(env);
    if (!QDir().mkpath(QFileInfo(settingsFile).path()) || !writeFile(settingsFile, settings))
        return outcome;
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(tolvaneBinary(), arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    outcome.exitCode = process.exitCode();
    outcome.standardOutput = process.readAllStandardOutput();
    outcome.standardError = process.readAllStandardError();
    return outcome;
}

// Cron mails whatever a job prints: a run that went well prints nothing.
void tst_Unattended::uploadsAndEndsQuietlyFromCron()
{
    PyFtpServer server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QVERIFY(QDir().mkpath(server.rootPath() + "/entrada"));
    QByteArray binary;
    for (int i = 0; i < 70000; ++i)
        binary.append(char(i % 251)).append("\r\n\0\r", 4);
    QVERIFY(writeFile(m_origin.filePath("datos.bin"), binary));
    QVERIFY(writeFile(m_origin.filePath("nota.txt"), "hola\n"));

    const QByteArray settings = TolvaneSettings{.usuario = server.user(), .password = server.password(),
                                                .puerto = QString::number(server.port()),
                                                .origen = m_origin.path(), .destino = "entrada"}
                                    .toIni();
    const QProcessEnvironment env = cronEnvironment();
    const Outcome outcome = run({"/auto"}, settings, env);

    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.standardOutput, QByteArray());
    QCOMPARE(outcome.standardError, QByteArray());
    QCOMPARE(readFile(server.rootPath() + "/entrada/datos.bin"), binary);
    QCOMPARE(readFile(server.rootPath() + "/entrada/nota.txt"), QByteArray("hola\n"));
    // The server writes down each command in its own time.
    QTRY_COMPARE(withDataPortMasked(server.commands()),
                 loginTranscript(QStringLiteral("127.0.0.1"), server.user(), QStringLiteral("PASS"))
                     << "CWD entrada" << uploadTranscript("datos.bin") << uploadTranscript("nota.txt") << "QUIT");
    QCOMPARE(readFile(settingsFileIn(env)), settings);
    QCOMPARE(QDir(QFileInfo(settingsFileIn(env)).path()).entryList(QDir::Files), QStringList{"Tolvane.ini"});
}

namespace {

// A row of failures. %P stands for the scripted server's port, %C for a
// port where nothing listens; %O for a folder that holds the file a.bin, %N
// for one that holds a file whose name has the byte 0xFF, not UTF-8. The
// server may get one step wrong (its answer to a verb, or a drop at it) or
// its data connection, and another program may cut the file short while it
// is on its way. Every member has an initializer, so that a row names only
// the members that differ (and the compiler asks for none of the others).
struct UnattendedFailure
{
    QString port = QStringLiteral("%P");
    QString origin = QStringLiteral("%O");
    QString destination = QStringLiteral("pub");
    QString verb{};
    std::optional<Action> action{};
    QByteArray reply{};
    DataConnection dataConnection = DataConnection::Open;
    bool cutMidway = false;
    TForm1::RunOutcome exitCode = TForm1::RunOutcome::StoppedByError;
    QByteArray message{};
    // Every command the server received, the port of PORT masked.
    QStringList commands{};
};

} // namespace

void tst_Unattended::failures_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("verb");
    QTest::addColumn<std::optional<Action>>("action");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<DataConnection>("dataConnection");
    QTest::addColumn<bool>("cutMidway");
    QTest::addColumn<TForm1::RunOutcome>("exitCode");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("commands");
    const auto row = [](const char *name, const UnattendedFailure &r) {
        QTest::newRow(name) << r.port << r.origin << r.destination << r.verb << r.action << r.reply
                            << r.dataConnection << r.cutMidway << r.exitCode << r.message << r.commands;
    };

    // Faults that end by themselves: the program's own time-outs are a minute.
    using RunOutcome = TForm1::RunOutcome;
    const QString greeting = ScriptedFtpServer::Greeting;
    const QByteArray noConnection = "Error al conectarse al FTP Ayuda : ";
    const QByteArray closed = "Connection closed by the server.\n";
    const QByteArray invalid = "Invalid reply from the server.\n";
    const QStringList login = loginCommands();
    const QStringList inPub = login + QStringList{"CWD pub"};
    const QStringList upload = inPub + uploadTranscript("a.bin");
    const QStringList quit{"QUIT"};

    row("nothing listens",
        {.port = "%C", .destination = "", .exitCode = RunOutcome::NotConnected,
         .message = noConnection + "Socket Error # 111 Connection refused.\n"});
    row("missing server folder",
        {.destination = "pub/no", .exitCode = RunOutcome::DirectoryMissing,
         .message = "El directorio 'no' no existe en el FTP\n", .commands = inPub + QStringList{"CWD no"} + quit});
    row("empty origin",
        {.origin = "", .message = "List index out of bounds (-1)\n", .commands = inPub + quit});
    row("upload refused",
        {.destination = "", .verb = "STOR", .action = Action::Reply, .reply = "553 Not allowed.",
         .message = "Not allowed.\n", .commands = login + uploadTranscript("a.bin") + quit});
    row("dropped during login",
        {.verb = "PASS", .action = Action::Drop, .exitCode = RunOutcome::NotConnected,
         .message = noConnection + closed, .commands = login.mid(0, 3)});
    row("greeting not FTP",
        {.verb = greeting, .action = Action::Reply, .reply = "SSH-2.0-OpenSSH_9.2",
         .exitCode = RunOutcome::NotConnected, .message = noConnection + invalid});
    row("greeting of several megabytes",
        {.verb = greeting, .action = Action::Reply, .reply = "220 " + QByteArray(5 << 20, 'x'),
         .exitCode = RunOutcome::NotConnected, .message = noConnection + invalid});
    row("dropped during CWD",
        {.destination = "pub/x", .verb = "CWD", .action = Action::Drop, .exitCode = RunOutcome::DirectoryMissing,
         .message = "El directorio 'pub' no existe en el FTP\nEl directorio 'x' no existe en el FTP\n",
         .commands = inPub});
    row("dropped between PORT and STOR",
        {.verb = "STOR", .action = Action::Drop, .message = closed, .commands = upload});
    row("dropped halfway through the data",
        {.dataConnection = DataConnection::DropHalfway, .message = closed, .commands = upload});
    row("name not UTF-8",
        {.origin = "%N",
         .message = "The file name \"\\xFF.txt\" is not valid UTF-8 and cannot be sent to the server.\n",
         .commands = inPub + quit});
    row("CWD answered with garbage",
        {.verb = "CWD", .action = Action::Reply, .reply = "hello", .exitCode = RunOutcome::DirectoryMissing,
         .message = "El directorio 'pub' no existe en el FTP\n", .commands = inPub});
    row("425 right after 150",
        {.verb = "STOR", .action = Action::Reply,
         .reply = "150 Opening data connection.\r\n425 Cannot open data connection.",
         .message = "Cannot open data connection.\n", .commands = upload + quit});
    row("file cut short while sent",
        {.cutMidway = true, .message = "File \"%O/a.bin\" changed while it was being sent.\n",
         .commands = upload + quit});
}

void tst_Unattended::failures()
{
    QFETCH(QString, port);
    QFETCH(QString, origin);
    QFETCH(QString, destination);
    QFETCH(QString, verb);
    QFETCH(std::optional<Action>, action);
    QFETCH(QByteArray, reply);
    QFETCH(DataConnection, dataConnection);
    QFETCH(bool, cutMidway);
    QFETCH(TForm1::RunOutcome, exitCode);
    QFETCH(QByteArray, message);
    QFETCH(QStringList, commands);

    const quint16 closedPort = ScriptedFtpServer::closedPort();
    ScriptedFtpServer server;
    server.setMissingDirs({"no"});
    if (action)
        server.script(verb, *action, reply);
    server.setDataConnection(dataConnection);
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

    QTemporaryDir undecodableFolder;
    QVERIFY(undecodableFolder.isValid());
    const QByteArray undecodable = QFile::encodeName(undecodableFolder.path()) + "/\xff.txt";
    if (origin == "%N") {
        const int fd = ::open(undecodable.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    // QTemporaryDir cannot name that file, so it would stay behind.
    const auto removeUndecodable = qScopeGuard([&] { ::unlink(undecodable.constData()); });

    port.replace("%P", QString::number(server.port())).replace("%C", QString::number(closedPort));
    origin.replace("%O", m_origin.path()).replace("%N", undecodableFolder.path());
    const QByteArray settings = TolvaneSettings{.puerto = port, .origen = origin, .destino = destination}.toIni();
    const Outcome outcome = run({"x", "/AUTO"}, settings);
    cut.reset();
    message.replace("%O", QFile::encodeName(m_origin.path()));

    QCOMPARE(outcome.exitCode, int(exitCode));
    // The run's own message, one line, and nothing of Qt's.
    QCOMPARE(outcome.standardError, message);
    QCOMPARE(outcome.standardOutput, QByteArray());
    QTRY_COMPARE(server.openConnectionCount(), 0);
    QCOMPARE(withDataPortMasked(server.commands()), commands);
    QCOMPARE(readFile(settingsPath()), settings);
}

void tst_Unattended::withoutUsableDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("deadDisplay");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");

    const QByteArray needsDisplay =
        "tolvane: se necesita una pantalla (DISPLAY o WAYLAND_DISPLAY); sin pantalla, use /AUTO\n";
    // The settings name no port: an unattended run that starts ends at once.
    const QByteArray notConnected = "Error al conectarse al FTP Ayuda : \n";
    QTest::newRow("interactive, no display") << QStringList{"/AUTOX"} << false << 1 << needsDisplay;
    QTest::newRow("interactive, display that cannot be opened")
        << QStringList{"/AUTOX"} << true << 1 << needsDisplay;
    QTest::newRow("unattended, no display") << QStringList{"/AUTO"} << false << 1 << notConnected;
    QTest::newRow("unattended, display that cannot be opened")
        << QStringList{"/AUTO"} << true << 1 << notConnected;
}

// Interactive use needs a display; unattended, the offscreen platform serves.
// Either way the program ends by itself (not with Qt's abort) and prints its
// own message alone.
void tst_Unattended::withoutUsableDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, deadDisplay);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);

    QProcessEnvironment env = withoutDisplay();
    if (deadDisplay) {
        const QString display = unusedDisplay();
        QVERIFY(!display.isEmpty());
        env.insert(QStringLiteral("DISPLAY"), display);
    }
    const Outcome outcome = run(arguments, "[PARAMETROS]\n", env);

    QCOMPARE(outcome.exitCode, exitCode);
    QCOMPARE(outcome.standardError, message);
    QCOMPARE(outcome.standardOutput, QByteArray());
}

// Started with a display, the run shows its window, painted, while it works:
// here while it waits for the server's answer to "CWD". The window opens with
// an empty status line, so text there is a status the run itself painted.
void tst_Unattended::windowPaintedWhileRunning()
{
    XvfbDisplay display(640, 480);
    QVERIFY2(display.isRunning(), qPrintable(display.errorString()));
    ScriptedFtpServer server;
    server.script("CWD", Action::Stall);
    const QByteArray settings =
        TolvaneSettings{.puerto = QString::number(server.port()), .origen = m_origin.path(), .destino = "pub"}
            .toIni();
    QVERIFY(writeFile(settingsPath(), settings));

    QProcess program;
    QProcessEnvironment env = withoutDisplay();
    env.insert(QStringLiteral("DISPLAY"), display.name());
    program.setProcessEnvironment(env);
    program.start(tolvaneBinary(), {"/AUTO"});
    QVERIFY(program.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(server.commands(), loginCommands() << "CWD pub", 30000);

    // The screen is looked at again until it shows the window or the time
    // is up: the display server draws what it is sent in its own time.
    QTemporaryDir pictures;
    QVERIFY(pictures.isValid());
    QString missing;
    const QDeadlineTimer deadline(15000);
    bool painted = false;
    while (!(painted = windowPainted(grabScreen(display.name(), pictures.filePath("screen.png")),
                                     QSize(503, 149), &missing))
           && !deadline.hasExpired())
        QTest::qWait(100);
    QVERIFY2(painted, qPrintable(missing));
    program.kill();
    program.waitForFinished();
}

QTEST_MAIN(tst_Unattended)
#include "tst_unattended.moc"
