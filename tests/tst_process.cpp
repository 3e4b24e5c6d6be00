/*
 * Tests process helpers: splitting a command line into items, ParamStr over arguments given
 * through setArguments, ExeName, GetEnvironmentVariable, and settingsFolder's choice among WINDIR,
 * XDG_CONFIG_HOME, HOME and the user database. A custom main records ExeName before the
 * QCoreApplication exists, so the test can check that the result does not depend on the
 * application object. init saves four environment variables, and cleanup restores them and clears
 * the arguments, so each row starts from the same state.
 */
#include "platform/process/Process.h"
#include "tests/support/SavedEnvironment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace {

// What ExeName() gave before any application object existed.
QString exeNameBeforeApplication;

const QString Unset = SavedEnvironment::Unset;

// The home folder for the current user id from the password database, which ignores HOME. It is
// empty if there is no entry.
QString homeOfUser()
{
    const passwd *entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_dir) : QString();
}

} // namespace

class tst_Process : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_environment.save();
    }

    void cleanup()
    {
        m_environment.restore();
        // Clears the arguments, so a later slot such as paramStrBeforeArguments sees none.
        setArguments({});
    }

    void splitCommandLine_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QStringList>("items");

        const QStringList none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("blanks only") << " \t " << none;
        QTest::newRow("program only") << "prog" << QStringList{"prog"};
        QTest::newRow("one argument") << "prog /AUTO" << QStringList{"prog", "/AUTO"};
        QTest::newRow("blanks around") << "  prog   x  " << QStringList{"prog", "x"};
        QTest::newRow("tab separates") << "prog x\t/AUTO" << QStringList{"prog", "x", "/AUTO"};
        // Control characters from U+0001 to U+001F split items like blanks.
        QTest::newRow("control characters separate")
            << QStringLiteral("prog\u0001x\u001Fy\ry\nz") << QStringList{"prog", "x", "y", "y", "z"};
        // Unicode spaces outside that range stay inside an item.
        QTest::newRow("no-break space belongs")
            << QStringLiteral("prog a\u00A0b") << QStringList{"prog", QStringLiteral("a\u00A0b")};
        QTest::newRow("wide space belongs")
            << QStringLiteral("prog a\u3000b") << QStringList{"prog", QStringLiteral("a\u3000b")};
        QTest::newRow("quoted argument") << "prog \"/AUTO\"" << QStringList{"prog", "/AUTO"};
        QTest::newRow("blank inside quotes stays")
            << "prog \"/AUTO \"" << QStringList{"prog", "/AUTO "};
        // Quotes are removed and do not split: /AU"to" gives /AUto.
        QTest::newRow("quotes inside an argument") << "prog /AU\"to\"" << QStringList{"prog", "/AUto"};
        QTest::newRow("pieces join") << "prog \"a\"\" b\"c" << QStringList{"prog", "a bc"};
        // An empty pair on its own makes no item.
        QTest::newRow("empty pair is no argument")
            << "prog \"\" /AUTO" << QStringList{"prog", "/AUTO"};
        QTest::newRow("several empty pairs")
            << "prog \"\"\"\" \"\"  x" << QStringList{"prog", "x"};
        QTest::newRow("empty pair inside an item") << "prog a\"\"b" << QStringList{"prog", "ab"};
        // An unclosed quote takes everything up to the end, blanks included.
        QTest::newRow("open quote runs to the end")
            << "prog \"a b" << QStringList{"prog", "a b"};
        QTest::newRow("lone quote at the end") << "prog x \"" << QStringList{"prog", "x"};
        QTest::newRow("odd quotes at the end") << "prog x \"\"\"" << QStringList{"prog", "x"};
        // A quote followed by blanks gives an item of those blanks, while a quote with nothing
        // after it gives none.
        QTest::newRow("quote then blanks is an argument")
            << "prog \"  " << QStringList{"prog", "  "};
        // A backslash does not escape a quote: a\"b c" opens a quote at the second character and
        // gives a\b c.
        QTest::newRow("backslash is ordinary")
            << "prog C:\\dir\\ a\\\"b c\"" << QStringList{"prog", "C:\\dir\\", "a\\b c"};
        QTest::newRow("quoted program path")
            << "\"C:\\Program Files\\Tolvane.exe\" /AUTO"
            << QStringList{"C:\\Program Files\\Tolvane.exe", "/AUTO"};
        QTest::newRow("order kept") << "prog x /AUTO y" << QStringList{"prog", "x", "/AUTO", "y"};
        // The length 8 keeps the NUL in the string. The text after it is ignored.
        QTest::newRow("ends at NUL")
            << QString::fromUtf16(u"prog x\0y", 8) << QStringList{"prog", "x"};
    }

    void splitCommandLine()
    {
        QFETCH(QString, commandLine);
        QFETCH(QStringList, items);
        // Qualified, because the slot has the same name as the helper.
        QCOMPARE(::splitCommandLine(commandLine), items);
    }

    void paramStr_data()
    {
        QTest::addColumn<QStringList>("argv");
        QTest::addColumn<QStringList>("arguments"); // ParamStr(1), ParamStr(2), ...

        QTest::newRow("none") << QStringList{"prog"} << QStringList{};
        QTest::newRow("two") << QStringList{"prog", "x", "/AUTO"} << QStringList{"x", "/AUTO"};
        // Empty elements are dropped, so later ones move down: /AUTO becomes ParamStr(1).
        QTest::newRow("empty elements dropped")
            << QStringList{"prog", "", "/AUTO", "", "y", ""} << QStringList{"/AUTO", "y"};
        QTest::newRow("blank is an argument")
            << QStringList{"prog", " ", "x"} << QStringList{" ", "x"};
        // An empty vector has no program entry either.
        QTest::newRow("empty vector") << QStringList{} << QStringList{};
    }

    void paramStr()
    {
        QFETCH(QStringList, argv);
        QFETCH(QStringList, arguments);
        setArguments(argv);
        for (int i = 0; i < arguments.size(); ++i)
            QCOMPARE(ParamStr(i + 1), arguments.at(i));
        // Past the last argument, and for negative numbers, the result is empty.
        QCOMPARE(ParamStr(int(arguments.size()) + 1), QString());
        QCOMPARE(ParamStr(int(arguments.size()) + 2), QString());
        QCOMPARE(ParamStr(-1), QString());
        // ParamStr(0) is the executable path from ExeName, not argv[0].
        QCOMPARE(ParamStr(0), ExeName());
    }

    void paramStrBeforeArguments()
    {
        QCOMPARE(ParamStr(1), QString());
        QCOMPARE(ParamStr(0), ExeName());
    }

    void exeName()
    {
        // The canonical target of /proc/self/exe.
        const QString expected = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        QVERIFY(!expected.isEmpty());
        // The value recorded in main before the application object existed must match too.
        QCOMPARE(exeNameBeforeApplication, expected);
        QCOMPARE(ExeName(), expected);
        QCOMPARE(QFileInfo(ExeName()).fileName(), QStringLiteral("tst_process"));
    }

    void environment()
    {
        m_environment.set("TOLVANE_TEST_VARIABLE", QStringLiteral("a b=c"));
        QCOMPARE(GetEnvironmentVariable(QStringLiteral("TOLVANE_TEST_VARIABLE")),
                 QStringLiteral("a b=c"));
        m_environment.set("TOLVANE_TEST_VARIABLE", QStringLiteral(""));
        // An empty value reads the same as a removed variable.
        QCOMPARE(GetEnvironmentVariable(QStringLiteral("TOLVANE_TEST_VARIABLE")), QString());
        m_environment.unset("TOLVANE_TEST_VARIABLE");
        QCOMPARE(GetEnvironmentVariable(QStringLiteral("TOLVANE_TEST_VARIABLE")), QString());
    }

    void settingsFolder_data()
    {
        QTest::addColumn<QString>("windir");
        QTest::addColumn<QString>("configHome");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("folder"); // "~" stands for the user database's home

        QTest::newRow("WINDIR wins") << "/srv/win" << "/x" << "/h" << "/srv/win";
        // WINDIR is returned as it is, with its case and trailing slash.
        QTest::newRow("WINDIR unchanged") << "/Srv/Win/" << Unset << "/h" << "/Srv/Win/";
        // A relative WINDIR is accepted, but a relative XDG_CONFIG_HOME (next rows) is passed over
        // for HOME/.config.
        QTest::newRow("WINDIR relative is still WINDIR") << "win" << "/x" << "/h" << "win";
        QTest::newRow("empty WINDIR") << "" << "/x" << "/h" << "/x";
        QTest::newRow("XDG_CONFIG_HOME") << Unset << "/x/cfg" << "/h" << "/x/cfg";
        QTest::newRow("relative XDG_CONFIG_HOME") << Unset << "cfg" << "/h" << "/h/.config";
        QTest::newRow("empty XDG_CONFIG_HOME") << Unset << "" << "/h" << "/h/.config";
        QTest::newRow("HOME") << Unset << Unset << "/home/u" << "/home/u/.config";
        // With no usable HOME, the user database's home is used.
        QTest::newRow("no HOME") << Unset << Unset << Unset << "~/.config";
        QTest::newRow("empty HOME") << "" << "" << "" << "~/.config";
    }

    void settingsFolder()
    {
        QFETCH(QString, windir);
        QFETCH(QString, configHome);
        QFETCH(QString, home);
        QFETCH(QString, folder);
        m_environment.set("WINDIR", windir);
        m_environment.set("XDG_CONFIG_HOME", configHome);
        m_environment.set("HOME", home);
        // Replaces "~" with the home from the password database.
        if (folder.startsWith(u'~'))
            folder.replace(0, 1, homeOfUser());
        QCOMPARE(::settingsFolder(), folder);
    }

private:
    SavedEnvironment m_environment{"WINDIR", "XDG_CONFIG_HOME", "HOME", "TOLVANE_TEST_VARIABLE"};
};

int main(int argc, char **argv)
{
    // Called before QCoreApplication is built, for the exeName slot to compare against.
    exeNameBeforeApplication = ExeName();
    QCoreApplication app(argc, argv);
    tst_Process test;
    // argc and argv are passed on so that QTest's own command-line options still work.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_process.moc"
