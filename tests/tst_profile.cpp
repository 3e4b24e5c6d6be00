#include "TestFiles.h"
#include "process/Process.h"
#include "profile/IniFiles.h"
#include "profile/PrivateProfile.h"
#include "profile/ProfileText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The text with the UTF-16LE byte-order mark in front.
QByteArray utf16(const QString &text)
{
    QByteArray bytes("\xFF\xFE");
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

int modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Child process for the parallel-writers test: writes keys w<id>_0 ... to the
// file named in the environment and exits.
constexpr char WriterFile[] = "TST_PROFILE_WRITER_FILE";
constexpr char WriterId[] = "TST_PROFILE_WRITER_ID";
constexpr int KeysPerWriter = 40;

bool writeKeys(const QString &path, const QString &id)
{
    for (int i = 0; i < KeysPerWriter; ++i) {
        const QString key = QStringLiteral("w%1_%2").arg(id).arg(i);
        if (!WritePrivateProfileString(QStringLiteral("S"), key, key + QStringLiteral("-value"), path))
            return false;
    }
    return true;
}

} // namespace

class TestProfile : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_windir = qEnvironmentVariableIsSet("WINDIR") ? qgetenv("WINDIR") : QByteArray();
        QVERIFY(m_dir.isValid());
        m_root = m_dir.path() + QStringLiteral("/t");
        QVERIFY(QDir().mkpath(m_root));
    }

    void cleanup()
    {
        if (m_windir.isNull())
            qunsetenv("WINDIR");
        else
            qputenv("WINDIR", m_windir);
        QDir(m_root).removeRecursively();
    }

    // Reading a value, from a buffer and through a file on disk.
    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("value");

        QTest::newRow("plain") << QByteArray("[S]\nk=v\n") << "S" << "k" << true << "v";
        QTest::newRow("CR LF") << QByteArray("[S]\r\na=1\r\nk=v\r\n") << "S" << "k" << true << "v";
        QTest::newRow("CR") << QByteArray("[S]\ra=1\rk=v\r") << "S" << "k" << true << "v";
        QTest::newRow("no final line end") << QByteArray("[S]\nk=v") << "S" << "k" << true << "v";
        QTest::newRow("UTF-16LE")
            << utf16(QStringLiteral("[Sección]\r\nclave=año €\r\n")) << QStringLiteral("Sección")
            << "clave" << true << QStringLiteral("año €");
        QTest::newRow("UTF-16LE odd last byte")
            << utf16(QStringLiteral("[S]\r\nk=v")) + "x" << "S" << "k" << true << "v";
        QTest::newRow("UTF-8 with mark")
            << QByteArray("\xEF\xBB\xBF[S]\nk=a\xC3\xB1o\n") << "S" << "k" << true
            << QStringLiteral("año");
        QTest::newRow("U+FEFF is text")
            << QByteArray("[\xEF\xBB\xBFS]\nk=\xEF\xBB\xBFx\n") << QStringLiteral("\uFEFFS")
            << "k" << true << QStringLiteral("\uFEFFx");
        QTest::newRow("UTF-8") << QByteArray("[S]\nk=\xE2\x82\xAC\n") << "S" << "k" << true
                               << QStringLiteral("€");
        QTest::newRow("Latin-1") << QByteArray("[S]\nk=a\xF1o\n") << "S" << "k" << true
                                 << QStringLiteral("año");
        QTest::newRow("Latin-1 name") << QByteArray("[Secci\xF3n]\nk=v\n") << QStringLiteral("Sección")
                                      << "k" << true << "v";
        QTest::newRow("blanks around")
            << QByteArray(" \t[ S ] \n\t Key \t=\t  two  words \t\n") << "S" << "key" << true
            << "two  words";
        QTest::newRow("caller's blanks") << QByteArray("[S]\nk=v\n") << " S\t" << " k " << true << "v";
        QTest::newRow("letter case")
            << QByteArray("[parametros]\nHoSt=v\n") << "PARAMETROS" << "host" << true << "v";
        QTest::newRow("only a to z fold")
            << QByteArray("[S]\n\xC3\x84=v\n") << "S" << QStringLiteral("ä") << false << "";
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
        QTest::newRow("first key counts") << QByteArray("[S]\nk=1\nK=2\n") << "S" << "k" << true << "1";
        QTest::newRow("first section counts")
            << QByteArray("[S]\nk=1\n[s]\nk=2\nj=3\n") << "S" << "k" << true << "1";
        QTest::newRow("later section with the name is ignored")
            << QByteArray("[S]\nk=1\n[s]\nj=3\n") << "S" << "j" << false << "";
        QTest::newRow("key in another section")
            << QByteArray("[A]\nk=1\n[S]\nj=2\n[B]\nk=3\n") << "S" << "k" << false << "";
        QTest::newRow("line before any section") << QByteArray("k=0\n[S]\n") << "S" << "k" << false << "";
        QTest::newRow("comment") << QByteArray("[S]\n;k=1\n#k=2\n") << "S" << ";k" << false << "";
        QTest::newRow("line without equals sign") << QByteArray("[S]\nk\n") << "S" << "k" << false << "";
        QTest::newRow("section without bracket") << QByteArray("[S\nk=v\n") << "S" << "k" << true << "v";
        QTest::newRow("missing key") << QByteArray("[S]\nk=v\n") << "S" << "j" << false << "";
        QTest::newRow("missing section") << QByteArray("[S]\nk=v\n") << "T" << "k" << false << "";
        QTest::newRow("empty file") << QByteArray() << "S" << "k" << false << "";
        QTest::newRow("2047 characters")
            << "[S]\nk=" + QByteArray(2047, 'x') << "S" << "k" << true << QString(2047, u'x');
        QTest::newRow("2048 characters cut")
            << "[S]\nk=" + QByteArray(2048, 'x') << "S" << "k" << true << QString(2047, u'x');
        QTest::newRow("5000 characters cut")
            << "[S]\nk=\"" + QByteArray(5000, 'y') + "\"\n" << "S" << "k" << true
            << QString(2047, u'y');
    }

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
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("new file") << QByteArray() << "S" << "k" << "v" << QByteArray("[S]\nk=v\n");
        QTest::newRow("update keeps the other lines")
            << QByteArray("; note\r\n\r\n[A]\nx = 1\n\n[S]\n  Key\t= old \n j=2\n[T]\nkey=3\n")
            << "S" << "key" << "new"
            << QByteArray("; note\r\n\r\n[A]\nx = 1\n\n[S]\n  Key\t=new\n j=2\n[T]\nkey=3\n");
        QTest::newRow("same value again changes nothing")
            << QByteArray("\xEF\xBB\xBF; c\r\n[S]\r\nk=v\r\n\r\n") << "S" << "k" << "v"
            << QByteArray("\xEF\xBB\xBF; c\r\n[S]\r\nk=v\r\n\r\n");
        QTest::newRow("update keeps the key's spelling")
            << QByteArray("[Params]\nHoSt=a\n") << "PARAMS" << "host" << "b"
            << QByteArray("[Params]\nHoSt=b\n");
        QTest::newRow("update of the first of duplicates")
            << QByteArray("[S]\nk=1\nk=2\n[s]\nk=3\n") << "S" << "k" << "v"
            << QByteArray("[S]\nk=v\nk=2\n[s]\nk=3\n");
        QTest::newRow("update to empty keeps the key")
            << QByteArray("[S]\nk=old\n") << "S" << "k" << "" << QByteArray("[S]\nk=\n");
        QTest::newRow("update of the last line without line end")
            << QByteArray("[S]\nk=old") << "S" << "k" << "v" << QByteArray("[S]\nk=v");
        QTest::newRow("value with equals sign and quotes")
            << QByteArray("[S]\nk=1\n") << "S" << "k" << "a=\"b\"" << QByteArray("[S]\nk=a=\"b\"\n");
        QTest::newRow("blanks around the value kept in quotes")
            << QByteArray("[S]\nk=1\n") << "S" << "k" << " v " << QByteArray("[S]\nk=\" v \"\n");
        QTest::newRow("enclosing quotes kept in quotes")
            << QByteArray("[S]\nk=1\n") << "S" << "k" << "'v'" << QByteArray("[S]\nk=\"'v'\"\n");
        QTest::newRow("insert after the last entry")
            << QByteArray("[S]\r\na=1\r\n; end of S\r\n\r\n[T]\r\nk=2\r\n") << "s" << "k" << "v"
            << QByteArray("[S]\r\na=1\r\nk=v\r\n; end of S\r\n\r\n[T]\r\nk=2\r\n");
        QTest::newRow("insert into a section without entries")
            << QByteArray("[S]\n; nothing yet\n[T]\n") << "S" << "k" << "v"
            << QByteArray("[S]\nk=v\n; nothing yet\n[T]\n");
        QTest::newRow("insert after a last line without line end")
            << QByteArray("[S]\r\na=1") << "S" << "k" << "v" << QByteArray("[S]\r\na=1\r\nk=v\r\n");
        QTest::newRow("insert with CR line ends")
            << QByteArray("[S]\ra=1\r") << "S" << "k" << "v" << QByteArray("[S]\ra=1\rk=v\r");
        QTest::newRow("insert in the first of two sections")
            << QByteArray("[S]\na=1\n[S]\nb=2\n") << "S" << "k" << "v"
            << QByteArray("[S]\na=1\nk=v\n[S]\nb=2\n");
        QTest::newRow("new section at the end")
            << QByteArray("k=0\n[A]\r\nk=1\r\n") << "S" << "k" << "v"
            << QByteArray("k=0\n[A]\r\nk=1\r\n[S]\nk=v\n");
        QTest::newRow("new section after a last line without line end")
            << QByteArray("[A]\r\nk=1") << "S" << "k" << "v"
            << QByteArray("[A]\r\nk=1\r\n[S]\r\nk=v\r\n");
        QTest::newRow("new section in a file with only a mark")
            << QByteArray("\xEF\xBB\xBF") << "S" << "k" << "v" << QByteArray("\xEF\xBB\xBF[S]\nk=v\n");
        QTest::newRow("new names as given")
            << QByteArray() << QStringLiteral("Sección") << "Clave" << QStringLiteral("€")
            << QByteArray("[Secci\xC3\xB3n]\nClave=\xE2\x82\xAC\n");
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
        QTest::newRow("invalid UTF-8 after a mark stays")
            << QByteArray("\xEF\xBB\xBF[S]\nx=\xFF\xC3\nk=1\n") << "S" << "k" << "2"
            << QByteArray("\xEF\xBB\xBF[S]\nx=\xFF\xC3\nk=2\n");
        QTest::newRow("Latin-1 stays Latin-1")
            << QByteArray("[S]\nk=\xE9\nn=\xF1\n") << "S" << "k" << QStringLiteral("ü")
            << QByteArray("[S]\nk=\xFC\nn=\xF1\n");
        QTest::newRow("Latin-1 becomes UTF-8")
            << QByteArray("; caf\xE9\n[S]\r\nk=\xE9\r\nn=\xF1\r\n") << "S" << "k" << QStringLiteral("€")
            << QByteArray("; caf\xC3\xA9\n[S]\r\nk=\xE2\x82\xAC\r\nn=\xC3\xB1\r\n");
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

        const std::optional<QByteArray> written = profile::writeValue(content, section, key, value);
        QVERIFY(written.has_value());
        QCOMPARE(*written, expected);
        QCOMPARE(profile::readValue(*written, section, key), std::optional<QString>(value));

        const QString path = m_root + QStringLiteral("/a.ini");
        if (!content.isEmpty())
            QVERIFY(writeFile(path, content));
        QVERIFY(WritePrivateProfileString(section, key, value, path));
        QCOMPARE(readFile(path), expected);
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
        QTest::newRow("key like a section") << "S" << " [k" << "v";
        QTest::newRow("key like a comment") << "S" << "\t;k" << "v";
        QTest::newRow("key like a hash comment") << "S" << "#k" << "v";
    }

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
        QTest::newRow("missing folder") << "missing/a.ini";
        QTest::newRow("folder is a file") << "plain/a.ini";
        QTest::newRow("name is a folder") << "sub";
    }

    void writeFailsWithoutFolder()
    {
        QFETCH(QString, fileName);
        QVERIFY(writeFile(m_root + QStringLiteral("/plain"), "x"));
        QVERIFY(QDir(m_root).mkdir(QStringLiteral("sub")));
        const QString path = m_root + u'/' + fileName;

        QVERIFY(!WritePrivateProfileString("S", "k", "v", path));
        try {
            TIniFile(path).WriteString("S", "k", "v");
            QFAIL("no exception");
        } catch (const EIniFileException &e) {
            QCOMPARE(e.Message(), QStringLiteral("Unable to write to ") + path);
        }
        QCOMPARE(entriesOf(m_root), (QStringList{"plain", "sub"}));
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
        const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = 4096;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
        const bool written = WritePrivateProfileString("S", "k", QString(20000, u'x'), path);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);

        QVERIFY(!written);
        QCOMPARE(readFile(path), content);
        QCOMPARE(entriesOf(m_root), QStringList{"a.ini"});
    }

    void newFileIsOwnerOnly()
    {
        const mode_t savedMask = umask(0);
        const QString path = m_root + QStringLiteral("/a.ini");
        const bool written = WritePrivateProfileString("S", "password", "secret", path);
        umask(savedMask);
        QVERIFY(written);
        QCOMPARE(modeOf(path), 0600);
    }

    void existingFileKeepsMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("0644") << 0644;
        QTest::newRow("0640") << 0640;
        QTest::newRow("0664") << 0664;
    }

    void existingFileKeepsMode()
    {
        QFETCH(int, mode);
        const QString path = m_root + QStringLiteral("/a.ini");
        QVERIFY(writeFile(path, "[S]\nk=1\n"));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
        QVERIFY(WritePrivateProfileString("S", "k", "2", path));
        QCOMPARE(readFile(path), QByteArray("[S]\nk=2\n"));
        QCOMPARE(modeOf(path), mode);
    }

    // A name without a folder lies in the settings folder, for both directions.
    void bareNameInSettingsFolder()
    {
        qputenv("WINDIR", QFile::encodeName(m_root));
        QVERIFY(WritePrivateProfileString("S", "k", "v", "Tolvane.ini"));
        QCOMPARE(readFile(m_root + QStringLiteral("/Tolvane.ini")), QByteArray("[S]\nk=v\n"));
        QCOMPARE(GetPrivateProfileString("S", "k", QString(), "Tolvane.ini"), QStringLiteral("v"));
        QCOMPARE(TIniFile("Tolvane.ini").ReadString("S", "k", QString()), QStringLiteral("v"));

        qputenv("WINDIR", QFile::encodeName(m_root + QStringLiteral("/missing")));
        QCOMPARE(GetPrivateProfileString("S", "k", QString(), "Tolvane.ini"), QString());
        QVERIFY(!WritePrivateProfileString("S", "k", "v", "Tolvane.ini"));
        try {
            TIniFile("Tolvane.ini").WriteString("S", "k", "v");
            QFAIL("no exception");
        } catch (const EIniFileException &e) {
            QCOMPARE(e.Message(), QStringLiteral("Unable to write to Tolvane.ini"));
        }
    }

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
            threads.append(QThread::create([&, w] {
                if (!writeKeys(path, QString::number(w)))
                    failures.ref();
            }));
        }
        for (QThread *t : threads)
            t->start();
        for (QThread *t : threads) {
            QVERIFY(t->wait());
            delete t;
        }
        QCOMPARE(failures.loadRelaxed(), 0);
        verifyAllKeys(path, writers);
    }

    void parallelWritersInProcesses()
    {
        const QString path = m_root + QStringLiteral("/a.ini");
        constexpr int writers = 4;
        QList<QProcess *> processes;
        for (int w = 0; w < writers; ++w) {
            auto *process = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(WriterFile), path);
            env.insert(QString::fromLatin1(WriterId), QString::number(w));
            process->setProcessEnvironment(env);
            process->setProcessChannelMode(QProcess::ForwardedChannels);
            process->start(QCoreApplication::applicationFilePath(), {});
            processes.append(process);
        }
        for (QProcess *process : processes) {
            QVERIFY(process->waitForFinished(120000));
            QCOMPARE(process->exitStatus(), QProcess::NormalExit);
            QCOMPARE(process->exitCode(), 0);
            delete process;
        }
        verifyAllKeys(path, writers);
    }

private:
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

    QTemporaryDir m_dir;
    QString m_root;
    QByteArray m_windir;
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(WriterFile))
        return writeKeys(qEnvironmentVariable(WriterFile), qEnvironmentVariable(WriterId)) ? 0 : 1;
    QCoreApplication app(argc, argv);
    TestProfile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_profile.moc"
