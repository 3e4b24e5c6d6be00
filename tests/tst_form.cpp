// The main window: its layout, its events, the application's boxes, and the
// six settings loaded on create and saved on close.

#include "app/Unit1.h"
#include "platform/ui/Application.h"
#include "tests/support/SavedEnvironment.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TolvaneSettings.h"

#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

namespace {

// One box the application would have shown. The sink that init installs records it so that a test
// can check its kind, caption and text.
struct Box
{
    Application::BoxKind kind;
    QString caption;
    QString text;
};

// The settings that the tests of a failing write start from.
QByteArray settingsBefore()
{
    // Six distinct values, so that after a failed close the file shows which keys were written.
    // The failingWriteKeepsWindowOpen rows start from it, and its first row expects it unchanged.
    return TolvaneSettings{.usuario = "u0", .password = "p0", .host = "h0", .puerto = "1", .origen = "o0",
                           .destino = "d0"}
        .toIni();
}

} // namespace

// Each test gets a fresh temporary folder with WINDIR pointed at it, so Tolvane.ini is absent
// unless the test writes one, and every box is captured in m_boxes.
class tst_Form : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void title_data();
    void title();
    void errorBoxText_data();
    void errorBoxText();
    void guardShowsAllButAbort();

    void layout_data();
    void layout();
    void tabOrderAndFocus();
    void statusLine();
    void activatesOncePerWindow();
    void activatesOncePainted_data();
    void activatesOncePainted();

    void loadsSettings();
    void missingFileLeavesBoxesEmptyAndCloseCreatesIt();
    void closeWritesAllSixKeys();
    void failingWriteKeepsWindowOpen_data();
    void failingWriteKeepsWindowOpen();

protected:
    // Counts the form's paints into m_paints while it is set.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The settings file that the tests write before creating the form and read back after closing
    // it.
    QString iniPath() const { return m_dir->filePath(QStringLiteral("Tolvane.ini")); }

    // Points at a local counter of activatesOncePainted only while that test waits. It is null the
    // rest of the time, so the filter counts nothing.
    int *m_paints = nullptr;

    std::unique_ptr<QTemporaryDir> m_dir;
    // Saves WINDIR in init and puts it back in cleanup, so one test's value never reaches the next
    // test.
    SavedEnvironment m_environment{"WINDIR"};
    // Filled by the box sink in the order the boxes are raised, and cleared at each init.
    QList<Box> m_boxes;
};

void tst_Form::init()
{
    // A new folder for each test function and each data row, so no settings file carries over
    // between them.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Saving comes before setting, so restore brings back the value the process had rather than a
    // test's value.
    m_environment.save();
    m_environment.set("WINDIR", m_dir->path());
    m_boxes.clear();
    // Boxes are recorded in m_boxes in the order they are raised, so tests can count them and
    // compare their kind, caption and text.
    Application::setBoxSink([this](Application::BoxKind kind, const QString &caption, const QString &text) {
        m_boxes.append({kind, caption, text});
    });
}

void tst_Form::cleanup()
{
    // An empty sink replaces the one set in init before the environment is restored.
    Application::setBoxSink({});
    m_environment.restore();
}

void tst_Form::title_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    // The title is the file name up to its first dot, with the first letter kept as it is and the
    // rest lowered. "TOLVANE.EXE" gives "Tolvane", "tolvane.exe" gives "tolvane" and "my.tool.exe"
    // gives "my".
    QTest::newRow("plain") << "/opt/Tolvane" << "Tolvane";
    QTest::newRow("upper with extension") << "/opt/TOLVANE.EXE" << "Tolvane";
    QTest::newRow("lower") << "/opt/tolvane.exe" << "tolvane";
    QTest::newRow("cut at the first dot") << "/opt/my.tool.exe" << "my";
    // Only the last path component counts, so the dot in "my.apps" does not cut the title.
    // Lowering also applies beyond ASCII: "ÁRBOL" gives "Árbol".
    QTest::newRow("dot in the folder") << "/opt/my.apps/TOLVANE" << "Tolvane";
    QTest::newRow("non-ASCII lowered") << "/opt/ÁRBOL" << "Árbol";
}

void tst_Form::title()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(Application::titleFromPath(path), title);
}

void tst_Form::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // A full stop is added only when the message ends in a letter or a digit, as with "Error 5". A
    // closing parenthesis, punctuation, a blank, a line break or an empty message is left as it
    // is.
    QTest::newRow("closing parenthesis") << "List index out of bounds (-1)" << "List index out of bounds (-1)";
    QTest::newRow("letter") << "Unable to write to /etc/Tolvane.ini" << "Unable to write to /etc/Tolvane.ini.";
    QTest::newRow("digit") << "Error 5" << "Error 5.";
    QTest::newRow("full stop") << "Read timed out." << "Read timed out.";
    QTest::newRow("exclamation") << "Hola!" << "Hola!";
    QTest::newRow("blank") << "x " << "x ";
    QTest::newRow("line break") << "x\r\n" << "x\r\n";
    QTest::newRow("empty") << "" << "";
}

void tst_Form::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(Application::errorBoxText(message), shown);
}

void tst_Form::guardShowsAllButAbort()
{
    // An EAbort passes through guard without any box. Any other Exception becomes one error box,
    // captioned with the application title and ended by errorBoxText.
    Application::guard([] { throw EAbort(QStringLiteral("silent")); });
    QVERIFY(m_boxes.isEmpty());

    Application::guard([] { throw Exception(QStringLiteral("Unable to write to x")); });
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].kind, Application::BoxKind::Error);
    QCOMPARE(m_boxes[0].text, QStringLiteral("Unable to write to x."));
    QCOMPARE(m_boxes[0].caption, Application::Title());

    // ShowMessage goes through the same sink as guard, but as a Message box.
    Application::ShowMessage(QStringLiteral("hola"));
    QCOMPARE(m_boxes.size(), 2);
    QCOMPARE(m_boxes[1].kind, Application::BoxKind::Message);
}

void tst_Form::layout_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::newRow("txtUsuario") << "txtUsuario" << QRect(65, 13, 136, 21) << "";
    QTest::newRow("txtPasswd") << "txtPasswd" << QRect(286, 13, 147, 21) << "";
    QTest::newRow("btnConectar") << "btnConectar" << QRect(447, 13, 41, 102) << "";
    QTest::newRow("txtHost") << "txtHost" << QRect(65, 40, 215, 21) << "";
    QTest::newRow("txtPuerto") << "txtPuerto" << QRect(349, 40, 84, 21) << "";
    QTest::newRow("txtOrigen") << "txtOrigen" << QRect(65, 67, 368, 21) << "";
    QTest::newRow("txtDestino") << "txtDestino" << QRect(65, 94, 368, 21) << "";
    QTest::newRow("status") << "status" << QRect(1, 129, 501, 19) << "";
    // Labels have -1 as width and height. Only their position and caption are compared, because
    // their size follows their text.
    QTest::newRow("Label1") << "Label1" << QRect(16, 16, -1, -1) << "Usuario: ";
    QTest::newRow("Label2") << "Label2" << QRect(227, 16, -1, -1) << "Password: ";
    QTest::newRow("Label3") << "Label3" << QRect(16, 43, -1, -1) << "Host: ";
    QTest::newRow("Label4") << "Label4" << QRect(304, 43, -1, -1) << "Puerto: ";
    QTest::newRow("Label5") << "Label5" << QRect(16, 70, -1, -1) << "Origen: ";
    QTest::newRow("Label6") << "Label6" << QRect(16, 97, -1, -1) << "Destino: ";
}

void tst_Form::layout()
{
    QFETCH(QString, control);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    TForm1 form;
    const QHash<QString, QWidget *> controls = {
        {"txtUsuario", form.txtUsuario}, {"txtPasswd", form.txtPasswd},
        {"btnConectar", form.btnConectar}, {"txtHost", form.txtHost},
        {"txtPuerto", form.txtPuerto}, {"txtOrigen", form.txtOrigen},
        {"txtDestino", form.txtDestino}, {"status", form.status},
        {"Label1", form.Label1}, {"Label2", form.Label2}, {"Label3", form.Label3},
        {"Label4", form.Label4}, {"Label5", form.Label5}, {"Label6", form.Label6},
    };
    QWidget *widget = controls.value(control);
    QVERIFY(widget);
    // Every control sits on Panel1, which fills the whole form.
    QCOMPARE(widget->parentWidget(), form.Panel1);
    if (geometry.width() < 0) {
        QCOMPARE(widget->pos(), geometry.topLeft());
        QCOMPARE(qobject_cast<QLabel *>(widget)->text(), caption);
    } else {
        QCOMPARE(widget->geometry(), geometry);
    }
    // Each edit box starts empty and shows its characters in clear, txtPasswd included.
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        QVERIFY(edit->text().isEmpty());
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
    }

    QCOMPARE(form.windowTitle(), QStringLiteral("Tolvane"));
    QCOMPARE(form.size(), QSize(503, 149));
    // Equal minimum and maximum sizes keep the 503 by 149 form from being resized.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.Panel1->geometry(), QRect(0, 0, 503, 149));
}

void tst_Form::tabOrderAndFocus()
{
    TForm1 form;
    // An empty OnActivate keeps activation from running any handler, so only focus and keys are
    // tested.
    form.OnActivate = {};
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    // Focus arrives only after the window system activates the window, so the check is retried
    // until it does.
    QTRY_COMPARE(QApplication::focusWidget(), form.txtUsuario);

    // Tab walks the edits in reading order and wraps from txtDestino back to txtUsuario.
    // btnConectar is never reached because it takes no focus.
    const QList<QWidget *> order = {form.txtPasswd, form.txtHost, form.txtPuerto,
                                    form.txtOrigen, form.txtDestino, form.txtUsuario};
    for (QWidget *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    QCOMPARE(form.btnConectar->focusPolicy(), Qt::NoFocus);
    QVERIFY(!form.btnConectar->icon().isNull());
}

void tst_Form::statusLine()
{
    TForm1 form;
    QVERIFY(form.statusText().isEmpty());
    QStringList shown;
    // Each muestroStatus call must emit statusChanged even when the text does not change: two
    // identical calls give two signals.
    connect(&form, &TForm1::statusChanged, this, [&](const QString &t) { shown << t; });
    form.muestroStatus(QStringLiteral("Conectando al FTP"));
    form.muestroStatus(QStringLiteral("Conectando al FTP"));
    QCOMPARE(form.statusText(), QStringLiteral("Conectando al FTP"));
    QCOMPARE(shown.size(), 2);

    // A file name that looks like markup shows as the characters it holds.
    const QString markup = QStringLiteral("Subiendo: <b>x</b>&amp;.txt");
    form.muestroStatus(markup);
    QCOMPARE(form.statusText(), markup);
    // A QLabel inside the status bar shows the text. Plain-text format keeps tags and entities as
    // literal characters.
    auto *panel = form.status->findChild<QLabel *>();
    QVERIFY(panel);
    QCOMPARE(panel->textFormat(), Qt::PlainText);
    // The label must be wide enough for every literal character of the markup, which a rendering
    // of that markup would not need.
    QVERIFY(panel->sizeHint().width() >= panel->fontMetrics().horizontalAdvance(markup));
}

void tst_Form::activatesOncePerWindow()
{
    TForm1 form;
    int fired = 0;
    // fired counts OnActivate calls. The first comes after show, once the window system activates
    // the window, hence the retried compare.
    form.OnActivate = [&](QObject *) { ++fired; };
    form.show();
    QTRY_COMPARE(fired, 1);

    // A box closing, or a switch between programs, activates the window again.
    QEvent deactivate(QEvent::WindowDeactivate);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&form, &deactivate);
    QApplication::sendEvent(&form, &activate);
    form.hide();
    form.show();
    QCoreApplication::processEvents();
    QCOMPARE(fired, 1);
}

void tst_Form::activatesOncePainted_data()
{
    QTest::addColumn<bool>("onScreen");
    QTest::newRow("exposed window") << true;
    QTest::newRow("window never exposed") << false;
}

// An unattended run keeps the event loop waiting from OnActivate on: the
// window must have been painted by then, or it stays blank for the whole run.
// A window that is never exposed cannot be painted; it is not waited for long.
void tst_Form::activatesOncePainted()
{
    QFETCH(bool, onScreen);
    TForm1 form;
    // In the second row the window is kept off screen, so it is never exposed and never painted.
    form.setAttribute(Qt::WA_DontShowOnScreen, !onScreen);
    int painted = 0;
    // -1 marks that OnActivate has not run yet. The retried check below waits until it has.
    int paintedBeforeActivate = -1;
    bool exposedAtActivate = false;
    // The filter counts the form's own paints through m_paints.
    form.installEventFilter(this);
    m_paints = &painted;
    form.OnActivate = [&](QObject *) {
        paintedBeforeActivate = painted;
        exposedAtActivate = form.windowHandle() && form.windowHandle()->isExposed();
    };
    form.show();
    QTRY_VERIFY(paintedBeforeActivate >= 0);
    // Cleared while painted is still alive, so later paints of the form cannot write through the
    // pointer.
    m_paints = nullptr;

    // OnActivate must find the window exposed exactly when it is on screen, and in that case only
    // after at least one paint. Off screen, it must still arrive within the retry's wait.
    QCOMPARE(exposedAtActivate, onScreen);
    if (onScreen)
        QVERIFY(paintedBeforeActivate > 0);
}

bool tst_Form::eventFilter(QObject *watched, QEvent *event)
{
    // Only paint events of the form itself are counted. Returning the base result passes every
    // event on unchanged.
    if (m_paints && event->type() == QEvent::Paint && qobject_cast<TForm1 *>(watched))
        ++*m_paints;
    return QObject::eventFilter(watched, event);
}

void tst_Form::loadsSettings()
{
    // Keys of another section are ignored and line endings may be mixed. Key names match
    // regardless of case, as HOST shows, values lose surrounding blanks, and the port stays text
    // even when it is not a number.
    QVERIFY(writeFile(iniPath(), "[otra]\nusuario=no\n"
                         "[PARAMETROS]\r\n"
                         "usuario=ana\r\n"
                         "password= s3cr3t \r\n"
                         "HOST=ftp.example\r\n"
                         "puerto=21x\r\n"
                         "origen=/datos/*.txt\r\n"));
    TForm1 form;
    form.fireCreate();
    QCOMPARE(form.txtUsuario->text(), QStringLiteral("ana"));
    QCOMPARE(form.txtPasswd->text(), QStringLiteral("s3cr3t"));
    QCOMPARE(form.txtHost->text(), QStringLiteral("ftp.example"));
    QCOMPARE(form.txtPuerto->text(), QStringLiteral("21x"));
    QCOMPARE(form.txtOrigen->text(), QStringLiteral("/datos/*.txt"));
    // destino is absent from the file and stays empty. Reading the file raises no box.
    QCOMPARE(form.txtDestino->text(), QString());
    QVERIFY(m_boxes.isEmpty());
}

void tst_Form::missingFileLeavesBoxesEmptyAndCloseCreatesIt()
{
    TForm1 form;
    form.fireCreate();
    for (QLineEdit *edit : {form.txtUsuario, form.txtPasswd, form.txtHost, form.txtPuerto,
                            form.txtOrigen, form.txtDestino})
        QVERIFY(edit->text().isEmpty());
    form.show();
    QVERIFY(form.close());
    // With no file, closing creates one with a single section holding all six keys in this order,
    // each empty, with LF line endings.
    QCOMPARE(readFile(iniPath()),
             QByteArray("[PARAMETROS]\nusuario=\npassword=\nhost=\npuerto=\norigen=\ndestino=\n"));
    QVERIFY(m_boxes.isEmpty());
}

void tst_Form::closeWritesAllSixKeys()
{
    // A comment, CR LF endings, a blank line and a later section, to show that saving keeps
    // everything outside the six keys.
    QVERIFY(writeFile(iniPath(), "; mis ajustes\r\n[PARAMETROS]\r\nhost=viejo\r\n\r\n[otra]\r\nx=1\r\n"));
    TForm1 form;
    form.fireCreate();
    form.txtUsuario->setText(QStringLiteral("ana"));
    form.txtPasswd->setText(QStringLiteral("p a=ss"));
    form.txtHost->setText(QStringLiteral("127.0.0.1"));
    form.txtPuerto->setText(QStringLiteral("abc"));
    form.txtOrigen->setText(QStringLiteral("/datos"));
    form.show();
    QVERIFY(form.close());
    // host is replaced where it stood. The five missing keys follow it in order, before the blank
    // line and [otra], with CR LF like the rest of the file. "p a=ss" is written as typed.
    QCOMPARE(readFile(iniPath()), QByteArray("; mis ajustes\r\n[PARAMETROS]\r\nhost=127.0.0.1\r\n"
                                             "usuario=ana\r\npassword=p a=ss\r\npuerto=abc\r\n"
                                             "origen=/datos\r\ndestino=\r\n\r\n[otra]\r\nx=1\r\n"));

    // A second form reads back the blank and the "=" inside the password, and the port that is not
    // a number.
    TForm1 again;
    again.fireCreate();
    QCOMPARE(again.txtPasswd->text(), QStringLiteral("p a=ss"));
    QCOMPARE(again.txtPuerto->text(), QStringLiteral("abc"));
}

void tst_Form::failingWriteKeepsWindowOpen_data()
{
    QTest::addColumn<int>("failing");
    QTest::addColumn<QByteArray>("fileAfter");
    // Keys are written one at a time in order. When usuario fails, nothing is written and the file
    // stays as it was.
    QTest::newRow("first write") << 0 << settingsBefore();
    // When host fails, usuario and password already hold u1 and p1, while host and the keys after
    // it keep their old values.
    QTest::newRow("third write") << 2
        << QByteArray("[PARAMETROS]\nusuario=u1\npassword=p1\nhost=h0\npuerto=1\norigen=o0\ndestino=d0\n");
}

void tst_Form::failingWriteKeepsWindowOpen()
{
    QFETCH(int, failing);
    QFETCH(QByteArray, fileAfter);
    QVERIFY(writeFile(iniPath(), settingsBefore()));

    TForm1 form;
    form.fireCreate();
    const QList<QLineEdit *> edits = {form.txtUsuario, form.txtPasswd, form.txtHost,
                                      form.txtPuerto, form.txtOrigen, form.txtDestino};
    const QStringList typed = {"u1", "p1", "h1", "2", "o1", "d1"};
    for (int i = 0; i < edits.size(); ++i)
        edits[i]->setText(typed[i]);
    // A line break cannot be written without changing the file's structure.
    edits[failing]->setText(QStringLiteral("roto\nvalor"));
    form.show();

    // A failed save refuses the close. The window stays up with one error box naming the file, and
    // every edit keeps its text.
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    QCOMPARE(readFile(iniPath()), fileAfter);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].kind, Application::BoxKind::Error);
    QCOMPARE(m_boxes[0].text, QStringLiteral("Unable to write to %1.").arg(iniPath()));
    for (int i = 0; i < edits.size(); ++i)
        QCOMPARE(edits[i]->text(), i == failing ? QStringLiteral("roto\nvalor") : typed[i]);

    // A later close starts again from the first key.
    edits[failing]->setText(typed[failing]);
    // Once the value can be written, closing succeeds and all six keys hold what was typed.
    QVERIFY(form.close());
    QCOMPARE(readFile(iniPath()),
             QByteArray("[PARAMETROS]\nusuario=u1\npassword=p1\nhost=h1\npuerto=2\norigen=o1\ndestino=d1\n"));
}

QTEST_MAIN(tst_Form)
#include "tst_form.moc"
