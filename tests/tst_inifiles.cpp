/*
 * Tests how settings are resolved, read and written through get_ini and set_ini. It covers which
 * file a name reaches under WINDIR, XDG_CONFIG_HOME and HOME, the error a failed write raises and
 * the files it leaves, the permissions given to a created folder and file, and a round trip of
 * stored values. Each test runs in a fresh tree: init saves the three variables, makes
 * <temp>/r/cwd and enters it, and cleanup restores the variables, goes back to the old folder and
 * deletes the tree. Rows write "%R" for the tree, and it is replaced before use. filesBelow lists
 * every file in the tree, so a test can prove that exactly one file was touched.
 */
#include "shared/InifilesX.h"
#include "shared/funciones.h"
#include "tests/support/SavedEnvironment.h"
#include "tests/support/TestFiles.h"

#include "platform/files/FileNames.h"
#include "platform/profile/IniFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Rows pass this value to have a variable removed, as opposed to set to an empty string.
const QString Unset = SavedEnvironment::Unset;

// Every file below `folder`, as paths relative to it.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Hidden is included so that files under ".config" are listed. Subdirectories makes the walk
    // recursive.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // Sorting makes the comparison with an expected list independent of walk order.
    files.sort();
    return files;
}

// The executable of this test with ".ini" in place of nothing.
const QString DefaultName = QStringLiteral("tst_inifiles.ini");

} // namespace

class tst_Inifiles : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_environment.save();
        m_cwd = QDir::currentPath();
        QVERIFY(m_dir.isValid());
        // The canonical path keeps %R equal to the paths the code under test resolves, even if the
        // temporary folder is reached through a link. Working under "/r" lets cleanup delete it
        // while m_dir keeps the parent.
        m_root = QDir(m_dir.path()).canonicalPath() + QStringLiteral("/r");
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("/cwd")));
        // Relative names then have a known base, %R/cwd.
        QVERIFY(QDir::setCurrent(m_root + QStringLiteral("/cwd")));
    }

    void cleanup()
    {
        m_environment.restore();
        QDir::setCurrent(m_cwd);
        // Deleting the tree gives the next row an empty one, so filesBelow sees only what that row
        // made.
        QDir(m_root).removeRecursively();
    }

    void changeFileExt_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QString>("extracted");

        QTest::newRow("extension replaced")
            << "/apps/TOLVANE.EXE" << "/apps/TOLVANE.ini" << "TOLVANE.ini";
        QTest::newRow("last extension replaced")
            << "/apps/my.tool.exe" << "/apps/my.tool.ini" << "my.tool.ini";
        QTest::newRow("no extension, dot in folder")
            << "/my.apps/tool" << "/my.apps/tool.ini" << "tool.ini";
        QTest::newRow("no extension") << "/apps/tolvane" << "/apps/tolvane.ini" << "tolvane.ini";
        QTest::newRow("bare name") << "Tolvane" << "Tolvane.ini" << "Tolvane.ini";
        // A name that starts with a dot is all extension: ".tool" becomes ".ini".
        QTest::newRow("leading dot") << "/apps/.tool" << "/apps/.ini" << ".ini";
        // With a trailing separator the name part is empty, so only ".ini" is added after the
        // slash.
        QTest::newRow("trailing separator") << "/apps.d/" << "/apps.d/.ini" << ".ini";
        // The backslash is no separator, so everything from the dot in "a.b\c" is the extension.
        QTest::newRow("backslash is ordinary")
            << "a.b\\c" << "a.ini" << "a.ini";
        QTest::newRow("colon is ordinary") << "/x/d:tool" << "/x/d:tool.ini" << "d:tool.ini";
        QTest::newRow("empty") << "" << ".ini" << ".ini";
    }

    // The default name: the extension changed, then the folder removed.
    void changeFileExt()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, changed);
        QFETCH(QString, extracted);
        QCOMPARE(ChangeFileExt(fileName, QStringLiteral(".ini")), changed);
        QCOMPARE(ExtractFileName(changed), extracted);
    }

    void extractFileName_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("name");
        QTest::newRow("full path") << "/etc/x/a.ini" << "a.ini";
        QTest::newRow("bare name") << "a.ini" << "a.ini";
        // Backslashes do not split the path, so the whole string is the name.
        QTest::newRow("backslashes are ordinary") << "C:\\x\\a.ini" << "C:\\x\\a.ini";
        // A trailing slash leaves an empty name.
        QTest::newRow("folder only") << "/etc/" << "";
        QTest::newRow("empty") << "" << "";
    }

    void extractFileName()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, name);
        QCOMPARE(ExtractFileName(fileName), name);
    }

    // Which file a read or a write reaches. "%R" stands for the test folder;
    // the current folder is %R/cwd.
    void path_data()
    {
        QTest::addColumn<QString>("windir");
        QTest::addColumn<QString>("configHome");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("iniFile");
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("path");

        const QString w = QStringLiteral("%R/Win");
        const QString x = QStringLiteral("%R/xdg");
        const QString h = QStringLiteral("%R/home");
        const QString d = DefaultName;

        // With WINDIR set, a bare name is read from and written to the WINDIR folder.
        QTest::newRow("bare name read") << w << x << h << "Tolvane.ini" << false << "%R/Win/Tolvane.ini";
        QTest::newRow("bare name write") << w << x << h << "Tolvane.ini" << true << "%R/Win/Tolvane.ini";
        // An empty name falls back to the default name in the same folder.
        QTest::newRow("default name read") << w << x << h << "" << false << "%R/Win/" + d;
        QTest::newRow("default name write") << w << x << h << "" << true << "%R/Win/" + d;
        // A name that already contains the WINDIR folder is used as given. The match ignores
        // letter case and may be anywhere in the name, so "Win.old" counts.
        QTest::newRow("folder found in other letter case")
            << w << x << h << "%R/win/Tolvane.ini" << true << "%R/win/Tolvane.ini";
        QTest::newRow("folder found anywhere in the name")
            << w << x << h << "%R/Win.old/a.ini" << true << "%R/Win.old/a.ini";
        QTest::newRow("full path read") << w << x << h << "%R/cfg/a.ini" << false << "%R/cfg/a.ini";
        // A full path outside WINDIR is read where it is, but a write puts the whole path under
        // WINDIR, giving %R/Win/%R/cfg/a.ini.
        QTest::newRow("full path write")
            << w << x << h << "%R/cfg/a.ini" << true << "%R/Win/%R/cfg/a.ini";
        // A relative name is read from the current folder but written under WINDIR.
        QTest::newRow("relative path read") << w << x << h << "cfg/a.ini" << false << "%R/cwd/cfg/a.ini";
        QTest::newRow("relative path write") << w << x << h << "cfg/a.ini" << true << "%R/Win/cfg/a.ini";
        QTest::newRow("folder with trailing separator")
            << "%R/Win/" << x << h << "Tolvane.ini" << true << "%R/Win/Tolvane.ini";
        // Case folding covers only a to z, so Ä and ä do not match and the name is written under
        // WINDIR.
        QTest::newRow("only a to z fold")
            << QStringLiteral("%R/\u00C4") << x << h << QStringLiteral("%R/\u00E4/a.ini") << true
            << QStringLiteral("%R/\u00C4/%R/\u00E4/a.ini");
        // A name of blanks is not treated as empty, so the default name is not used.
        QTest::newRow("blank name read") << w << x << h << "  " << false << "%R/Win/  ";
        QTest::newRow("blank name write") << w << x << h << "  " << true << "%R/Win/  ";
        // With WINDIR removed, XDG_CONFIG_HOME is the folder.
        QTest::newRow("no WINDIR: XDG_CONFIG_HOME read")
            << Unset << x << h << "Tolvane.ini" << false << "%R/xdg/Tolvane.ini";
        QTest::newRow("no WINDIR: XDG_CONFIG_HOME write")
            << Unset << x << h << "Tolvane.ini" << true << "%R/xdg/Tolvane.ini";
        // An empty WINDIR falls through to XDG_CONFIG_HOME just as a removed one does.
        QTest::newRow("empty WINDIR: XDG_CONFIG_HOME default name")
            << "" << x << h << "" << true << "%R/xdg/" + d;
        // With neither variable set, HOME/.config is used.
        QTest::newRow("no WINDIR, no XDG_CONFIG_HOME: HOME read")
            << Unset << Unset << h << "Tolvane.ini" << false << "%R/home/.config/Tolvane.ini";
        QTest::newRow("no WINDIR, no XDG_CONFIG_HOME: HOME write")
            << Unset << Unset << h << "Tolvane.ini" << true << "%R/home/.config/Tolvane.ini";
    }

    void path()
    {
        QFETCH(QString, windir);
        QFETCH(QString, configHome);
        QFETCH(QString, home);
        QFETCH(QString, iniFile);
        QFETCH(bool, write);
        QFETCH(QString, path);
        // setVariable replaces %R before setting the variable.
        setVariable("WINDIR", windir);
        setVariable("XDG_CONFIG_HOME", configHome);
        setVariable("HOME", home);
        iniFile.replace(QStringLiteral("%R"), m_root);
        path.replace(QStringLiteral("%R"), m_root);
        // The folder of the expected file is made first: read rows need it to plant the file, and
        // write rows need it to exist.
        const QString folder = path.left(path.lastIndexOf(u'/'));
        QVERIFY(QDir().mkpath(folder));
        // Relative to the tree, to match what filesBelow returns.
        const QString relative = QDir(m_root).relativeFilePath(path);
        // LF line ends: write rows expect set_ini to produce exactly these bytes.
        const QByteArray content("[PARAMETROS]\nhost=ftp.example\n");

        if (write) {
            const QString before = iniFile;
            InifilesX::set_ini(iniFile, QStringLiteral("PARAMETROS"), QStringLiteral("host"),
                               QStringLiteral("ftp.example"));
            // The caller's name must come back unchanged after resolution.
            QCOMPARE(iniFile, before);
            // Exactly one file, the expected one, may exist afterwards.
            QCOMPARE(filesBelow(m_root), QStringList{relative});
            QCOMPARE(readFile(path), content);
        } else {
            // Read rows plant the file at the expected path. get_ini must find it there and create
            // nothing else.
            QVERIFY(writeFile(path, content));
            QCOMPARE(InifilesX::get_ini(iniFile, QStringLiteral("PARAMETROS"), QStringLiteral("host")),
                     QStringLiteral("ftp.example"));
            QCOMPARE(filesBelow(m_root), QStringList{relative});
        }
    }

    // A failed write raises "Unable to write to" with the path as resolved,
    // and leaves what was there.
    void failedWrite_data()
    {
        QTest::addColumn<QString>("windir");
        QTest::addColumn<QString>("iniFile");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("path");

        QTest::newRow("missing folder")
            << "%R/missing" << "Tolvane.ini" << "host" << "x" << "%R/missing/Tolvane.ini";
        // The folder is joined as given, so the message shows a double slash.
        QTest::newRow("missing folder, trailing separator")
            << "%R/missing/" << "Tolvane.ini" << "host" << "x" << "%R/missing//Tolvane.ini";
        QTest::newRow("missing folder, default name")
            << "%R/missing" << "" << "host" << "x" << "%R/missing/" + DefaultName;
        // The full path is put under WINDIR, whose subfolders do not exist, so the write fails.
        QTest::newRow("name with a folder elsewhere")
            << "%R/Win" << "%R/cfg/a.ini" << "host" << "x" << "%R/Win/%R/cfg/a.ini";
        // A line break in the value or the key makes the write fail instead of storing it.
        QTest::newRow("line break in value")
            << "%R/Win" << "Tolvane.ini" << "host" << "a\nb" << "%R/Win/Tolvane.ini";
        QTest::newRow("carriage return in value")
            << "%R/Win" << "Tolvane.ini" << "host" << "a\r" << "%R/Win/Tolvane.ini";
        QTest::newRow("line break in key")
            << "%R/Win" << "Tolvane.ini" << "ho\nst" << "x" << "%R/Win/Tolvane.ini";
        // A folder stands where the settings file would be.
        QTest::newRow("settings file is a folder")
            << "%R/Win" << "Folder.ini" << "host" << "x" << "%R/Win/Folder.ini";
    }

    void failedWrite()
    {
        QFETCH(QString, windir);
        QFETCH(QString, iniFile);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, path);
        windir.replace(QStringLiteral("%R"), m_root);
        iniFile.replace(QStringLiteral("%R"), m_root);
        path.replace(QStringLiteral("%R"), m_root);
        // windir has already had %R replaced, so the variable is set directly.
        m_environment.set("WINDIR", windir);
        // A folder in the place of a settings file, for the row that writes to it.
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("/Win/Folder.ini")));
        const QByteArray content("[PARAMETROS]\r\nhost=old\r\n");
        QVERIFY(writeFile(m_root + QStringLiteral("/Win/Tolvane.ini"), content));
        // Snapshot taken after setup, so only files added or removed by the write would differ.
        const QStringList before = filesBelow(m_root);

        try {
            funciones::set_ini(iniFile, QStringLiteral("PARAMETROS"), key, value);
            QFAIL("no exception");
        } catch (const EIniFileException &e) {
            // The message is fixed text followed by the path as resolved, not the name as passed.
            QCOMPARE(e.Message(), QStringLiteral("Unable to write to ") + path);
        }
        QCOMPARE(filesBelow(m_root), before);
        QCOMPARE(readFile(m_root + QStringLiteral("/Win/Tolvane.ini")), content);
    }

    // A fresh account may have no configuration folder yet: the first write
    // makes it, for its owner only.
    void configFolderCreated()
    {
        // Only HOME is left, so the write goes to HOME/.config, which does not exist yet.
        setVariable("WINDIR", Unset);
        setVariable("XDG_CONFIG_HOME", Unset);
        const QString home = m_root + QStringLiteral("/fresh");
        QVERIFY(QDir().mkpath(home));
        setVariable("HOME", home);

        funciones::set_ini(QStringLiteral("Tolvane.ini"), QStringLiteral("PARAMETROS"),
                           QStringLiteral("host"), QStringLiteral("ftp.example"));
        QCOMPARE(readFile(home + QStringLiteral("/.config/Tolvane.ini")),
                 QByteArray("[PARAMETROS]\nhost=ftp.example\n"));
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(home + QStringLiteral("/.config")).constData(), &info) == 0);
        // The mode is masked to its permission bits. The created folder must be 0700.
        QCOMPARE(int(info.st_mode & 0777), 0700);
    }

    // The six settings as the window stores and restores them.
    void roundTrip()
    {
        // WINDIR is the tree itself, so the file lands at %R/Tolvane.ini.
        m_environment.set("WINDIR", m_root);
        const QList<std::pair<QString, QString>> settings{
            {"usuario", QStringLiteral("José")},  {"password", " p=a'ss\"word "},
            {"host", "127.0.0.1"},               {"puerto", "21x"},
            {"origen", "/srv/data/*.txt"},       {"destino", "a/b/c"}};
        // The second pass must overwrite the existing keys, because the expected file has each key
        // once, in first-write order.
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto &[key, value] : settings)
                funciones::set_ini("Tolvane.ini", "PARAMETROS", key, value);
        }
        const QString path = m_root + QStringLiteral("/Tolvane.ini");
        // é is stored as UTF-8. The password, with blanks at both ends and quotes inside, is
        // stored wrapped in double quotes.
        QCOMPARE(readFile(path),
                 QByteArray("[PARAMETROS]\nusuario=Jos\xC3\xA9\npassword=\" p=a'ss\"word \"\n"
                            "host=127.0.0.1\npuerto=21x\norigen=/srv/data/*.txt\ndestino=a/b/c\n"));
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
        // The file itself must be 0600.
        QCOMPARE(int(info.st_mode & 0777), 0600);

        QCOMPARE(funciones::get_ini("Tolvane.ini", "PARAMETROS", "usuario"), QStringLiteral("José"));
        // Blanks around a value survive: it was stored in quotes.
        QCOMPARE(funciones::get_ini("Tolvane.ini", "PARAMETROS", "password"),
                 QStringLiteral(" p=a'ss\"word "));
        QCOMPARE(funciones::get_ini("Tolvane.ini", "PARAMETROS", "puerto"), QStringLiteral("21x"));
        // Section and key are matched without regard to case.
        QCOMPARE(funciones::get_ini("Tolvane.ini", "parametros", "DESTINO"), QStringLiteral("a/b/c"));
        // A missing key and a missing file both give an empty string.
        QCOMPARE(funciones::get_ini("Tolvane.ini", "PARAMETROS", "missing"), QString());
        QCOMPARE(funciones::get_ini("Other.ini", "PARAMETROS", "host"), QString());

        // An empty value is written as "host=" and reads back empty.
        funciones::set_ini("Tolvane.ini", "PARAMETROS", "host", "");
        QVERIFY(readFile(path).contains("\nhost=\n"));
        QCOMPARE(funciones::get_ini("Tolvane.ini", "PARAMETROS", "host"), QString());

        // 3000 characters are stored, but only the first 2047 are read back.
        funciones::set_ini("Tolvane.ini", "PARAMETROS", "origen", QString(3000, u'o'));
        QCOMPARE(funciones::get_ini("Tolvane.ini", "PARAMETROS", "origen"), QString(2047, u'o'));
    }

private:
    // value is taken by copy, so replacing %R leaves the fetched row data alone.
    void setVariable(const char *name, QString value) const
    {
        m_environment.set(name, value.replace(QStringLiteral("%R"), m_root));
    }

    // Lives as long as the test object. The "/r" tree under it is made again for each test.
    QTemporaryDir m_dir;
    QString m_root;
    QString m_cwd;
    // The three variables that init saves and cleanup restores.
    SavedEnvironment m_environment{"WINDIR", "XDG_CONFIG_HOME", "HOME"};
};

QTEST_GUILESS_MAIN(tst_Inifiles)
#include "tst_inifiles.moc"
