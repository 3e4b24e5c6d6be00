// The upload run behind the button: status texts, connection, the server
// folders entered, the local files chosen and what the server receives.

#include "tests/support/PyFtpServer.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Transcript.h"

#include "app/Unit1.h"
#include "platform/ftp/IdFTP.h"
#include "platform/ui/Application.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Status texts the run reports through statusChanged; tests compare them exactly. AllSent also
// ends a run that met a missing server folder (see missingDirectoryPartThenExisting), so it is not
// proof that anything was stored.
const QString Connecting = QStringLiteral("Conectando al FTP");
const QString Connected = QStringLiteral("Conectado al FTP!");
const QString Changing = QStringLiteral("Cambiando de directorio en FTP");
const QString AllSent = QStringLiteral("Todos los archivos fueron enviandos al FTP");

// The commands of the login of a form aimed by aim().
QStringList loginCommands()
{
    return loginTranscript(QStringLiteral("127.0.0.1"), QStringLiteral("ana"), QStringLiteral("PASS clave"));
}

// Keeps the lines that start with the prefix, in their order and with duplicates. An empty prefix
// keeps every line. Used to pick the "Subiendo: " statuses out of the full list.
QStringList withPrefix(const QStringList &lines, const QString &prefix)
{
    QStringList found;
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            found << line;
    }
    return found;
}

// Records the text a label shows each time it is painted.
class PaintRecorder : public QObject
{
public:
    // The label keeps a pointer to this filter and the recorder keeps a reference to the caller's
    // list, so the list must outlive the recorder. Both live on the test's stack.
    PaintRecorder(QLabel *label, QStringList &painted)
        : m_label(label)
        , m_painted(painted)
    {
        label->installEventFilter(this);
    }

    // Sees the Paint event before the label paints, so the text read here is the text about to be
    // drawn. A text equal to the last one recorded is skipped: repaints "A", "A", "B" give ["A",
    // "B"]. Returns false so the label still paints.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_label && event->type() == QEvent::Paint
            && (m_painted.isEmpty() || m_painted.last() != m_label->text()))
            m_painted << m_label->text();
        return false;
    }

private:
    QLabel *m_label;
    QStringList &m_painted;
};

} // namespace

class tst_Upload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statusTextsAndCommands();
    void everyStatusPaintedAtOnce();
    void origin_data();
    void origin();
    void onlyPlainFilesGoUp();
    void destination_data();
    void destination();
    void port_data();
    void port();
    void connectionFailure_data();
    void connectionFailure();
    void missingDirectoryPartThenExisting();
    void emptyOriginStopsTheRun();
    void failingUploadStopsTheRun_data();
    void failingUploadStopsTheRun();
    void unattendedShowsNoBox();
    void twoRunsLeaveTwoConnections();
    void wholeRunAgainstRealServer();

private:
    // A form aimed at the scripted server, uploading from the fixture folder.
    void aim(TForm1 &form, const ScriptedFtpServer &server, const QString &origin,
             const QString &destination = QString());
    // An empty name yields the fixture folder's own path.
    QString fixture(const QString &name = QString()) const { return m_dir->filePath(name); }

    // Recreated in init, so each test starts with an empty fixture folder. The pointer lets the
    // old folder be deleted when replaced, since a QTemporaryDir cannot be reassigned.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The text of each box shown, prefixed with "error: " for error boxes, filled by the sink set
    // in init.
    QStringList m_boxes;
    // Every text sent through statusChanged, in order, filled by the connection aim() makes.
    QStringList m_statuses;
};

void tst_Upload::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_boxes.clear();
    m_statuses.clear();
    // The title is dropped; only the kind and the text are kept.
    Application::setBoxSink([this](Application::BoxKind kind, const QString &, const QString &text) {
        m_boxes << (kind == Application::BoxKind::Error ? QStringLiteral("error: ") : QString()) + text;
    });
}

void tst_Upload::cleanup()
{
    // Passes an empty sink in place of the one set in init, whose lambda captures this test's
    // lists.
    Application::setBoxSink({});
}

void tst_Upload::aim(TForm1 &form, const ScriptedFtpServer &server, const QString &origin,
                     const QString &destination)
{
    form.txtUsuario->setText(QStringLiteral("ana"));
    form.txtPasswd->setText(QStringLiteral("clave"));
    form.txtHost->setText(server.address());
    form.txtPuerto->setText(QString::number(server.port()));
    form.txtOrigen->setText(origin);
    form.txtDestino->setText(destination);
    // The connection ends with the form, which each test creates locally, so one test's statuses
    // never reach another.
    connect(&form, &TForm1::statusChanged, this, [this](const QString &t) { m_statuses << t; });
}

void tst_Upload::statusTextsAndCommands()
{
    QVERIFY(writeFile(fixture("a.txt"), "alfa"));
    QVERIFY(writeFile(fixture("b.txt"), "beta"));
    ScriptedFtpServer server;
    TForm1 form;
    aim(form, server, fixture(), QStringLiteral("pub"));

    form.btnConectarClick(&form);

    // Files go up in name order, a.txt before b.txt, each with its own status.
    QCOMPARE(m_statuses, (QStringList{Connecting, Connected, Changing, "Subiendo: a.txt",
                                      "Subiendo: b.txt", AllSent}));
    QCOMPARE(form.statusText(), AllSent);
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(withDataPortMasked(server.commands()),
             loginCommands() << "CWD pub" << uploadTranscript("a.txt") << uploadTranscript("b.txt"));
    QCOMPARE(server.storedFile("a.txt"), QByteArray("alfa"));
    QCOMPARE(server.storedFile("b.txt"), QByteArray("beta"));
    // No QUIT in the transcript and a live connection: a successful run leaves the session open.
    QVERIFY(form.ftp && form.ftp->Connected());
}

// The run keeps the event loop waiting, so each status text must reach the
// screen by itself before the run goes on.
void tst_Upload::everyStatusPaintedAtOnce()
{
    QVERIFY(writeFile(fixture("a.txt"), "a"));
    ScriptedFtpServer server;
    TForm1 form;
    // Clears the activation handler so that showing the form starts nothing before the button is
    // pressed.
    form.OnActivate = {};
    aim(form, server, fixture());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // The first QLabel child of the status bar, where the status text is drawn.
    auto *panel = form.status->findChild<QLabel *>();
    QVERIFY(panel);
    QStringList painted;
    PaintRecorder recorder(panel, painted);
    form.btnConectarClick(&form);

    // Matches m_statuses one for one: had the run only queued repaints, intermediate texts would
    // be lost to the last one.
    QCOMPARE(painted, (QStringList{Connecting, Connected, Changing, "Subiendo: a.txt", AllSent}));
}

// %F stands for the fixture folder; the fixture holds a.txt, b.txt, c.dat,
// a.b, x.y, the folder "mi " with lista.txt and the folder sub.dir with s.txt.
void tst_Upload::origin_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QStringList>("stored");

    // A folder alone uploads its plain files, not what its subfolders hold. The following rows
    // show how the text splits into folder and mask: "a.b.c" matches only a.b, "mi lista.txt"
    // looks for lista.txt in "mi ", and "sub.dir" is taken as a mask that names no file.
    QTest::newRow("folder") << "%F" << QStringList{"a.b", "a.txt", "b.txt", "c.dat", "x.y"};
    QTest::newRow("folder with closing separator") << "%F/" << QStringList{"a.b", "a.txt", "b.txt", "c.dat", "x.y"};
    QTest::newRow("blanks around") << " \t%F/*.txt  " << QStringList{"a.txt", "b.txt"};
    QTest::newRow("mask") << "%F/*.txt" << QStringList{"a.txt", "b.txt"};
    QTest::newRow("mask from the first two fields") << "%F/a.b.c" << QStringList{"a.b"};
    QTest::newRow("blank splits the last part") << "%F/mi lista.txt" << QStringList{"lista.txt"};
    QTest::newRow("every occurrence of the mask removed") << "%F/x.y/x.y" << QStringList{"x.y"};
    QTest::newRow("folder with a dot is a mask") << "%F/sub.dir" << QStringList{};
    QTest::newRow("missing folder") << "%F/nada" << QStringList{};
    QTest::newRow("no match") << "%F/*.zip" << QStringList{};
}

void tst_Upload::origin()
{
    QFETCH(QString, origin);
    QFETCH(QStringList, stored);
    for (const char *name : {"a.txt", "b.txt", "c.dat", "a.b", "x.y"})
        QVERIFY(writeFile(fixture(name), name));
    QVERIFY(QDir().mkpath(fixture("mi ")));
    QVERIFY(writeFile(fixture("mi /lista.txt"), "lista"));
    QVERIFY(QDir().mkpath(fixture("sub.dir")));
    QVERIFY(writeFile(fixture("sub.dir/s.txt"), "s"));

    ScriptedFtpServer server;
    TForm1 form;
    // replace changes origin in place before it is passed, so the placeholder never reaches the
    // form.
    aim(form, server, origin.replace("%F", m_dir->path()));
    form.btnConectarClick(&form);

    QCOMPARE(server.storedFileNames(), stored);
    for (const QString &name : stored)
        QCOMPARE(server.storedFile(name), name == "lista.txt" ? QByteArray("lista") : name.toUtf8());
    QCOMPARE(form.statusText(), AllSent);
    QVERIFY(m_boxes.isEmpty());
}

void tst_Upload::onlyPlainFilesGoUp()
{
    QVERIFY(writeFile(fixture("plain.txt"), "plain"));
    QVERIFY(writeFile(fixture("readonly.txt"), "ro"));
    // Owner read only; the row expects this file to stay behind even though the run could read it.
    QVERIFY(QFile::setPermissions(fixture("readonly.txt"), QFileDevice::ReadOwner));
    QVERIFY(writeFile(fixture(".hidden.txt"), "hidden"));
    QVERIFY(QDir().mkpath(fixture("folder.txt")));
    // A FIFO that a run opened for reading with no writer would block, so uploading it would hang
    // the test instead of failing it.
    QCOMPARE(::mkfifo(QFile::encodeName(fixture("fifo.txt")).constData(), 0644), 0);
    QVERIFY(writeFile(fixture("target"), "target"));
    QVERIFY(QFile::link(fixture("target"), fixture("link.txt")));

    ScriptedFtpServer server;
    TForm1 form;
    aim(form, server, fixture("*.txt"));
    form.btnConectarClick(&form);

    // Read-only, hidden, folder, FIFO and link: of these only the link goes up, carrying its
    // target's contents under the link's own name.
    QCOMPARE(server.storedFileNames(), (QStringList{"link.txt", "plain.txt"}));
    QCOMPARE(server.storedFile("link.txt"), QByteArray("target"));
    QCOMPARE(withPrefix(m_statuses, "Subiendo: "), (QStringList{"Subiendo: link.txt", "Subiendo: plain.txt"}));
}

void tst_Upload::destination_data()
{
    // The destination splits on "/" and on blanks into one CWD per non-empty part; double quotes
    // keep a blank inside a part.
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QStringList>("changes");
    QTest::newRow("two parts") << "pub/entrada" << QStringList{"CWD pub", "CWD entrada"};
    QTest::newRow("leading and closing separator") << "/pub/entrada/" << QStringList{"CWD pub", "CWD entrada"};
    QTest::newRow("empty part") << "pub//entrada" << QStringList{"CWD pub", "CWD entrada"};
    QTest::newRow("blanks around separator") << "pub / entrada" << QStringList{"CWD pub", "CWD entrada"};
    QTest::newRow("blank after separator") << "pub/ " << QStringList{"CWD pub"};
    QTest::newRow("blank separates") << "mis datos/x" << QStringList{"CWD mis", "CWD datos", "CWD x"};
    QTest::newRow("quoted part") << "\"mis datos\"/x" << QStringList{"CWD mis datos", "CWD x"};
    // Empty or blank destinations send no CWD, and the upload lands in the login folder.
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("blanks only") << "   " << QStringList{};
}

void tst_Upload::destination()
{
    QFETCH(QString, destination);
    QFETCH(QStringList, changes);
    QVERIFY(writeFile(fixture("a.txt"), "a"));
    ScriptedFtpServer server;
    TForm1 form;
    aim(form, server, fixture(), destination);
    form.btnConectarClick(&form);

    // Login, the CWDs of the row, then the upload, with no QUIT after it.
    QCOMPARE(withDataPortMasked(server.commands()), loginCommands() << changes << uploadTranscript("a.txt"));
    QCOMPARE(server.storedFileNames(), QStringList{"a.txt"});
    QCOMPARE(form.statusText(), AllSent);
}

// %P stands for the server's port.
void tst_Upload::port_data()
{
    // All rows must still reach the server. %H is the port in hexadecimal and %W adds 3 × 65536:
    // for port 2121, "%W" is "198729", which wraps back to 2121.
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "%P";
    QTest::newRow("leading blanks") << "  %P";
    QTest::newRow("plus") << "+%P";
    QTest::newRow("leading zero") << "0%P";
    QTest::newRow("trailing letter") << "%Px";
    QTest::newRow("trailing blank") << "%P ";
    QTest::newRow("decimals") << "%P.5";
    QTest::newRow("hexadecimal") << "$%H";
    QTest::newRow("0x") << "0x%H";
    QTest::newRow("modulo 65536") << "%W";
}

void tst_Upload::port()
{
    QFETCH(QString, text);
    ScriptedFtpServer server;
    TForm1 form;
    aim(form, server, fixture());
    // Only %P, %H or %W appears in a row, so the order of the replacements does not matter.
    text.replace("%P", QString::number(server.port()))
        .replace("%H", QString::number(server.port(), 16))
        .replace("%W", QString::number(65536 * 3 + server.port()));
    form.txtPuerto->setText(text);
    form.btnConectarClick(&form);

    // One connection only: the text was read as the server's own port on the first try.
    QCOMPARE(server.connectionCount(), 1);
    QCOMPARE(form.statusText(), AllSent);
    QVERIFY(m_boxes.isEmpty());
}

void tst_Upload::connectionFailure_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    // The box joins its two lines with "\r"; the socket error text carries its own "\r\n".
    QTest::addColumn<QString>("box");
    // What the two servers received, the refusing one first.
    QTest::addColumn<QStringList>("commands");
    const QStringList none;
    QTest::newRow("empty port") << "127.0.0.1" << "" << "Error al conectarse al FTP\rAyuda : " << none;
    QTest::newRow("port 65536") << "127.0.0.1" << "65536" << "Error al conectarse al FTP\rAyuda : " << none;
    QTest::newRow("letters") << "127.0.0.1" << "abc" << "Error al conectarse al FTP\rAyuda : " << none;
    QTest::newRow("empty host") << "" << "%P" << "Error al conectarse al FTP\rAyuda : " << none;
    QTest::newRow("nothing listens") << "127.0.0.1" << "%C"
        << "Error al conectarse al FTP\rAyuda : Socket Error # 111\r\nConnection refused." << none;
    // The refusing server gets the login up to PASS, answers 530, then receives QUIT; the rows
    // that never connect leave both servers silent.
    QTest::newRow("login refused") << "127.0.0.1" << "%R"
        << "Error al conectarse al FTP\rAyuda : Login incorrect." << loginCommands().mid(0, 3) + QStringList{"QUIT"};
}

void tst_Upload::connectionFailure()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, box);
    QFETCH(QStringList, commands);

    const quint16 closedPort = ScriptedFtpServer::closedPort();
    // Both servers exist in every row, so the commands of either can be checked even when the port
    // names neither.
    ScriptedFtpServer server;
    ScriptedFtpServer refusing;
    refusing.script("PASS", ScriptedFtpServer::Action::Reply, "530 Login incorrect.");

    TForm1 form;
    aim(form, server, fixture());
    form.txtHost->setText(host);
    form.txtPuerto->setText(port.replace("%P", QString::number(server.port()))
                                .replace("%C", QString::number(closedPort))
                                .replace("%R", QString::number(refusing.port())));
    form.btnConectarClick(&form);

    QCOMPARE(m_boxes, QStringList{box});
    QCOMPARE(m_statuses, QStringList{Connecting});
    // form.ftp is dereferenced even here: a failed run still leaves a client object behind.
    QVERIFY(!form.ftp->Connected());
    // The client may close before the server has read "QUIT".
    QTRY_COMPARE(refusing.commands() + server.commands(), commands);
    QCOMPARE(form.lastRunOutcome(), TForm1::RunOutcome::NotConnected);
}

void tst_Upload::missingDirectoryPartThenExisting()
{
    QVERIFY(writeFile(fixture("a.txt"), "a"));
    ScriptedFtpServer server;
    server.setMissingDirs({"no", "it's"});
    TForm1 form;
    aim(form, server, fixture(), QStringLiteral("no/pub/it's"));
    form.btnConectarClick(&form);

    // The apostrophe is dropped from the name in the box, while the CWD below is sent with it.
    QCOMPARE(m_boxes, (QStringList{"El directorio 'no' no existe en el FTP",
                                   "El directorio 'its' no existe en el FTP"}));
    // The run goes on past a missing folder, yet sends no upload afterwards, although a.txt is in
    // the fixture.
    QCOMPARE(server.commands(), loginCommands() << "CWD no" << "CWD pub" << "CWD it's");
    QCOMPARE(m_statuses, (QStringList{Connecting, Connected, Changing, AllSent}));
    QCOMPARE(form.lastRunOutcome(), TForm1::RunOutcome::DirectoryMissing);
}

void tst_Upload::emptyOriginStopsTheRun()
{
    ScriptedFtpServer server;
    TForm1 form;
    aim(form, server, QStringLiteral(" \t "), QStringLiteral("pub"));
    // Goes through the button's click signal rather than calling the handler.
    form.btnConectar->click();

    // Blanks alone as origin stop the run with this error after CWD pub; the connection stays
    // open.
    QCOMPARE(m_boxes, QStringList{"error: List index out of bounds (-1)"});
    QCOMPARE(form.statusText(), Changing);
    QVERIFY(form.ftp->Connected());
}

void tst_Upload::failingUploadStopsTheRun_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("stores"); // the STOR commands sent
    QTest::newRow("file gone before it is read") << "removed"
        << "error: Cannot open file \"%F//a.txt\". No such file or directory." << "Subiendo: a.txt"
        << QStringList{};
    QTest::newRow("server refuses the store") << "refused" << "error: Not allowed." << "Subiendo: a.txt"
        << QStringList{"STOR a.txt"};
    // Byte 0xFF: not UTF-8. The name sorts first, as "\xFF.txt".
    QTest::newRow("name not UTF-8") << "undecodable"
        << "error: The file name \"\\xFF.txt\" is not valid UTF-8 and cannot be sent to the server."
        << "Subiendo: \\xFF.txt" << QStringList{};
}

void tst_Upload::failingUploadStopsTheRun()
{
    QFETCH(QString, fault);
    QFETCH(QString, box);
    QFETCH(QString, status);
    QFETCH(QStringList, stores);
    QVERIFY(writeFile(fixture("a.txt"), "a"));
    QVERIFY(writeFile(fixture("b.txt"), "b"));
    // Built as bytes: the name is not UTF-8, so it cannot round-trip through a QString path.
    const QByteArray undecodable = QFile::encodeName(fixture()) + "/\xff.txt";
    if (fault == "undecodable") {
        const int fd = ::open(undecodable.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    // QTemporaryDir cannot name that file, so it would stay behind.
    const auto removeUndecodable = qScopeGuard([&] { ::unlink(undecodable.constData()); });
    ScriptedFtpServer server;
    if (fault == "refused")
        server.script("STOR", ScriptedFtpServer::Action::Reply, "553 Not allowed.");
    TForm1 form;
    aim(form, server, fixture("*.txt"));
    // The file goes away between the search and its upload.
    if (fault == "removed") {
        // The status "Subiendo: a.txt" comes before the file is opened, so removing it here leaves
        // the search's result pointing at nothing.
        connect(&form, &TForm1::statusChanged, this, [this](const QString &t) {
            if (t == "Subiendo: a.txt")
                QFile::remove(fixture("a.txt"));
        });
    }
    form.btnConectar->click();

    // Only one box, though b.txt also matches: the first failure ends the run.
    QCOMPARE(m_boxes, QStringList{box.replace("%F", m_dir->path())});
    QCOMPARE(form.statusText(), status);
    QStringList expected = loginCommands();
    for (const QString &store : stores)
        expected << LoopbackPortMasked << store;
    QCOMPARE(withDataPortMasked(server.commands()), expected);
    QVERIFY(server.storedFileNames().isEmpty());
}

void tst_Upload::unattendedShowsNoBox()
{
    ScriptedFtpServer server;
    server.setMissingDirs({"no"});
    TForm1 form;
    aim(form, server, fixture(), QStringLiteral("no"));
    // With auto_ set, neither the missing folder of the first run nor the empty port of the second
    // shows a box.
    form.auto_ = true;
    form.btnConectarClick(&form);
    form.txtPuerto->clear();
    form.btnConectarClick(&form);

    QVERIFY(m_boxes.isEmpty());
    // The second run stops after Connecting: the emptied port fails before any connection, so the
    // server sees only the first run's commands.
    QCOMPARE(m_statuses, (QStringList{Connecting, Connected, Changing, AllSent, Connecting}));
    QCOMPARE(server.commands(), loginCommands() << "CWD no");
}

void tst_Upload::twoRunsLeaveTwoConnections()
{
    ScriptedFtpServer server;
    TForm1 form;
    aim(form, server, fixture());
    form.btnConectarClick(&form);
    // Kept to show that the second run makes a new client; the form parents the first, so it stays
    // valid until the form goes.
    TIdFTP *first = form.ftp;
    form.btnConectarClick(&form);

    QVERIFY(form.ftp != first);
    QCOMPARE(first->parent(), &form);
    QVERIFY(first->Connected());
    QCOMPARE(server.connectionCount(), 2);
    QTRY_COMPARE(server.openConnectionCount(), 2);
    // Neither run ends its connection: no "QUIT".
    QCOMPARE(server.commands(), loginCommands() + loginCommands());
}

void tst_Upload::wholeRunAgainstRealServer()
{
    PyFtpServer server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QVERIFY(QDir().mkpath(server.rootPath() + "/pub/entrada"));

    QByteArray binary;
    // Every step adds one byte plus "\r\n" (when i % 5 is 0) or "\n\r\0": 60000 × 3 + 240000 × 4 =
    // 1140000 bytes. Any line-end or NUL conversion on the way would change them.
    for (int i = 0; i < 300000; ++i)
        binary.append(char(i * 7 % 256)).append(i % 5 == 0 ? "\r\n" : "\n\r\0", i % 5 == 0 ? 2 : 3);
    QVERIFY(writeFile(fixture("datos.bin"), binary));
    // An empty file and names outside ASCII must arrive unchanged.
    QVERIFY(writeFile(fixture("vacío.txt"), ""));
    QVERIFY(writeFile(fixture("año.txt"), "línea\r\n"));

    TForm1 form;
    form.txtUsuario->setText(server.user());
    form.txtPasswd->setText(server.password());
    form.txtHost->setText(QStringLiteral("127.0.0.1"));
    form.txtPuerto->setText(QString::number(server.port()));
    form.txtOrigen->setText(m_dir->path());
    form.txtDestino->setText(QStringLiteral("/pub/entrada/"));
    form.btnConectar->click();

    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(form.statusText(), AllSent);
    const QDir landed(server.rootPath() + "/pub/entrada");
    // Sorted by name, the three files and nothing else.
    QCOMPARE(landed.entryList(QDir::Files, QDir::Name),
             (QStringList{"año.txt", "datos.bin", "vacío.txt"}));
    for (const QString &name : landed.entryList(QDir::Files)) {
        QFile got(landed.filePath(name));
        QFile sent(fixture(name));
        QVERIFY(got.open(QIODevice::ReadOnly) && sent.open(QIODevice::ReadOnly));
        // Byte for byte, each stored file against its source.
        QCOMPARE(got.readAll(), sent.readAll());
    }
}

// The Q_OBJECT class sits in this source file, so its moc output is included here.
QTEST_MAIN(tst_Upload)
#include "tst_upload.moc"
