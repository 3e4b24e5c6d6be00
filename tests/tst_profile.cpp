/*
 * Tests the settings-file layer at three levels: profile::readValue and profile::writeValue on
 * byte buffers, GetPrivateProfileString and WritePrivateProfileString on files, and TIniFile with
 * its EIniFileException. Data-driven slots run each buffer case again through a file in a fresh
 * per-test folder, so both levels must agree byte for byte. The executable also serves as its own
 * child process. main looks for one of three environment variables before starting the test
 * runner; when one is set, it runs a key writer, a read-then-write probe or an endless rewriter
 * instead. Tests that need several processes, a blocking file or a kill in mid-write start these
 * children through startChild. They judge the outcome by the file's bytes and the folder's
 * entries.
 */
#include "platform/process/Process.h"
#include "platform/profile/IniFiles.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/profile/ProfileText.h"
#include "tests/support/SavedEnvironment.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The text with the UTF-16LE byte-order mark in front.
QByteArray utf16(const QString &text)
{
    QByteArray bytes("\xFF\xFE");
    // Each UTF-16 code unit goes low byte first, so '€' (U+20AC) becomes AC 20. Characters beyond
    // U+FFFF arrive from QString as two surrogate units and are written as two pairs of bytes.
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Returns the permission bits of `path`, including the set-id and sticky bits, and follows links.
// It returns -1 when stat fails, so a missing file never equals an expected mode.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Returns the names in `folder`, with hidden ones included and . and .. left out. They are sorted
// by name so that lists compare directly, and a missing folder gives an empty list. Tests use it
// to show that no lock file or temporary copy is left beside the settings file.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Child process for the parallel-writers test: writes keys w<id>_0 ... to the
// file named in the environment and exits.
constexpr char WriterFile[] = "TST_PROFILE_WRITER_FILE";
// Holds the key prefix for a writer child. It is set only when startChild gets a non-null id.
constexpr char WriterId[] = "TST_PROFILE_WRITER_ID";
// Each writer adds this many keys, and verifyAllKeys expects every one of them from every writer.
constexpr int KeysPerWriter = 40;

// Writes w<id>_0 to w<id>_39 into section S, each value being the key plus "-value"; for example,
// id 3 and i 7 give w3_7=w3_7-value. It stops and returns false at the first failed write.
bool writeKeys(const QString &path, const QString &id)
{
    for (int i = 0; i < KeysPerWriter; ++i) {
        const QString key = QStringLiteral("w%1_%2").arg(id).arg(i);
        if (!WritePrivateProfileString(QStringLiteral("S"), key, key + QStringLiteral("-value"), path))
            return false;
    }
    return true;
}

// Child process that reads key k of section S of the file named in the
// environment, then writes it; it prints the value read (default "dflt") and
// "written" or the error message.
constexpr char AccessFile[] = "TST_PROFILE_ACCESS_FILE";

// Prints two lines: the value read, then either "written" or the exception's message. It always
// returns 0, so the parent judges by standard output alone; notRegularFile expects "dflt" and then
// "Unable to write to <path>".
int readAndWrite(const QString &path)
{
    std::printf("%s\n", qPrintable(GetPrivateProfileString("S", "k", "dflt", path)));
    try {
        TIniFile(path).WriteString("S", "k", "v");
        std::printf("written\n");
    } catch (const EIniFileException &e) {
        std::printf("%s\n", qPrintable(e.Message()));
    }
    return 0;
}

// Child process that writes the file named in the environment until it is
// killed: key k alternates between two long values, so that every write
// replaces the file.
constexpr char RewriterFile[] = "TST_PROFILE_REWRITER_FILE";
// This is longer than a read gives back. killedWriters expects profile::MaxValueLength characters
// of 'a' or 'b', so each value read is a cut prefix of what was written.
constexpr qsizetype RewrittenLength = 100000;

// Even rounds write 'b's and odd rounds write 'a's, so consecutive values always differ and each
// write replaces the file. Failures are ignored, and the loop ends only when the process is
// killed, which is why main never reaches the test runner for this child.
[[noreturn]] void rewriteForever(const QString &path)
{
    for (int i = 0;; ++i)
        WritePrivateProfileString("S", "k", QString(RewrittenLength, i % 2 ? u'a' : u'b'), path);
}

// This test's executable run as one of the children above.
QProcess *startChild(QObject *parent, const char *variable, const QString &path,
                     const QString &writerId = QString())
{
    // Runs this executable again with no arguments, and the variable set below makes main take the
    // matching child role. With a parent, the QProcess is deleted along with that parent; with
    // nullptr, the caller owns it.
    auto *process = new QProcess(parent);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), path);
    // QString::number never gives a null string, so writer children always get an id and the other
    // children never do.
    if (!writerId.isNull())
        env.insert(QString::fromLatin1(WriterId), writerId);
    process->setProcessEnvironment(env);
    // Standard error joins the test's own output, while standard output stays readable through
    // readAllStandardOutput.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationFilePath(), {});
    return process;
}

// The kind of file at `path`, links not followed: "file", "folder", "FIFO",
// "socket", "device", "link to <target>".
QString kindOf(const QString &path)
{
    // Uses lstat rather than stat, so a link is reported as itself. Any lstat failure reads as
    // "missing".
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return QStringLiteral("missing");
    if (S_ISLNK(info.st_mode)) {
        char target[4096];
        // readlink adds no terminating zero, so the returned count sets the length. On error (-1)
        // the target text is empty, and a target longer than the buffer is cut.
        const ssize_t length = ::readlink(name.constData(), target, sizeof target);
        const QByteArray text(target, length > 0 ? qsizetype(length) : 0);
        return QStringLiteral("link to ") + QFile::decodeName(text);
    }
    if (S_ISREG(info.st_mode))
        return QStringLiteral("file");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("folder");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("FIFO");
    if (S_ISSOCK(info.st_mode))
        return QStringLiteral("socket");
    // Character and block devices share one label.
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return QStringLiteral("device");
    return QStringLiteral("other");
}

// A socket file at `path`, left behind when its descriptor is closed.
bool makeSocketFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    // sun_path needs room for the terminating zero, which the zeroed address supplies, so a name
    // of exactly its size is refused.
    if (size_t(name.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::copy(name.cbegin(), name.cend(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind creates the socket file at `path`, and closing the descriptor afterwards leaves that
    // file in place. The function returns false if the name is too long, the socket cannot be made
    // or bind fails.
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

} // namespace

// Each *_data slot supplies the rows for the slot of the same name without the suffix. init and
// cleanup run around every test function.
class tst_Profile : public QObject
{
    Q_OBJECT

private slots:
    // Saves WINDIR and gives the test an empty folder t inside the temporary directory. That
    // directory lives as long as the test object.
    void init()
    {
        m_environment.save();
        QVERIFY(m_dir.isValid());
        m_root = m_dir.path() + QStringLiteral("/t");
        QVERIFY(QDir().mkpath(m_root));
    }

    // Restores WINDIR and deletes t with everything in it, so leftovers from one test, such as
    // FIFOs or links, never reach the next.
    void cleanup()
    {
        m_environment.restore();
        QDir(m_root).removeRecursively();
    }

    // Reading a value, from a buffer and through a file on disk.
    void read_data()
    {
        // When found is false the key is absent, and value is then "" so that TIniFile with an
        // empty default gives the same string.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("value");

        QTest::newRow("plain") << QByteArray("[S]\nk=v\n") << "S" << "k" << true << "v";
        QTest::newRow("CR LF") << QByteArray("[S]\r\na=1\r\nk=v\r\n") << "S" << "k" << true << "v";
        QTest::newRow("CR") << QByteArray("[S]\ra=1\rk=v\r") << "S" << "k" << true << "v";
        QTest::newRow("no final line end") << QByteArray("[S]\nk=v") << "S" << "k" << true << "v";
        // Names are compared after decoding, so a non-ASCII section name matches when the file is
        // UTF-16LE.
        QTest::newRow("UTF-16LE")
            << utf16(QStringLiteral("[Sección]\r\nclave=año €\r\n")) << QStringLiteral("Sección")
            << "clave" << true << QStringLiteral("año €");
        // A trailing byte that completes no UTF-16 unit is ignored.
        QTest::newRow("UTF-16LE odd last byte")
            << utf16(QStringLiteral("[S]\r\nk=v")) + "x" << "S" << "k" << true << "v";
        QTest::newRow("UTF-8 with mark")
            << QByteArray("\xEF\xBB\xBF[S]\nk=a\xC3\xB1o\n") << "S" << "k" << true
            << QStringLiteral("año");
        // Only a mark at the very start of the file is dropped; anywhere else, U+FEFF is an
        // ordinary character of names and values.
        QTest::newRow("U+FEFF is text")
            << QByteArray("[\xEF\xBB\xBFS]\nk=\xEF\xBB\xBFx\n") << QStringLiteral("\uFEFFS")
            << "k" << true << QStringLiteral("\uFEFFx");
        QTest::newRow("UTF-8") << QByteArray("[S]\nk=\xE2\x82\xAC\n") << "S" << "k" << true
                               << QStringLiteral("€");
        QTest::newRow("Latin-1") << QByteArray("[S]\nk=a\xF1o\n") << "S" << "k" << true
                                 << QStringLiteral("año");
        // Names are decoded with the file's encoding as well, so byte F3 in a Latin-1 file matches
        // ó in the caller's name.
        QTest::newRow("Latin-1 name") << QByteArray("[Secci\xF3n]\nk=v\n") << QStringLiteral("Sección")
                                      << "k" << true << "v";
        // Bytes that only look like UTF-8 make the file Latin-1: each byte is
        // one character.
        QTest::newRow("over-long form is Latin-1")
            << QByteArray("[S]\nk=\xC0\xAF\n") << "S" << "k" << true << QStringLiteral("\u00C0\u00AF");
        QTest::newRow("surrogate is Latin-1")
            << QByteArray("[S]\nk=\xED\xA0\x80\n") << "S" << "k" << true
            << QStringLiteral("\u00ED\u00A0\u0080");
        QTest::newRow("past U+10FFFF is Latin-1")
            << QByteArray("[S]\nk=\xF4\x90\x80\x80\n") << "S" << "k" << true
            << QStringLiteral("\u00F4\u0090\u0080\u0080");
        QTest::newRow("sequence cut short at the end is Latin-1")
            << QByteArray("[S]\nk=\xE2\x82") << "S" << "k" << true << QStringLiteral("\u00E2\u0082");
        QTest::newRow("four-byte UTF-8") << QByteArray("[S]\nk=\xF0\x9F\x98\x80\n") << "S" << "k" << true
                                         << QStringLiteral("\U0001F600");
        // Blanks and tabs around the brackets, the key and the value are dropped, and key matching
        // ignores case. Blanks inside the value stay.
        QTest::newRow("blanks around")
            << QByteArray(" \t[ S ] \n\t Key \t=\t  two  words \t\n") << "S" << "key" << true
            << "two  words";
        QTest::newRow("caller's blanks") << QByteArray("[S]\nk=v\n") << " S\t" << " k " << true << "v";
        QTest::newRow("letter case")
            << QByteArray("[parametros]\nHoSt=v\n") << "PARAMETROS" << "host" << true << "v";
        // Case folding covers only ASCII letters, so a file key Ä does not match the caller's ä.
        QTest::newRow("only a to z fold")
            << QByteArray("[S]\n\xC3\x84=v\n") << "S" << QStringLiteral("ä") << false << "";
        // After trimming, one pair of matching outer quotes, double or single, is removed, and the
        // blanks inside the quotes stay.
        QTest::newRow("double quotes") << QByteArray("[S]\nk= \"  a b \" \n") << "S" << "k" << true
                                       << "  a b ";
        QTest::newRow("single quotes") << QByteArray("[S]\nk='x'\n") << "S" << "k" << true << "x";
        QTest::newRow("one pair only") << QByteArray("[S]\nk=\"\"x\"\"\n") << "S" << "k" << true
                                       << "\"x\"";
        QTest::newRow("mixed quotes stay") << QByteArray("[S]\nk=\"x'\n") << "S" << "k" << true
                                           << "\"x'";
        QTest::newRow("lone quote stays") << QByteArray("[S]\nk=\"\n") << "S" << "k" << true << "\"";
        QTest::newRow("empty quotes") << QByteArray("[S]\nk=''\n") << "S" << "k" << true << "";
        QTest::newRow("inner quote") << QByteArray("[S]\nk=a\"b\n") << "S" << "k" << true << "a\"b";
        QTest::newRow("first equals sign") << QByteArray("[S]\nk = a=b\n") << "S" << "k" << true
                                           << "a=b";
        QTest::newRow("empty value") << QByteArray("[S]\nk=\n") << "S" << "k" << true << "";
        // Among duplicate keys, matched regardless of case, the first one wins.
        QTest::newRow("first key counts") << QByteArray("[S]\nk=1\nK=2\n") << "S" << "k" << true << "1";
        // The later [s] matches S regardless of case, yet only the first matching section is
        // searched, as the next row shows with j.
        QTest::newRow("first section counts")
            << QByteArray("[S]\nk=1\n[s]\nk=2\nj=3\n") << "S" << "k" << true << "1";
        QTest::newRow("later section with the name is ignored")
            << QByteArray("[S]\nk=1\n[s]\nj=3\n") << "S" << "j" << false << "";
        QTest::newRow("key in another section")
            << QByteArray("[A]\nk=1\n[S]\nj=2\n[B]\nk=3\n") << "S" << "k" << false << "";
        QTest::newRow("line before any section") << QByteArray("k=0\n[S]\n") << "S" << "k" << false << "";
        QTest::newRow("comment") << QByteArray("[S]\n;k=1\n#k=2\n") << "S" << ";k" << false << "";
        QTest::newRow("line without equals sign") << QByteArray("[S]\nk\n") << "S" << "k" << false << "";
        // A line starting with [ opens a section even without the closing bracket.
        QTest::newRow("section without bracket") << QByteArray("[S\nk=v\n") << "S" << "k" << true << "v";
        QTest::newRow("missing key") << QByteArray("[S]\nk=v\n") << "S" << "j" << false << "";
        QTest::newRow("missing section") << QByteArray("[S]\nk=v\n") << "T" << "k" << false << "";
        QTest::newRow("empty file") << QByteArray() << "S" << "k" << false << "";
        // Values are cut to 2047 characters, so 2048 x's read back as 2047.
        QTest::newRow("2047 characters")
            << "[S]\nk=" + QByteArray(2047, 'x') << "S" << "k" << true << QString(2047, u'x');
        QTest::newRow("2048 characters cut")
            << "[S]\nk=" + QByteArray(2048, 'x') << "S" << "k" << true << QString(2047, u'x');
        // The quotes are removed before the cut, since the 2047 characters read back are all y's.
        QTest::newRow("5000 characters cut")
            << "[S]\nk=\"" + QByteArray(5000, 'y') + "\"\n" << "S" << "k" << true
            << QString(2047, u'y');
    }

    // Checks each row three ways: on the buffer, through GetPrivateProfileString with the default
    // "dflt", and through TIniFile::ReadString with an empty default. For a missing key, that
    // empty default must equal the empty expected value.
    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(bool, found);
        QFETCH(QString, value);

        const std::optional<QString> read = profile::readValue(content, section, key);
        QCOMPARE(read.has_value(), found);
        if (found)
            QCOMPARE(*read, value);

        const QString path = m_root + QStringLiteral("/a.ini");
        QVERIFY(writeFile(path, content));
        QCOMPARE(GetPrivateProfileString(section, key, QStringLiteral("dflt"), path),
                 found ? value : QStringLiteral("dflt"));
        QCOMPARE(TIniFile(path).ReadString(section, key, QString()), value);
    }

    // A missing file, a folder and a path through missing folders all give the default, and
    // reading creates nothing in the test folder.
    void readWithoutFile()
    {
        const QString missing = m_root + QStringLiteral("/none.ini");
        QCOMPARE(GetPrivateProfileString("S", "k", "dflt", missing), QStringLiteral("dflt"));
        QCOMPARE(GetPrivateProfileString("S", "k", "dflt", m_root), QStringLiteral("dflt"));
        QCOMPARE(GetPrivateProfileString("S", "k", "dflt", m_root + "/no/such/a.ini"),
                 QStringLiteral("dflt"));
        QCOMPARE(entriesOf(m_root), QStringList());
    }

    // Writing a value: the bytes of the whole file afterwards.
    void write_data()
    {
        // expected holds the whole file after the write, so any change to bytes outside the
        // written line shows up.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("new file") << QByteArray() << "S" << "k" << "v" << QByteArray("[S]\nk=v\n");
        // Only the text after the equals sign changes. The key's spelling and leading blanks stay,
        // the blanks around the old value go, and CR LF lines elsewhere keep their line ends.
        QTest::newRow("update keeps the other lines")
            << QByteArray("; note\r\n\r\n[A]\nx = 1\n\n[S]\n  Key\t= old \n j=2\n[T]\nkey=3\n")
            << "S" << "key" << "new"
            << QByteArray("; note\r\n\r\n[A]\nx = 1\n\n[S]\n  Key\t=new\n j=2\n[T]\nkey=3\n");
        // An unchanged value leaves the mark and the CR LF line ends byte for byte.
        QTest::newRow("same value again changes nothing")
            << QByteArray("\xEF\xBB\xBF; c\r\n[S]\r\nk=v\r\n\r\n") << "S" << "k" << "v"
            << QByteArray("\xEF\xBB\xBF; c\r\n[S]\r\nk=v\r\n\r\n");
        QTest::newRow("update keeps the key's spelling")
            << QByteArray("[Params]\nHoSt=a\n") << "PARAMS" << "host" << "b"
            << QByteArray("[Params]\nHoSt=b\n");
        // Only the first matching key of the first matching section is changed.
        QTest::newRow("update of the first of duplicates")
            << QByteArray("[S]\nk=1\nk=2\n[s]\nk=3\n") << "S" << "k" << "v"
            << QByteArray("[S]\nk=v\nk=2\n[s]\nk=3\n");
        QTest::newRow("update to empty keeps the key")
            << QByteArray("[S]\nk=old\n") << "S" << "k" << "" << QByteArray("[S]\nk=\n");
        QTest::newRow("update of the last line without line end")
            << QByteArray("[S]\nk=old") << "S" << "k" << "v" << QByteArray("[S]\nk=v");
        QTest::newRow("value with equals sign and quotes")
            << QByteArray("[S]\nk=1\n") << "S" << "k" << "a=\"b\"" << QByteArray("[S]\nk=a=\"b\"\n");
        // A value with outer blanks or enclosing quotes is written inside double quotes so that
        // reading gives it back exactly. Inner quotes and equals signs need no quoting.
        QTest::newRow("blanks around the value kept in quotes")
            << QByteArray("[S]\nk=1\n") << "S" << "k" << " v " << QByteArray("[S]\nk=\" v \"\n");
        QTest::newRow("enclosing quotes kept in quotes")
            << QByteArray("[S]\nk=1\n") << "S" << "k" << "'v'" << QByteArray("[S]\nk=\"'v'\"\n");
        // A new key goes right after the last key line of the section, before its trailing
        // comments and blank lines, and it uses CR LF as this file does. The section is found
        // regardless of case.
        QTest::newRow("insert after the last entry")
            << QByteArray("[S]\r\na=1\r\n; end of S\r\n\r\n[T]\r\nk=2\r\n") << "s" << "k" << "v"
            << QByteArray("[S]\r\na=1\r\nk=v\r\n; end of S\r\n\r\n[T]\r\nk=2\r\n");
        QTest::newRow("insert into a section without entries")
            << QByteArray("[S]\n; nothing yet\n[T]\n") << "S" << "k" << "v"
            << QByteArray("[S]\nk=v\n; nothing yet\n[T]\n");
        // The unterminated last line first gets a line end, and both that line end and the new
        // key's are CR LF, as in the file.
        QTest::newRow("insert after a last line without line end")
            << QByteArray("[S]\r\na=1") << "S" << "k" << "v" << QByteArray("[S]\r\na=1\r\nk=v\r\n");
        QTest::newRow("insert with CR line ends")
            << QByteArray("[S]\ra=1\r") << "S" << "k" << "v" << QByteArray("[S]\ra=1\rk=v\r");
        QTest::newRow("insert in the first of two sections")
            << QByteArray("[S]\na=1\n[S]\nb=2\n") << "S" << "k" << "v"
            << QByteArray("[S]\na=1\nk=v\n[S]\nb=2\n");
        // The new section goes at the end of the file. Here the file's first line ends in LF, and
        // the new lines use LF even though the lines just before them end in CR LF.
        QTest::newRow("new section at the end")
            << QByteArray("k=0\n[A]\r\nk=1\r\n") << "S" << "k" << "v"
            << QByteArray("k=0\n[A]\r\nk=1\r\n[S]\nk=v\n");
        QTest::newRow("new section after a last line without line end")
            << QByteArray("[A]\r\nk=1") << "S" << "k" << "v"
            << QByteArray("[A]\r\nk=1\r\n[S]\r\nk=v\r\n");
        // A file holding only the UTF-8 mark keeps the mark in front of the new section.
        QTest::newRow("new section in a file with only a mark")
            << QByteArray("\xEF\xBB\xBF") << "S" << "k" << "v" << QByteArray("\xEF\xBB\xBF[S]\nk=v\n");
        // In a new file, names keep the caller's spelling and the text is written as UTF-8.
        QTest::newRow("new names as given")
            << QByteArray() << QStringLiteral("Sección") << "Clave" << QStringLiteral("€")
            << QByteArray("[Secci\xC3\xB3n]\nClave=\xE2\x82\xAC\n");
        // UTF-16LE files stay UTF-16LE, and a dangling odd byte stays the last byte.
        QTest::newRow("UTF-16LE update")
            << utf16(QStringLiteral("[S]\r\nk=1\r\nj=2\r\n")) << "S" << "k" << QStringLiteral("ñ€")
            << utf16(QStringLiteral("[S]\r\nk=ñ€\r\nj=2\r\n"));
        QTest::newRow("UTF-16LE new section")
            << utf16(QStringLiteral("[A]\nx=1")) << "S" << "k" << "v"
            << utf16(QStringLiteral("[A]\nx=1\n[S]\nk=v\n"));
        QTest::newRow("UTF-16LE odd last byte stays last")
            << utf16(QStringLiteral("[S]\r\n")) + "z" << "S" << "k" << "v"
            << utf16(QStringLiteral("[S]\r\nk=v\r\n")) + "z";
        QTest::newRow("UTF-8 with mark")
            << QByteArray("\xEF\xBB\xBF[S]\nk=\xC3\xA9\n") << "S" << "k" << QStringLiteral("ü")
            << QByteArray("\xEF\xBB\xBF[S]\nk=\xC3\xBC\n");
        // After a mark, bytes that are not valid UTF-8 are kept unchanged on lines that are not
        // being written.
        QTest::newRow("invalid UTF-8 after a mark stays")
            << QByteArray("\xEF\xBB\xBF[S]\nx=\xFF\xC3\nk=1\n") << "S" << "k" << "2"
            << QByteArray("\xEF\xBB\xBF[S]\nx=\xFF\xC3\nk=2\n");
        // A Latin-1 file stays Latin-1 while the new value fits that encoding, so ü is written as
        // the single byte FC.
        QTest::newRow("Latin-1 stays Latin-1")
            << QByteArray("[S]\nk=\xE9\nn=\xF1\n") << "S" << "k" << QStringLiteral("ü")
            << QByteArray("[S]\nk=\xFC\nn=\xF1\n");
        // A value outside Latin-1 turns the whole file into UTF-8, comments included: é becomes C3
        // A9 and € becomes E2 82 AC.
        QTest::newRow("Latin-1 becomes UTF-8")
            << QByteArray("; caf\xE9\n[S]\r\nk=\xE9\r\nn=\xF1\r\n") << "S" << "k" << QStringLiteral("€")
            << QByteArray("; caf\xC3\xA9\n[S]\r\nk=\xE2\x82\xAC\r\nn=\xC3\xB1\r\n");
        // The value Ã© fits Latin-1, but its Latin-1 bytes C3 A9 would read back as é, because the
        // file would be taken for UTF-8. So the file is converted instead, and the two characters
        // become C3 83 C2 A9.
        QTest::newRow("Latin-1 that would read as UTF-8 becomes UTF-8")
            << QByteArray("[S]\nk=\xE9\n") << "S" << "k" << QStringLiteral("\u00C3\u00A9")
            << QByteArray("[S]\nk=\xC3\x83\xC2\xA9\n");
    }

    void write()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, expected);

        // The buffer result must equal the expected bytes and must read back as the value written.
        const std::optional<QByteArray> written = profile::writeValue(content, section, key, value);
        QVERIFY(written.has_value());
        QCOMPARE(*written, expected);
        QCOMPARE(profile::readValue(*written, section, key), std::optional<QString>(value));

        const QString path = m_root + QStringLiteral("/a.ini");
        // For an empty row no file exists beforehand, so the file write has to create it.
        if (!content.isEmpty())
            QVERIFY(writeFile(path, content));
        QVERIFY(WritePrivateProfileString(section, key, value, path));
        QCOMPARE(readFile(path), expected);
        // Only a.ini is left, with no lock file and no temporary copy.
        QCOMPARE(entriesOf(m_root), QStringList{"a.ini"});
    }

    // Names and values that would change the file's structure are refused,
    // and the file stays as it was.
    void refused_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");

        QTest::newRow("LF in value") << "S" << "k" << "a\nb";
        QTest::newRow("CR in value") << "S" << "k" << "a\rb";
        QTest::newRow("CR LF at value's end") << "S" << "k" << "a\r\n";
        QTest::newRow("line break in key") << "S" << "k\n" << "v";
        QTest::newRow("line break in section") << "S\nT" << "k" << "v";
        QTest::newRow("bracket in section") << "S]x" << "k" << "v";
        QTest::newRow("equals sign in key") << "S" << "k=1" << "v";
        // Keys are judged after their leading blanks are dropped, so " [k" and "\t;k" count as a
        // section line and a comment line.
        QTest::newRow("key like a section") << "S" << " [k" << "v";
        QTest::newRow("key like a comment") << "S" << "\t;k" << "v";
        QTest::newRow("key like a hash comment") << "S" << "#k" << "v";
    }

    // Each row must be refused the same way at all three levels. writeValue gives no buffer, and
    // WritePrivateProfileString returns false with the file unchanged and nothing left beside it.
    // TIniFile throws EIniFileException and also leaves the file as it was.
    void refused()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QByteArray content("[S]\nk=old\n");
        QVERIFY(!profile::writeValue(content, section, key, value).has_value());

        const QString path = m_root + QStringLiteral("/a.ini");
        QVERIFY(writeFile(path, content));
        QVERIFY(!WritePrivateProfileString(section, key, value, path));
        QCOMPARE(readFile(path), content);
        QCOMPARE(entriesOf(m_root), QStringList{"a.ini"});

        TIniFile ini(path);
        QVERIFY_THROWS_EXCEPTION(EIniFileException, ini.WriteString(section, key, value));
        QCOMPARE(readFile(path), content);
    }

    void writeFailsWithoutFolder_data()
    {
        QTest::addColumn<QString>("fileName"); // below the test folder
        // Here plain is a regular file made by the test and sub is an empty folder, so the three
        // paths fail in different ways.
        QTest::newRow("missing folder") << "missing/a.ini";
        QTest::newRow("folder is a file") << "plain/a.ini";
        QTest::newRow("name is a folder") << "sub";
    }

    void writeFailsWithoutFolder()
    {
        QFETCH(QString, fileName);
        // plain and sub are made for every row, so the final listing is the same whatever the row.
        QVERIFY(writeFile(m_root + QStringLiteral("/plain"), "x"));
        QVERIFY(QDir(m_root).mkdir(QStringLiteral("sub")));
        const QString path = m_root + u'/' + fileName;

        QVERIFY(!WritePrivateProfileString("S", "k", "v", path));
        try {
            TIniFile(path).WriteString("S", "k", "v");
            QFAIL("no exception");
        } catch (const EIniFileException &e) {
            // The message names the path exactly as the caller gave it.
            QCOMPARE(e.Message(), QStringLiteral("Unable to write to ") + path);
        }
        QCOMPARE(entriesOf(m_root), (QStringList{"plain", "sub"}));
        // Naming a folder as the file must not put anything inside that folder.
        QCOMPARE(entriesOf(m_root + QStringLiteral("/sub")), QStringList());
    }

    // A write that runs out of space leaves the old file whole and no
    // temporary file behind. The file-size limit stands in for a full disk.
    void writeFailsWhenDiskIsFull()
    {
        const QString path = m_root + QStringLiteral("/a.ini");
        const QByteArray content("[S]\nk=old\n");
        QVERIFY(writeFile(path, content));

        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // With SIGXFSZ ignored, going past the limit makes the write fail with an error instead of
        // ending the test process.
        const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // A limit of 4096 bytes is well below the 20000-character value, so the new file can never
        // be finished.
        limited.rlim_cur = 4096;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
        const bool written = WritePrivateProfileString("S", "k", QString(20000, u'x'), path);
        // The limit and the handler are restored before any check. A failing check returns from
        // the slot, so it cannot leave them in force.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);

        QVERIFY(!written);
        QCOMPARE(readFile(path), content);
        QCOMPARE(entriesOf(m_root), QStringList{"a.ini"});
    }

    void newFileIsOwnerOnly()
    {
        // With umask 0 nothing narrows the new file's mode, so a result of 0600 must come from the
        // writer. The mask is restored before the checks.
        const mode_t savedMask = umask(0);
        const QString path = m_root + QStringLiteral("/a.ini");
        const bool written = WritePrivateProfileString("S", "password", "secret", path);
        umask(savedMask);
        QVERIFY(written);
        QCOMPARE(modeOf(path), 0600);
    }

    // The owner and group too, where the writer may set them: root may, and
    // a job run by root must not take a user's file from the user.
    void existingFileKeepsMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("uid"); // -1: the writer's own
        QTest::addColumn<int>("gid");
        QTest::newRow("0644") << 0644 << -1 << -1;
        QTest::newRow("0640") << 0640 << -1 << -1;
        QTest::newRow("0664") << 0664 << -1 << -1;
        QTest::newRow("0600 of another user") << 0600 << 65534 << 65534;
        QTest::newRow("0640 of another user and group") << 0640 << 65534 << 65534;
        QTest::newRow("0660 of another group") << 0660 << -1 << 65534;
    }

    void existingFileKeepsMode()
    {
        QFETCH(int, mode);
        QFETCH(int, uid);
        QFETCH(int, gid);
        // Rows that change the owner or group are skipped unless the test runs as root. The other
        // rows pass -1 to chown, which leaves that id unchanged.
        if ((uid >= 0 || gid >= 0) && ::geteuid() != 0)
            QSKIP("giving a file to another user or group takes root");
        const QString path = m_root + QStringLiteral("/a.ini");
        const QByteArray name = QFile::encodeName(path);
        QVERIFY(writeFile(path, "[S]\nk=1\n"));
        QVERIFY(::chown(name.constData(), uid_t(uid), gid_t(gid)) == 0);
        QVERIFY(::chmod(name.constData(), mode_t(mode)) == 0);
        struct stat before {};
        QVERIFY(::stat(name.constData(), &before) == 0);

        // The write replaces the file with a new one, which must still get the old mode, owner and
        // group.
        QVERIFY(WritePrivateProfileString("S", "k", "2", path));
        QCOMPARE(readFile(path), QByteArray("[S]\nk=2\n"));
        QCOMPARE(modeOf(path), mode);
        struct stat after {};
        QVERIFY(::stat(name.constData(), &after) == 0);
        QVERIFY(after.st_ino != before.st_ino); // replaced, not rewritten in place
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
    }

    // A name without a folder lies in the settings folder, for both directions.
    void bareNameInSettingsFolder()
    {
        // WINDIR names the folder that bare names resolve against. SavedEnvironment puts the old
        // value back in cleanup.
        m_environment.set("WINDIR", m_root);
        QVERIFY(WritePrivateProfileString("S", "k", "v", "Tolvane.ini"));
        QCOMPARE(readFile(m_root + QStringLiteral("/Tolvane.ini")), QByteArray("[S]\nk=v\n"));
        QCOMPARE(GetPrivateProfileString("S", "k", QString(), "Tolvane.ini"), QStringLiteral("v"));
        QCOMPARE(TIniFile("Tolvane.ini").ReadString("S", "k", QString()), QStringLiteral("v"));

        // With that folder missing, a read gives the default, a write fails, and the exception
        // message keeps the bare name.
        m_environment.set("WINDIR", m_root + QStringLiteral("/missing"));
        QCOMPARE(GetPrivateProfileString("S", "k", QString(), "Tolvane.ini"), QString());
        QVERIFY(!WritePrivateProfileString("S", "k", "v", "Tolvane.ini"));
        try {
            TIniFile("Tolvane.ini").WriteString("S", "k", "v");
            QFAIL("no exception");
        } catch (const EIniFileException &e) {
            QCOMPARE(e.Message(), QStringLiteral("Unable to write to Tolvane.ini"));
        }
    }

    // Constructing a TIniFile and reading a missing key create no file; only the first write does.
    void iniFileTouchesNothing()
    {
        const QString path = m_root + QStringLiteral("/a.ini");
        {
            TIniFile ini(path);
            QCOMPARE(ini.FileName(), path);
            QCOMPARE(ini.ReadString("S", "k", "dflt"), QStringLiteral("dflt"));
        }
        QCOMPARE(entriesOf(m_root), QStringList());
        TIniFile ini(path);
        ini.WriteString("S", "k", "v");
        QCOMPARE(ini.ReadString("S", "k", "dflt"), QStringLiteral("v"));
        QCOMPARE(entriesOf(m_root), QStringList{"a.ini"});
    }

    // Every key written by every writer is there afterwards.
    void parallelWritersInThreads()
    {
        const QString path = m_root + QStringLiteral("/a.ini");
        constexpr int writers = 6;
        QList<QThread *> threads;
        QAtomicInt failures = 0;
        for (int w = 0; w < writers; ++w) {
            // Each thread gets its own w by value, while path and failures are shared by
            // reference. failures counts the writers whose writeKeys returned false.
            threads.append(QThread::create([&, w] {
                if (!writeKeys(path, QString::number(w)))
                    failures.ref();
            }));
        }
        // All threads are created before any of them starts, so the writers begin close together
        // and their writes overlap.
        for (QThread *t : threads)
            t->start();
        for (QThread *t : threads) {
            QVERIFY(t->wait());
            delete t;
        }
        QCOMPARE(failures.loadRelaxed(), 0);
        // A key lost to a write made from an outdated copy of the file would be missing here.
        verifyAllKeys(path, writers);
    }

    void parallelWritersInProcesses()
    {
        const QString path = m_root + QStringLiteral("/a.ini");
        // Unlike threads, these writers share nothing but the file and its lock file.
        constexpr int writers = 4;
        QList<QProcess *> processes;
        for (int w = 0; w < writers; ++w)
            processes.append(startChild(this, WriterFile, path, QString::number(w)));
        for (QProcess *process : processes) {
            // Each child gets up to two minutes, and it exits with 1 when one of its writes
            // failed.
            QVERIFY(process->waitForFinished(120000));
            QCOMPARE(process->exitStatus(), QProcess::NormalExit);
            QCOMPARE(process->exitCode(), 0);
            delete process;
        }
        verifyAllKeys(path, writers);
    }

    // A lock file left by a writer that died, whatever it holds, does not
    // hold up the next write: it succeeds, well before the lock time-out.
    void lockFileLeftBehind_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("\x00\xFF garbage\n\x01", 12);
        // This row names a running process, the test's parent, plus host names. The write must
        // still go ahead, so what the lock file holds is not taken as a sign of a live holder.
        QTest::newRow("process number and host")
            << QByteArray::number(qint64(::getppid())) + "\ntolvane\nlocalhost\n";
    }

    void lockFileLeftBehind()
    {
        QFETCH(QByteArray, content);
        const QString path = m_root + QStringLiteral("/a.ini");
        QVERIFY(writeFile(path, "[S]\nk=1\n"));
        QVERIFY(writeFile(path + QStringLiteral(".lock"), content));

        // writesPromptly also requires the old lock file to be gone afterwards.
        writesPromptly(path, "2");
    }

    // A lock that a live holder keeps is not taken: the write gives up after
    // the time-out and changes nothing, and succeeds once the lock is free.
    void lockHeldByLiveHolder()
    {
        const QString path = m_root + QStringLiteral("/a.ini");
        QVERIFY(writeFile(path, "[S]\nk=1\n"));
        const QByteArray lockName = QFile::encodeName(path + QStringLiteral(".lock"));
        // The lock is an exclusive flock on path + ".lock", held through this descriptor.
        // O_CLOEXEC keeps child processes from inheriting it.
        const int held = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(held >= 0);
        QVERIFY(::flock(held, LOCK_EX | LOCK_NB) == 0);

        // This call fails only after the writer's lock time-out.
        const bool written = WritePrivateProfileString("S", "k", "2", path);
        ::close(held);
        // Closing the descriptor released the lock, so the next write must succeed.
        QVERIFY(!written);
        QCOMPARE(readFile(path), QByteArray("[S]\nk=1\n"));
        QVERIFY(WritePrivateProfileString("S", "k", "2", path));
        QCOMPARE(readFile(path), QByteArray("[S]\nk=2\n"));
    }

    // Anything but a regular file in the settings file's place reads as a
    // missing file at once, and a write refuses it and changes nothing. A
    // child process does the reading and writing, so that a fault shows as a
    // failure rather than a test that never ends.
    void notRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "FIFO";
        QTest::newRow("folder") << "folder";
        QTest::newRow("socket") << "socket";
        QTest::newRow("device") << "device";
        QTest::newRow("link to a FIFO") << "link to fifo";
        QTest::newRow("link to a folder") << "link to sub";
    }

    void notRegularFile()
    {
        QFETCH(QString, kind);
        const QString path = m_root + QStringLiteral("/a.ini");
        const QByteArray name = QFile::encodeName(path);
        const QByteArray fifo = QFile::encodeName(m_root + QStringLiteral("/fifo"));
        // fifo and sub exist in every row as link targets. Afterwards they show that nothing was
        // created in sub and that fifo is still a FIFO.
        QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
        QVERIFY(QDir(m_root).mkdir(QStringLiteral("sub")));
        if (kind == QLatin1String("FIFO")) {
            QVERIFY(::mkfifo(name.constData(), 0600) == 0);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(m_root).mkdir(QStringLiteral("a.ini")));
        } else if (kind == QLatin1String("socket")) {
            QVERIFY(makeSocketFile(path));
        } else if (kind == QLatin1String("device")) {
            // The null device's numbers, in the test folder: a wrong write
            // harms nothing outside it.
            if (::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                QSKIP("making a device file takes root");
        } else {
            // The kind names the target after "link to ". For example, "link to sub".mid(8) is
            // "sub", which makes a relative link to the folder beside it.
            QVERIFY(::symlink(QFile::encodeName(kind.mid(8)).constData(), name.constData()) == 0);
        }
        // This listing is taken before the child runs, so the later check shows that nothing was
        // added or removed.
        const QStringList entries = entriesOf(m_root);

        // The child has no parent and is owned here. Opening a FIFO that has no writer can block,
        // and the 30-second wait turns that into a failure instead of a hang.
        std::unique_ptr<QProcess> child(startChild(nullptr, AccessFile, path));
        QVERIFY2(child->waitForFinished(30000), "the read or the write blocked");
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromUtf8(child->readAllStandardOutput()),
                 QStringLiteral("dflt\nUnable to write to ") + path + u'\n');
        // The object in the settings file's place is unchanged, and for a link kindOf reports the
        // same target text.
        QCOMPARE(kindOf(path), kind);
        QCOMPARE(entriesOf(m_root), entries);
        QCOMPARE(entriesOf(m_root + QStringLiteral("/sub")), QStringList());
        QCOMPARE(kindOf(m_root + QStringLiteral("/fifo")), QStringLiteral("FIFO"));
    }

    // A symbolic link to the settings file is written through: the file it
    // names is replaced (or created) and the links stay as they were.
    void linkWrittenThrough_data()
    {
        QTest::addColumn<QStringList>("links"); // "name>target", in the test folder
        QTest::addColumn<QString>("file");      // the file written, relative to it

        // %R stands for the test folder. A relative target is resolved from the folder of the link
        // that holds it, so e/mid.ini>real.ini leads to e/real.ini.
        QTest::newRow("relative link") << QStringList{"a.ini>e/real.ini"} << "e/real.ini";
        QTest::newRow("absolute link") << QStringList{"a.ini>%R/e/real.ini"} << "e/real.ini";
        QTest::newRow("chain, each link read from its folder")
            << QStringList{"a.ini>e/mid.ini", "e/mid.ini>real.ini"} << "e/real.ini";
        QTest::newRow("link to a missing file") << QStringList{"a.ini>e/new.ini"} << "e/new.ini";
    }

    void linkWrittenThrough()
    {
        QFETCH(QStringList, links);
        QFETCH(QString, file);
        QVERIFY(QDir(m_root).mkdir(QStringLiteral("e")));
        const QString real = m_root + QStringLiteral("/e/real.ini");
        QVERIFY(writeFile(real, "[S]\nk=1\n"));
        // This mode differs from the 0600 of new files, so keeping it shows that the target was
        // updated rather than created afresh.
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0640) == 0);
        for (QString &link : links) {
            link.replace(QStringLiteral("%R"), m_root);
            const QStringList parts = link.split(u'>');
            QVERIFY(::symlink(QFile::encodeName(parts[1]).constData(),
                              QFile::encodeName(m_root + u'/' + parts[0]).constData()) == 0);
        }
        const QString path = m_root + QStringLiteral("/a.ini");
        const bool existed = QFileInfo::exists(m_root + u'/' + file);
        QStringList inFolder = entriesOf(m_root + QStringLiteral("/e"));
        // A target that did not exist appears in e after the write; for example,
        // "e/new.ini".mid(2) is "new.ini".
        if (!existed) {
            inFolder.append(file.mid(2));
            inFolder.sort();
        }

        QVERIFY(WritePrivateProfileString("S", "k", "2", path));
        QCOMPARE(readFile(m_root + u'/' + file), QByteArray("[S]\nk=2\n"));
        // An existing target keeps 0640, and a newly created one gets 0600.
        QCOMPARE(modeOf(m_root + u'/' + file), existed ? 0640 : 0600);
        QCOMPARE(GetPrivateProfileString("S", "k", "dflt", path), QStringLiteral("2"));
        for (const QString &link : links) {
            const QStringList parts = link.split(u'>');
            // Each link stays a link with the same target text, so the write did not put a file in
            // a link's place.
            QCOMPARE(kindOf(m_root + u'/' + parts[0]), QStringLiteral("link to ") + parts[1]);
        }
        QCOMPARE(entriesOf(m_root), (QStringList{"a.ini", "e"}));
        QCOMPARE(entriesOf(m_root + QStringLiteral("/e")), inFolder);
    }

    // A temporary copy that a killed writer left is removed by the next write;
    // nothing else is, however like one it looks.
    void leftoverCopyRemoved_data()
    {
        QTest::addColumn<QString>("name"); // in the test folder
        QTest::addColumn<QString>("kind"); // file, folder or link
        QTest::addColumn<bool>("removed");

        // Only a regular file directly beside a.ini counts as a leftover copy. Its name must be
        // a.ini.tmp- in the same letter case, followed by exactly six letters or digits.
        QTest::newRow("copy left behind") << "a.ini.tmp-Ab3xZ9" << "file" << true;
        QTest::newRow("copy of another file") << "b.ini.tmp-Ab3xZ9" << "file" << false;
        QTest::newRow("other letter case") << "A.ini.tmp-Ab3xZ9" << "file" << false;
        QTest::newRow("five random characters") << "a.ini.tmp-Ab3xZ" << "file" << false;
        QTest::newRow("seven random characters") << "a.ini.tmp-Ab3xZ9q" << "file" << false;
        QTest::newRow("not a letter or digit") << "a.ini.tmp-Ab3x.9" << "file" << false;
        QTest::newRow("user's backup") << "a.ini.backup" << "file" << false;
        QTest::newRow("folder of that name") << "a.ini.tmp-Ab3xZ9" << "folder" << false;
        QTest::newRow("link of that name") << "a.ini.tmp-Ab3xZ9" << "link" << false;
        QTest::newRow("in a subfolder") << "sub/a.ini.tmp-Ab3xZ9" << "file" << false;
    }

    void leftoverCopyRemoved()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        const QString path = m_root + QStringLiteral("/a.ini");
        QVERIFY(writeFile(path, "[S]\nk=1\n"));
        QVERIFY(QDir(m_root).mkdir(QStringLiteral("sub")));
        const QString leftover = m_root + u'/' + name;
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir(m_root).mkdir(name));
        else if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(QStringLiteral("sub"), leftover));
        else
            QVERIFY(writeFile(leftover, "[S]\nk=secret\n"));
        // The kind is recorded before the write, so an entry that is kept must be of the same kind
        // afterwards.
        const QString before = kindOf(leftover);

        QVERIFY(WritePrivateProfileString("S", "k", "2", path));
        QCOMPARE(readFile(path), QByteArray("[S]\nk=2\n"));
        QCOMPARE(kindOf(leftover), removed ? QStringLiteral("missing") : before);
        QStringList expected{"a.ini", "sub"};
        // A leftover inside sub never appears in the top-level listing.
        if (!removed && !name.contains(u'/'))
            expected.append(name);
        expected.sort();
        QCOMPARE(entriesOf(m_root), expected);
    }

    // Writers killed at random moments, often in the middle of a write: each
    // leaves the file whole, and the next write succeeds promptly and leaves
    // the folder with the settings file alone.
    void killedWriters()
    {
        const QString path = m_root + QStringLiteral("/a.ini");
        // These are whole values as a read returns them. A file left half written would read as
        // something else or as the default.
        const QString a = QString(profile::MaxValueLength, u'a');
        const QString b = QString(profile::MaxValueLength, u'b');
        QVERIFY(WritePrivateProfileString("S", "k", "start", path));
        // There are 40 rounds, and each kills the rewriter after 5 to 59 ms, a random point that
        // often falls inside a write.
        for (int round = 0; round < 40; ++round) {
            std::unique_ptr<QProcess> child(startChild(nullptr, RewriterFile, path));
            QVERIFY(child->waitForStarted());
            QThread::msleep(QRandomGenerator::global()->bounded(5, 60));
            child->kill();
            QVERIFY(child->waitForFinished());
            const QString value = GetPrivateProfileString("S", "k", "dflt", path);
            // On failure only the first 20 characters are shown, not the whole long value.
            QVERIFY2(value == a || value == b || value == QLatin1String("start"),
                     qPrintable(value.left(20)));
        }

        // The final write must not wait on a lock file left by a killed child. It must also clear
        // every leftover copy, since writesPromptly accepts only a.ini in the folder.
        writesPromptly(path, "end");
    }

private:
    // Sets S/k of the settings file `path` to `value`: the write succeeds
    // (a lock it could not take would fail it at the lock time-out) and
    // leaves nothing beside the file.
    void writesPromptly(const QString &path, const QString &value)
    {
        // The expected bytes assume the file holds only S/k, as it does for every caller.
        QVERIFY(WritePrivateProfileString("S", "k", value, path));
        QCOMPARE(readFile(path), "[S]\nk=" + value.toUtf8() + "\n");
        QCOMPARE(entriesOf(m_root), QStringList{"a.ini"});
    }

    // Every writer's keys, w<w>_<i> for each i, must read back as the key plus "-value". The
    // folder must hold only the settings file.
    void verifyAllKeys(const QString &path, int writers)
    {
        for (int w = 0; w < writers; ++w) {
            for (int i = 0; i < KeysPerWriter; ++i) {
                const QString key = QStringLiteral("w%1_%2").arg(w).arg(i);
                QCOMPARE(GetPrivateProfileString("S", key, QString(), path),
                         key + QStringLiteral("-value"));
            }
        }
        QCOMPARE(entriesOf(m_root), QStringList{"a.ini"});
    }

    // One temporary directory serves the whole test object; init and cleanup make and remove its
    // subfolder t for each test function.
    QTemporaryDir m_dir;
    QString m_root;
    // Saves and restores WINDIR, the only variable the tests change.
    SavedEnvironment m_environment{"WINDIR"};
};

// The child roles are checked before QCoreApplication exists, so a child does only its own job and
// exits with its own code. The rewriter role never returns.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(WriterFile))
        return writeKeys(qEnvironmentVariable(WriterFile), qEnvironmentVariable(WriterId)) ? 0 : 1;
    if (qEnvironmentVariableIsSet(AccessFile))
        return readAndWrite(qEnvironmentVariable(AccessFile));
    if (qEnvironmentVariableIsSet(RewriterFile))
        rewriteForever(qEnvironmentVariable(RewriterFile));
    QCoreApplication app(argc, argv);
    tst_Profile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_profile.moc"
