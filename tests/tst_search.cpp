/*
 * Exercises the FindFirst, FindNext and FindClose search against one fixture folder built once in
 * initTestCase, plus throwaway folders for names that are not valid UTF-8 and for an entry deleted
 * mid-search. Every table-driven case goes through collect: one FindFirst, then FindNext until it
 * returns nonzero, then FindClose, with each hit turned into a "name=attribute word" string. Cases
 * compare whole lists, so they check the order of the results as well as the set. They also check
 * that FindFirst returns zero exactly when something matched. The fixture's undecodable entry must
 * be removed by hand in cleanupTestCase.
 */
#include "platform/files/Search.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The file search over one fixture folder that holds every kind of entry the
// search tells apart. Expected entries are written "name=attribute word", with
// " not UTF-8" after an entry whose name is not valid UTF-8.
class tst_Search : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void search_data();
    void search();
    void undecodableNames_data();
    void undecodableNames();
    void endOfSearch();
    void vanishedEntryIsPassedOver();

private:
    static QStringList collect(const QString &pattern, int attr, int *firstResult);
    void makeFile(const QString &name, const QByteArray &content = "x", mode_t mode = 0644);

    // Lives for the whole run; search, endOfSearch and the relative-pattern rows all read from it.
    QTemporaryDir m_fixture;
    // Raw byte path of the fixture's undecodable entry, kept so cleanupTestCase can unlink it.
    QByteArray m_undecodable;
};

// Union of all five flags; rows using it show which entries come back however much is asked for,
// and which, like the broken link or the nested inner.txt, do not.
static const int everyKind = faReadOnly | faHidden | faSysFile | faDirectory | faArchive;

void tst_Search::makeFile(const QString &name, const QByteArray &content, mode_t mode)
{
    // Encoded to bytes for ::chmod, which takes a native path rather than a QString.
    const QByteArray path = QFile::encodeName(m_fixture.filePath(name));
    QFile file(m_fixture.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    file.close();
    // chmod runs after the write, so a 0444 file still gets its content first, and it sets the
    // mode exactly, whatever umask applied when QFile created the file.
    QCOMPARE(::chmod(path.constData(), mode), 0);
}

void tst_Search::initTestCase()
{
    QVERIFY(m_fixture.isValid());
    // Only a.txt gets five bytes, the size endOfSearch expects; the rest hold one.
    makeFile(QStringLiteral("a.txt"), "hello");
    // Upper case, a blank, brackets, no dot and a leading dot each test one matching rule.
    for (const char *name : {"b.txt", "ab.txt", "A.TXT", "c.log", "noext", "mis datos.txt",
                             "x[1].txt", ".hidden.txt"})
        makeFile(QString::fromUtf8(name));
    makeFile(QStringLiteral("ñandú.txt"));
    // Read-only files still come back when only the archive flag is asked for.
    makeFile(QStringLiteral("read only.txt"), "x", 0444);
    // Both hidden and read-only, so it shows only when hidden entries are asked for.
    makeFile(QStringLiteral(".ro"), "x", 0444);
    // Writable by others but not by the owner: still read-only.
    makeFile(QStringLiteral("owner ro.txt"), "x", 0466);

    // inner.txt checks that the search stays in one folder; sub is also the folder of the
    // relative-pattern row.
    QVERIFY(QDir(m_fixture.path()).mkdir(QStringLiteral("sub")));
    makeFile(QStringLiteral("sub/inner.txt"));

    // Builds native byte paths for the POSIX calls below.
    const auto at = [&](const char *name) {
        return QFile::encodeName(m_fixture.filePath(QString::fromUtf8(name)));
    };
    // A fifo is reported only when the system flag is asked for.
    QCOMPARE(::mkfifo(at("pipe.txt").constData(), 0644), 0);
    // Relative targets resolve against the fixture folder; a link to a file is reported like the
    // file and a link to a folder like a folder.
    QCOMPARE(::symlink("a.txt", at("link.txt").constData()), 0);
    QCOMPARE(::symlink("sub", at("dirlink.txt").constData()), 0);
    // A dangling link never comes back, even with every flag.
    QCOMPARE(::symlink("nowhere", at("broken.txt").constData()), 0);

    // A name that is not valid UTF-8: found, its stray byte escaped.
    m_undecodable = QFile::encodeName(m_fixture.path()) + "/\xff.txt";
    // Made with ::open on raw bytes, since the 0xFF byte is not valid UTF-8 text.
    const int fd = ::open(m_undecodable.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
}

void tst_Search::cleanupTestCase()
{
    // QTemporaryDir cannot name this file either, so it would stay behind.
    ::unlink(m_undecodable.constData());
}

// Runs one whole search and returns each hit as "name=attribute word", in the order the search
// gave them.
QStringList tst_Search::collect(const QString &pattern, int attr, int *firstResult)
{
    QStringList found;
    TSearchRec sr;
    int result = FindFirst(pattern, attr, sr);
    *firstResult = result;
    while (result == 0) {
        // The marker is added only when NameUndecodable is set, which lets expected lists tell an
        // escaped name from the same text typed literally.
        found << sr.Name + u'=' + QString::number(sr.Attr)
                + (sr.NameUndecodable ? QStringLiteral(" not UTF-8") : QString());
        result = FindNext(sr);
    }
    // Called even when FindFirst failed, which every no-match row thereby checks.
    FindClose(sr);
    return found;
}

void tst_Search::search_data()
{
    QTest::addColumn<QString>("pattern"); // <dir> stands for the fixture folder
    QTest::addColumn<int>("attr");
    QTest::addColumn<QStringList>("expected");

    // Ordinary and read-only files and the link to a file, with no hidden entry, folder, fifo or
    // broken link. Sorted by code unit, so "A.TXT" and the escaped name come before lower-case
    // names and "ñandú.txt" comes last.
    const QStringList archiveOnly = {
        "A.TXT=32", "\\xFF.txt=32 not UTF-8", "a.txt=32", "ab.txt=32", "b.txt=32", "c.log=32", "link.txt=32",
        "mis datos.txt=32", "noext=32", "owner ro.txt=33", "read only.txt=33", "x[1].txt=32",
        "ñandú.txt=32"};

    QTest::newRow("every name, archive") << "<dir>/*.*" << faArchive << archiveOnly;
    // Same list as *.*, so *.* also matches names with no dot, such as noext.
    QTest::newRow("star alone") << "<dir>/*" << faArchive << archiveOnly;
    // Hidden entries, folders, the folder link and the fifo join the list; . and .. are still
    // absent, and so is the broken link.
    QTest::newRow("every kind asked for")
        << "<dir>/*.*" << everyKind
        << QStringList{".hidden.txt=34", ".ro=35", "A.TXT=32", "\\xFF.txt=32 not UTF-8", "a.txt=32", "ab.txt=32",
                       "b.txt=32", "c.log=32", "dirlink.txt=16", "link.txt=32",
                       "mis datos.txt=32", "noext=32", "owner ro.txt=33", "pipe.txt=4",
                       "read only.txt=33", "sub=16", "x[1].txt=32", "ñandú.txt=32"};
    QTest::newRow("hidden asked for")
        << "<dir>/.*" << (faArchive | faHidden) << QStringList{".hidden.txt=34", ".ro=35"};
    // Names starting with a dot need the hidden flag; no other flag brings them in.
    QTest::newRow("hidden not asked for") << "<dir>/.*" << (faArchive | faSysFile | faDirectory)
                                          << QStringList{};
    // Flags only add kinds: asking for folders alone still returns the matching ordinary and
    // read-only files.
    QTest::newRow("folders asked for")
        << "<dir>/*l*" << faDirectory
        << QStringList{"c.log=32", "dirlink.txt=16", "link.txt=32", "read only.txt=33"};
    QTest::newRow("system asked for")
        << "<dir>/p*" << faSysFile << QStringList{"pipe.txt=4"};
    // Matching is case-sensitive, so A.TXT is left out; the escaped name matches because its shown
    // text ends in .txt.
    QTest::newRow("letter case counts")
        << "<dir>/*.txt" << faArchive
        << QStringList{"\\xFF.txt=32 not UTF-8", "a.txt=32", "ab.txt=32", "b.txt=32", "link.txt=32", "mis datos.txt=32",
                       "owner ro.txt=33", "read only.txt=33", "x[1].txt=32", "ñandú.txt=32"};
    QTest::newRow("upper-case mask") << "<dir>/*.TXT" << faArchive << QStringList{"A.TXT=32"};
    QTest::newRow("question mark is one character")
        << "<dir>/?.txt" << everyKind << QStringList{"a.txt=32", "b.txt=32"};
    // The ? must consume a character, so a.txt does not match.
    QTest::newRow("question mark needs a character")
        << "<dir>/a?.txt" << faArchive << QStringList{"ab.txt=32"};
    QTest::newRow("stars around a letter")
        << "<dir>/*a*.txt" << faArchive
        << QStringList{"a.txt=32", "ab.txt=32", "mis datos.txt=32", "read only.txt=33",
                       "ñandú.txt=32"};
    QTest::newRow("trailing star") << "<dir>/a*" << faArchive
                                   << QStringList{"a.txt=32", "ab.txt=32"};
    // No character classes: [1] matches only itself.
    QTest::newRow("brackets are ordinary") << "<dir>/x[1].txt" << faArchive
                                           << QStringList{"x[1].txt=32"};
    QTest::newRow("blank in the name") << "<dir>/mis datos.txt" << faArchive
                                       << QStringList{"mis datos.txt=32"};
    QTest::newRow("non-ASCII name") << "<dir>/ñandú.*" << faArchive
                                    << QStringList{"ñandú.txt=32"};
    // A folder is not returned unless the folder flag is asked for.
    QTest::newRow("folder, archive only") << "<dir>/sub" << faArchive << QStringList{};
    QTest::newRow("link to a folder") << "<dir>/dirlink.txt" << faDirectory
                                      << QStringList{"dirlink.txt=16"};
    QTest::newRow("fifo, archive only") << "<dir>/pipe.txt" << faArchive << QStringList{};
    QTest::newRow("broken link") << "<dir>/broken.txt" << everyKind << QStringList{};
    QTest::newRow("not recursive") << "<dir>/inner.txt" << everyKind << QStringList{};
    // A doubled separator still resolves to the fixture folder.
    QTest::newRow("doubled separator") << "<dir>//*.log" << faArchive
                                       << QStringList{"c.log=32"};
    // Relative patterns resolve against the current folder, which search sets to the fixture.
    QTest::newRow("current folder") << "*.log" << faArchive << QStringList{"c.log=32"};
    QTest::newRow("relative folder") << "sub/*.*" << faArchive
                                     << QStringList{"inner.txt=32"};
    QTest::newRow("missing folder") << "<dir>/missing/*.*" << everyKind << QStringList{};
    QTest::newRow("folder is a file") << "<dir>/a.txt/*" << everyKind << QStringList{};
    // A pattern ending in a separator has an empty mask and matches nothing.
    QTest::newRow("empty mask") << "<dir>/" << everyKind << QStringList{};
    QTest::newRow("no match") << "<dir>/*.none" << everyKind << QStringList{};
}

void tst_Search::search()
{
    QFETCH(QString, pattern);
    QFETCH(int, attr);
    QFETCH(QStringList, expected);

    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_fixture.path()));
    int firstResult = -1;
    const QStringList found = collect(pattern.replace(QStringLiteral("<dir>"), m_fixture.path()),
                                      attr, &firstResult);
    // Restored before the comparisons, since a failing QCOMPARE returns at once and would leave
    // the current folder changed for later tests.
    QVERIFY(QDir::setCurrent(before));

    QCOMPARE(found, expected);
    // FindFirst returns nonzero exactly when nothing matched.
    QCOMPARE(firstResult != 0, expected.isEmpty());
}

void tst_Search::undecodableNames_data()
{
    QTest::addColumn<QByteArray>("name"); // the bytes of the one entry in a new folder
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<int>("attr");
    QTest::addColumn<QStringList>("expected");

    // Each stray byte shows as a backslash, x and two upper-case hex digits.
    QTest::newRow("stray byte") << QByteArray("\xff.txt") << false << "*" << faArchive
                                << QStringList{"\\xFF.txt=32 not UTF-8"};
    // Valid sequences around the bad byte are decoded; only the bad byte is escaped.
    QTest::newRow("valid characters around") << QByteArray("\xc3\xb1\xfe\xc3\xa9") << false << "*"
                                             << faArchive << QStringList{"ñ\\xFEé=32 not UTF-8"};
    // A cut sequence is escaped byte by byte, not as one unit.
    QTest::newRow("cut sequence") << QByteArray("a\xe2\x82") << false << "*" << faArchive
                                  << QStringList{"a\\xE2\\x82=32 not UTF-8"};
    QTest::newRow("continuation byte alone") << QByteArray("\x80" "a\xbf") << false << "*" << faArchive
                                             << QStringList{"\\x80a\\xBF=32 not UTF-8"};
    // Over-long forms, surrogates and code points past U+10FFFF are treated as invalid, as the
    // next rows show too.
    QTest::newRow("over-long form") << QByteArray("\xc0\xaf") << false << "*" << faArchive
                                    << QStringList{"\\xC0\\xAF=32 not UTF-8"};
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false << "*" << faArchive
                               << QStringList{"\\xED\\xA0\\x80=32 not UTF-8"};
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false << "*" << faArchive
                                   << QStringList{"\\xF4\\x90\\x80\\x80=32 not UTF-8"};
    QTest::newRow("four-byte character is valid") << QByteArray("\xf0\x9f\x98\x80") << false << "*"
                                                  << faArchive << QStringList{"\U0001F600=32"};
    // Valid, though Qt's own file-name decoding would drop the mark.
    QTest::newRow("byte-order mark is valid") << QByteArray("\xef\xbb\xbf" "a") << false << "*"
                                              << faArchive << QStringList{QChar(0xfeff) + QStringLiteral("a=32")};
    // Same shown text as the stray-byte row but no marker, so the marker alone tells the two
    // apart.
    QTest::newRow("backslash text is an ordinary name") << QByteArray("\\xFF.txt") << false << "*"
                                                        << faArchive << QStringList{"\\xFF.txt=32"};
    QTest::newRow("mask matches the shown text") << QByteArray("\xff.txt") << false << "\\x??.*"
                                                 << faArchive << QStringList{"\\xFF.txt=32 not UTF-8"};
    // One ? does not stand for the raw byte: the shown name has four characters before .txt.
    QTest::newRow("question mark is not the byte") << QByteArray("\xff.txt") << false << "?.txt"
                                                   << faArchive << QStringList{};
    // The leading dot makes an undecodable name hidden as well.
    QTest::newRow("hidden, asked for") << QByteArray(".\xff") << false << "*" << (faArchive | faHidden)
                                       << QStringList{".\\xFF=34 not UTF-8"};
    QTest::newRow("hidden, not asked for") << QByteArray(".\xff") << false << "*" << faArchive
                                           << QStringList{};
    QTest::newRow("folder, asked for") << QByteArray("\xff") << true << "*" << faDirectory
                                       << QStringList{"\\xFF=16 not UTF-8"};
    QTest::newRow("folder, archive only") << QByteArray("\xff") << true << "*" << faArchive
                                          << QStringList{};
}

// A name that is not valid UTF-8 comes back, shown with its stray bytes
// escaped and marked, so that the caller can refuse it aloud.
void tst_Search::undecodableNames()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, folder);
    QFETCH(QString, mask);
    QFETCH(int, attr);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Built from raw bytes, since the entry name has no QString form.
    const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
    if (folder) {
        QCOMPARE(::mkdir(path.constData(), 0755), 0);
    } else {
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    // QTemporaryDir cannot name such an entry, so it would stay behind.
    const auto removeEntry = qScopeGuard([&] { folder ? ::rmdir(path.constData()) : ::unlink(path.constData()); });

    int firstResult = -1;
    // The mask is appended to the folder path before the search.
    QCOMPARE(collect(dir.path() + u'/' + mask, attr, &firstResult), expected);
    QCOMPARE(firstResult != 0, expected.isEmpty());
}

void tst_Search::endOfSearch()
{
    // FindFirst fills in the first hit itself; each FindNext moves to the next one.
    TSearchRec sr;
    QCOMPARE(FindFirst(m_fixture.filePath(QStringLiteral("?.txt")), faArchive, sr), 0);
    QCOMPARE(sr.Name, QStringLiteral("a.txt"));
    QCOMPARE(sr.Size, qint64(5));
    QCOMPARE(FindNext(sr), 0);
    QCOMPARE(sr.Name, QStringLiteral("b.txt"));
    // Once the hits are used up, FindNext keeps failing on later calls instead of starting over.
    QVERIFY(FindNext(sr) != 0);
    QVERIFY(FindNext(sr) != 0);
    FindClose(sr);

    QCOMPARE(FindFirst(m_fixture.filePath(QStringLiteral("?.txt")), faArchive, sr), 0);
    FindClose(sr);
    // After FindClose, FindNext fails rather than resuming.
    QVERIFY(FindNext(sr) != 0);

    // Only a regular file has a size.
    QCOMPARE(FindFirst(m_fixture.filePath(QStringLiteral("sub")), faDirectory, sr), 0);
    QCOMPARE(sr.Size, qint64(0));
    FindClose(sr);
}

void tst_Search::vanishedEntryIsPassedOver()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Each file is created empty and closed when its QFile goes out of scope.
    for (const char *name : {"1", "2", "3"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    TSearchRec sr;
    QCOMPARE(FindFirst(dir.filePath(QStringLiteral("*")), faArchive, sr), 0);
    QCOMPARE(sr.Name, QStringLiteral("1"));
    // Removed between calls, after the search has started.
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("2"))));
    // The vanished entry is skipped rather than returned or ending the search.
    QCOMPARE(FindNext(sr), 0);
    QCOMPARE(sr.Name, QStringLiteral("3"));
    QVERIFY(FindNext(sr) != 0);
    FindClose(sr);
}

QTEST_GUILESS_MAIN(tst_Search)
#include "tst_search.moc"
