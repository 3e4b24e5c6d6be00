// The FTP client's pure parts: reading replies line by line, the data-port
// command and the encoding of command arguments.

#include "platform/ftp/FtpCommands.h"
#include "platform/ftp/FtpErrors.h"
#include "platform/ftp/FtpMessages.h"
#include "platform/ftp/FtpReply.h"

#include <QtTest>

#include <sys/socket.h>

// Table-driven tests: each _data slot fills rows that Qt Test feeds one at a time to the slot of
// the same name, which reads the columns back with QFETCH and runs one check per row.
class tst_FtpProtocol : public QObject
{
    Q_OBJECT

private slots:
    void replyReader_data();
    void replyReader();
    void dataPortCommand_data();
    void dataPortCommand();
    void encodeCommandText_data();
    void encodeCommandText();
};

// Lines fed one by one: the line whose feed first says the reply is complete
// (counted from 1; 0 when none does), then the reply as it stands.
void tst_FtpProtocol::replyReader_data()
{
    // Each row lists the lines fed in order, the 1-based feed that first reports the reply
    // complete, the code expected (0 for a reply that is not valid) and the text, whose lines are
    // joined with CR LF after the code and separator are cut.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("completeAt");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("one line") << QStringList{"220 Service ready."} << 1 << 220 << "Service ready.";
    QTest::newRow("CR LF end") << QStringList{"220 Service ready.\r\n"} << 1 << 220 << "Service ready.";
    QTest::newRow("LF end") << QStringList{"220 Service ready.\n"} << 1 << 220 << "Service ready.";
    QTest::newRow("code alone") << QStringList{"200"} << 1 << 200 << "";
    QTest::newRow("code and blank") << QStringList{"200 "} << 1 << 200 << "";
    QTest::newRow("text keeps inner blanks") << QStringList{"550  two  blanks "} << 1 << 550 << " two  blanks ";
    // A dash after the code opens a multi-line reply, so the first line alone never completes it;
    // its trailing CR LF is stripped from the text.
    QTest::newRow("multi-line, first line only") << QStringList{"211-Features:\r\n"} << 0 << 211 << "Features:";
    QTest::newRow("multi-line, not ended yet")
        << QStringList{"211-Features:\r\n", " UTF8\r\n"} << 0 << 211 << "Features:\r\n UTF8";
    QTest::newRow("multi-line, ended")
        << QStringList{"211-Features:\r\n", " UTF8\r\n", "211 End\r\n"} << 3 << 211 << "Features:\r\n UTF8\r\nEnd";
    // Lines ending in a bare LF still come out joined with CR LF, so the text does not depend on
    // the server's line endings.
    QTest::newRow("multi-line, LF ends")
        << QStringList{"211-Features:\n", " UTF8\n", "211 End\n"} << 3 << 211 << "Features:\r\n UTF8\r\nEnd";
    QTest::newRow("RFC 959 example")
        << QStringList{"123-First line", "Second line", "  234 A line beginning with numbers", "123 The last line"}
        << 4 << 123 << "First line\r\nSecond line\r\n  234 A line beginning with numbers\r\nThe last line";
    QTest::newRow("inner lines with the code and a dash")
        << QStringList{"230-Welcome.", "230-Quota: none.", "230 Logged in."} << 3 << 230
        << "Welcome.\r\nQuota: none.\r\nLogged in.";
    QTest::newRow("another code does not end it")
        << QStringList{"220-Hello", "530 not the end", "220 End"} << 3 << 220 << "Hello\r\n530 not the end\r\nEnd";
    // Only the same code followed by a space or by the end of the line closes the reply; here 220
    // is followed by the digit 1, so the reply stays open.
    QTest::newRow("the code then a digit does not end it")
        << QStringList{"220-Hello", "2201 not the end"} << 0 << 220 << "Hello\r\n2201 not the end";
    // The code with nothing after it closes the reply with an empty last line, which is why the
    // text ends in CR LF.
    QTest::newRow("the code alone ends it") << QStringList{"220-Hello", "220"} << 2 << 220 << "Hello\r\n";
    QTest::newRow("an empty inner line") << QStringList{"220-Hello", "", "220 End"} << 3 << 220 << "Hello\r\n\r\nEnd";
    QTest::newRow("lines after the end are ignored") << QStringList{"220 A", "230 B"} << 1 << 220 << "A";
    // The first 211 B ends the reply at feed 2; later lines, even one that would open a new
    // multi-line reply, change neither the code nor the text.
    QTest::newRow("lines after a multi-line end are ignored")
        << QStringList{"211-A", "211 B", "211 C", "211-D"} << 2 << 211 << "A\r\nB";
    QTest::newRow("no line") << QStringList{} << 0 << 0 << "";
    // A line that does not start with a valid code still completes the reply at once, with code 0
    // and the whole line kept as text; the rows below show what fails: fewer than three digits, a
    // first digit of 0 or 6, a letter after the code, or a leading blank.
    QTest::newRow("garbage") << QStringList{"hello there"} << 1 << 0 << "hello there";
    QTest::newRow("a reply after garbage is ignored") << QStringList{"hello", "220 Ready"} << 1 << 0 << "hello";
    QTest::newRow("empty line") << QStringList{"\r\n"} << 1 << 0 << "";
    QTest::newRow("two digits") << QStringList{"22 Ready"} << 1 << 0 << "22 Ready";
    QTest::newRow("first digit 0") << QStringList{"099 x"} << 1 << 0 << "099 x";
    QTest::newRow("first digit 6") << QStringList{"600 x"} << 1 << 0 << "600 x";
    QTest::newRow("letter after the code") << QStringList{"220x Ready"} << 1 << 0 << "220x Ready";
    QTest::newRow("leading blank") << QStringList{" 220 Ready"} << 1 << 0 << " 220 Ready";
}

void tst_FtpProtocol::replyReader()
{
    QFETCH(QStringList, lines);
    QFETCH(int, completeAt);
    QFETCH(int, code);
    QFETCH(QString, text);

    FtpReplyReader reader;
    QVERIFY(!reader.isComplete());
    // Only the first feed that returns true is recorded, so a later true never moves completedAt.
    int completedAt = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const bool complete = reader.feed(lines[i]);
        if (complete && completedAt == 0)
            completedAt = i + 1;
        // Once complete, a reply stays complete.
        QCOMPARE(complete, completedAt != 0);
        QCOMPARE(reader.isComplete(), complete);
    }
    QCOMPARE(completedAt, completeAt);
    const FtpReply reply = reader.reply();
    QCOMPARE(reply.code, code);
    QCOMPARE(reply.text(), text);
    // Validity is expected to follow the code alone: true for any nonzero code, even when the text
    // is empty.
    QCOMPARE(reply.isValid(), code != 0);
}

void tst_FtpProtocol::dataPortCommand_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("command");

    // PORT sends the four address bytes, then the port as high byte and low byte: 1025 is 4 * 256
    // + 1, so the command ends 4,1.
    QTest::newRow("IPv4") << int(AF_INET) << QByteArray("127.0.0.1") << 1025 << QByteArray("PORT 127,0,0,1,4,1");
    QTest::newRow("IPv4, highest port")
        << int(AF_INET) << QByteArray("192.168.10.200") << 65535 << QByteArray("PORT 192,168,10,200,255,255");
    // Ports 256 and 255 sit on either side of the byte boundary: 256 gives 1,0 and 255 gives
    // 0,255.
    QTest::newRow("IPv4, port 256") << int(AF_INET) << QByteArray("10.0.0.1") << 256 << QByteArray("PORT 10,0,0,1,1,0");
    QTest::newRow("IPv4, port 255") << int(AF_INET) << QByteArray("10.0.0.1") << 255 << QByteArray("PORT 10,0,0,1,0,255");
    // IPv6 goes out as EPRT with net protocol 2, the address text and the decimal port, each
    // between pipes.
    QTest::newRow("IPv6 loopback") << int(AF_INET6) << QByteArray("::1") << 6275 << QByteArray("EPRT |2|::1|6275|");
    // The address is written back in its shortest form, with leading zeros dropped and the run of
    // zero groups folded into ::.
    QTest::newRow("IPv6, shortest form")
        << int(AF_INET6) << QByteArray("2001:0db8:0000:0000:0000:0000:0000:0007") << 21
        << QByteArray("EPRT |2|2001:db8::7|21|");
    // The zone after % is left out of the command.
    QTest::newRow("IPv6 with a zone") << int(AF_INET6) << QByteArray("fe80::1%lo") << 5000
                                      << QByteArray("EPRT |2|fe80::1|5000|");
    // An empty command is expected whenever the text does not parse as the given family or the
    // family is neither AF_INET nor AF_INET6.
    QTest::newRow("IPv6 text as IPv4") << int(AF_INET) << QByteArray("::1") << 21 << QByteArray();
    QTest::newRow("IPv4 text as IPv6") << int(AF_INET6) << QByteArray("127.0.0.1") << 21 << QByteArray();
    QTest::newRow("another family") << int(AF_UNIX) << QByteArray("127.0.0.1") << 21 << QByteArray();
}

void tst_FtpProtocol::dataPortCommand()
{
    QFETCH(int, family);
    QFETCH(QByteArray, address);
    QFETCH(int, port);
    QFETCH(QByteArray, command);

    // The free function is called through :: because the test slot of the same name would hide it
    // inside the class.
    QCOMPARE(::dataPortCommand(family, address, quint16(port)), command);
}

void tst_FtpProtocol::encodeCommandText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    // The expected errors fill the message templates with the same FileName that is passed to
    // encodeCommandText, so each row checks which template was raised.
    const QString lineBreak = QString(FtpMessages::TextHasLineBreak).arg(FtpMessages::FileName);
    const QString notSendable = QString(FtpMessages::TextNotSendable).arg(FtpMessages::FileName);

    QTest::newRow("ASCII") << "pub" << false << QByteArray("pub") << QString();
    QTest::newRow("empty") << "" << false << QByteArray() << QString();
    // Without UTF-8, each character up to U+00FF goes out as one byte of the same value, so ñ
    // becomes 0xF1; U+0100 and above cannot be sent.
    QTest::newRow("Latin-1, one byte each") << u"año"_qs << false << QByteArray("a\xf1o") << QString();
    QTest::newRow("U+00FF goes out") << u"\u00ff"_qs << false << QByteArray("\xff") << QString();
    QTest::newRow("U+0100 without UTF-8") << u"\u0100"_qs << false << QByteArray() << notSendable;
    QTest::newRow("CJK without UTF-8") << u"名前.txt"_qs << false << QByteArray() << notSendable;
    QTest::newRow("UTF-8") << u"año"_qs << true << QByteArray("a\xc3\xb1o") << QString();
    QTest::newRow("CJK in UTF-8") << u"名前"_qs << true << QByteArray("\xe5\x90\x8d\xe5\x89\x8d") << QString();
    // A lone high surrogate has no UTF-8 form, so the text is refused even with UTF-8 on.
    QTest::newRow("lone surrogate in UTF-8") << QString(QChar(0xd800)) << true << QByteArray() << notSendable;
    // CR, LF and NUL are refused in either mode, since one inside an argument would end the
    // command line and let text such as DELE b be read as a command of its own.
    QTest::newRow("CR") << "a\rDELE b" << false << QByteArray() << lineBreak;
    QTest::newRow("LF") << "a\nDELE b" << false << QByteArray() << lineBreak;
    QTest::newRow("CR LF in UTF-8") << "a\r\nDELE b" << true << QByteArray() << lineBreak;
    QTest::newRow("NUL") << QString(QLatin1String("a\0b", 3)) << true << QByteArray() << lineBreak;
    // Tab and other control characters besides CR, LF and NUL pass through unchanged.
    QTest::newRow("other control characters go out") << "a\tb\x01" << false << QByteArray("a\tb\x01") << QString();
}

void tst_FtpProtocol::encodeCommandText()
{
    QFETCH(QString, text);
    QFETCH(bool, utf8);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);

    // An exception is expected exactly when error is not empty: a success on such a row fails at
    // QVERIFY2, and a thrown EFtpCommandText must carry the expected message.
    try {
        const QByteArray encoded = ::encodeCommandText(FtpMessages::FileName, text, utf8);
        QVERIFY2(error.isEmpty(), "no exception was raised");
        QCOMPARE(encoded, bytes);
    } catch (const EFtpCommandText &e) {
        QCOMPARE(e.Message(), error);
    }
}

// QTEST_APPLESS_MAIN runs the slots without creating a QApplication.
QTEST_APPLESS_MAIN(tst_FtpProtocol)
#include "tst_ftpprotocol.moc"
