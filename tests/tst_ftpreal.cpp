// The FTP client against a real server (pyftpdlib): files arrive byte for
// byte, whatever their bytes and names.

#include "platform/ftp/FtpErrors.h"
#include "platform/ftp/IdFTP.h"
#include "tests/support/PyFtpServer.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Transcript.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Points the client at the server's loopback port with the server's account and a 20000 ms read
// timeout.
void setUp(TIdFTP &ftp, const PyFtpServer &server)
{
    ftp.Host = QStringLiteral("127.0.0.1");
    ftp.Port = server.port();
    ftp.Username = server.user();
    ftp.Password = server.password();
    ftp.ReadTimeoutMs = 20000;
}

// The commands of a login as the server records them (the password left out).
QStringList loginCommands(const PyFtpServer &server)
{
    return loginTranscript(QStringLiteral("127.0.0.1"), server.user(), QStringLiteral("PASS"));
}

} // namespace

class tst_FtpReal : public QObject
{
    Q_OBJECT

private slots:
    void uploadsByteForByte();
    void refusals();
};

void tst_FtpReal::uploadsByteForByte()
{
    PyFtpServer server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QVERIFY(QDir(server.rootPath()).mkpath("sub/dir"));
    QTemporaryDir local;
    QVERIFY(local.isValid());

    // Every byte a text-mode transfer would touch, then over 1 MiB of noise.
    static const char awkward[] = "line\r\nlone LF\nlone CR\rNUL\0end\r\r\n\n\r\x1a\xff";
    // sizeof counts the array's closing NUL, so one byte is taken off; the inner NUL survives
    // because the length is given explicitly.
    QByteArray binary(awkward, sizeof awkward - 1);
    // The fixed seed 7 makes the noise the same on every run; the loop stops at 1536 KiB plus 3
    // bytes, so the size is not a round multiple.
    QRandomGenerator random(7);
    while (binary.size() < 1536 * 1024 + 3)
        binary.append(char(random.bounded(256)));
    const QString nonAscii = u"Ñandú ünïcödé 名前.bin"_qs;
    const QByteArray small("Grüße\n");

    TIdFTP ftp;
    setUp(ftp, server);
    ftp.Connect();
    ftp.ChangeDir(QStringLiteral("sub"));
    ftp.ChangeDir(QStringLiteral("dir"));
    // The empty upload checks that a zero-byte file is still created on the server.
    ftp.Put(writeFile(local, "binario.bin", binary), QStringLiteral("binario.bin"), false, -1);
    ftp.Put(writeFile(local, "vacio.txt", QByteArray()), QStringLiteral("vacio.txt"), false, -1);
    ftp.Put(writeFile(local, "local.txt", small), nonAscii, false, -1);
    ftp.Disconnect();
    QVERIFY(!ftp.Connected());

    const QString folder = server.rootPath() + "/sub/dir/";
    QVERIFY(readFile(folder + "binario.bin") == binary);
    QCOMPARE(readFile(folder + "vacio.txt"), QByteArray());
    // The existence check separates an empty file from a missing one, which the empty-content
    // compare above cannot be relied on to do.
    QVERIFY(QFileInfo::exists(folder + "vacio.txt"));
    QCOMPARE(readFile(folder + nonAscii), small);
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             (QStringList{"binario.bin", "vacio.txt", nonAscii}));

    // The server writes down each command in its own time.
    QTRY_COMPARE(withDataPortMasked(server.commands()),
                 loginCommands(server) << "CWD sub" << "CWD dir" << uploadTranscript("binario.bin")
                                       << uploadTranscript("vacio.txt") << uploadTranscript(nonAscii) << "QUIT");
    // The password must appear in no recorded command at all.
    QVERIFY(!server.commands().join('\n').contains(server.password()));
}

void tst_FtpReal::refusals()
{
    PyFtpServer server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));

    TIdFTP wrong;
    setUp(wrong, server);
    // A wrong password is expected to make Connect throw EFtpReplyError with reply code 530 and
    // leave the client disconnected.
    wrong.Password = QStringLiteral("otra");
    try {
        wrong.Connect();
        QFAIL("a wrong password was accepted");
    } catch (const EFtpReplyError &e) {
        QCOMPARE(e.ReplyCode(), 530);
        QVERIFY(!e.Message().isEmpty());
    }
    QVERIFY(!wrong.Connected());
    // The next connection starts once the server has written down this one.
    const QStringList refused = loginCommands(server).mid(0, 3) << "QUIT";
    QTRY_COMPARE(server.commands(), refused);

    TIdFTP ftp;
    setUp(ftp, server);
    ftp.Connect();
    try {
        // A 550 on CWD is thrown as EFtpReplyError but leaves the connection open, as the
        // Connected check after it shows.
        ftp.ChangeDir(QStringLiteral("no existe"));
        QFAIL("a missing folder was entered");
    } catch (const EFtpReplyError &e) {
        QCOMPARE(e.ReplyCode(), 550);
    }
    QVERIFY(ftp.Connected());
    ftp.Disconnect();
    // The full log is the refused session, then the second login, the failed CWD and QUIT, all
    // recorded by the same server.
    QTRY_COMPARE(server.commands(), refused + loginCommands(server) << "CWD no existe" << "QUIT");
}

QTEST_APPLESS_MAIN(tst_FtpReal)
#include "tst_ftpreal.moc"
