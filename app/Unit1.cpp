/*
 * Runs the Tolvane main window, whose settings are read from an ini file at creation and written
 * back at close. A click on the button runs one upload: connect with the form's fields, change
 * into each part of the destination folder, then send every plain file that the origin pattern
 * finds. The status line always goes through muestroStatus, which also emits statusChanged.
 * Started with "/AUTO", FormActivate runs that upload once and ends the process with the run's
 * outcome as its exit code. In that mode messages go to standard error instead of boxes.
 */
#include "app/Unit1.h"

#include "app/AppMessages.h"
#include "app/Origin.h"
#include "platform/files/FileMessages.h"
#include "platform/files/Search.h"
#include "platform/ftp/IdFTP.h"
#include "platform/process/Process.h"
#include "platform/text/StringList.h"
#include "platform/text/Text.h"
#include "platform/ui/Application.h"
#include "shared/funciones.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QToolButton>

#include <climits>
#include <cstdio>

TForm1 *Form1 = nullptr;

namespace {

// The ini file and section that FormCreate reads and FormClose writes, with one key per field.
const QString settingsFile = QStringLiteral("Tolvane.ini");
const QString settingsSection = QStringLiteral("PARAMETROS");

// The constructor places every widget at fixed pixel positions inside this client size.
const int clientWidth = 503;
const int clientHeight = 149;
const int statusHeight = 19;

QLabel *makeLabel(QWidget *parent, const char *caption, int left, int top)
{
    auto *label = new QLabel(QString::fromLatin1(caption), parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLineEdit *makeEdit(QWidget *parent, int left, int top, int width)
{
    auto *edit = new QLineEdit(parent);
    edit->setGeometry(left, top, width, 21);
    // Lifts QLineEdit's default limit of 32767 characters, so long paths or passwords are not cut.
    edit->setMaxLength(INT_MAX);
    return edit;
}

void writeStandardError(const QString &text)
{
    // One line per report, whatever line breaks the text holds.
    QString line = text;
    // The "\r\n" pairs go first so each becomes one blank, not two; a box's "\r" break becomes a
    // blank too.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Flushed at once, so the line is out before Halt can end the process.
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : TForm(parent)
{
    setWindowTitle(QStringLiteral("Tolvane"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);

    Label1 = makeLabel(Panel1, "Usuario: ", 16, 16);
    txtUsuario = makeEdit(Panel1, 65, 13, 136);
    Label2 = makeLabel(Panel1, "Password: ", 227, 16);
    txtPasswd = makeEdit(Panel1, 286, 13, 147);

    btnConectar = new QToolButton(Panel1);
    btnConectar->setGeometry(447, 13, 41, 102);
    btnConectar->setFocusPolicy(Qt::NoFocus);
    QPixmap glyph(QStringLiteral(":/glyph.bmp"));
    // Every pixel with the colour of the glyph's bottom-left pixel becomes transparent.
    glyph.setMask(glyph.createMaskFromColor(glyph.toImage().pixelColor(0, glyph.height() - 1)));
    btnConectar->setIcon(QIcon(glyph));
    btnConectar->setIconSize(QSize(16, 16));

    Label3 = makeLabel(Panel1, "Host: ", 16, 43);
    txtHost = makeEdit(Panel1, 65, 40, 215);
    Label4 = makeLabel(Panel1, "Puerto: ", 304, 43);
    txtPuerto = makeEdit(Panel1, 349, 40, 84);
    Label5 = makeLabel(Panel1, "Origen: ", 16, 70);
    txtOrigen = makeEdit(Panel1, 65, 67, 368);
    Label6 = makeLabel(Panel1, "Destino: ", 16, 97);
    txtDestino = makeEdit(Panel1, 65, 94, 368);

    status = new QStatusBar(Panel1);
    status->setSizeGripEnabled(false);
    m_statusPanel = new QLabel(status);
    m_statusPanel->setMinimumWidth(50);
    // Texts come from servers and file names: never read them as markup.
    m_statusPanel->setTextFormat(Qt::PlainText);
    status->addWidget(m_statusPanel, 1);

    setTabOrder(txtUsuario, txtPasswd);
    setTabOrder(txtPasswd, txtHost);
    setTabOrder(txtHost, txtPuerto);
    setTabOrder(txtPuerto, txtOrigen);
    setTabOrder(txtOrigen, txtDestino);
    txtUsuario->setFocus();

    // A fixed size: a window manager then offers no resizing and no grip.
    setFixedSize(clientWidth, clientHeight);
    // Laid out here as well, so the panel and status bar have their geometry before any resize
    // event comes.
    layoutPanel();

    // Only stored here; main calls fireCreate after construction, so FormCreate fills the fields
    // before the window shows.
    OnCreate = [this](QObject *sender) { FormCreate(sender); };
    OnActivate = [this](QObject *sender) { FormActivate(sender); };
    OnClose = [this](QObject *sender, TCloseAction &action) { FormClose(sender, action); };
    // A click goes through Application::guard, while FormActivate calls btnConectarClick directly
    // and catches its errors itself.
    connect(btnConectar, &QToolButton::clicked, this,
            [this] { Application::guard([this] { btnConectarClick(btnConectar); }); });
}

void TForm1::resizeEvent(QResizeEvent *e)
{
    TForm::resizeEvent(e);
    layoutPanel();
}

void TForm1::layoutPanel()
{
    // The panel fills the client area; the status bar stays docked at its
    // bottom, inside the panel's one-pixel bevel.
    Panel1->setGeometry(rect());
    // At the fixed size 503×149, this gives the status bar x 1, y 149-1-19 = 129, width 501 and
    // height 19.
    status->setGeometry(1, Panel1->height() - 1 - statusHeight, Panel1->width() - 2, statusHeight);
}

void TForm1::FormCreate(QObject *)
{
    txtUsuario->setText(funciones::get_ini(settingsFile, settingsSection, QStringLiteral("usuario")));
    txtPasswd->setText(funciones::get_ini(settingsFile, settingsSection, QStringLiteral("password")));
    txtHost->setText(funciones::get_ini(settingsFile, settingsSection, QStringLiteral("host")));
    txtPuerto->setText(funciones::get_ini(settingsFile, settingsSection, QStringLiteral("puerto")));
    txtOrigen->setText(funciones::get_ini(settingsFile, settingsSection, QStringLiteral("origen")));
    txtDestino->setText(funciones::get_ini(settingsFile, settingsSection, QStringLiteral("destino")));
}

void TForm1::FormClose(QObject *, TCloseAction &)
{
    funciones::set_ini(settingsFile, settingsSection, QStringLiteral("usuario"), txtUsuario->text());
    funciones::set_ini(settingsFile, settingsSection, QStringLiteral("password"), txtPasswd->text());
    funciones::set_ini(settingsFile, settingsSection, QStringLiteral("host"), txtHost->text());
    funciones::set_ini(settingsFile, settingsSection, QStringLiteral("puerto"), txtPuerto->text());
    funciones::set_ini(settingsFile, settingsSection, QStringLiteral("origen"), txtOrigen->text());
    funciones::set_ini(settingsFile, settingsSection, QStringLiteral("destino"), txtDestino->text());
}

void TForm1::muestroStatus(const QString &texto)
{
    // The label is set only when its text changes, but the signal and the Update call happen on
    // every call.
    if (m_statusPanel->text() != texto)
        m_statusPanel->setText(texto);
    emit statusChanged(texto);
    Update();
}

QString TForm1::statusText() const
{
    return m_statusPanel->text();
}

// Every box an upload run raises goes through here, so the unattended mode never waits on a
// dialog.
void TForm1::report(const QString &text)
{
    // Unattended, nobody sees a box: the text goes to standard error instead.
    if (auto_)
        writeStandardError(text);
    else
        Application::ShowMessage(text);
}

void TForm1::btnConectarClick(QObject *)
{
    TStringList l;
    // Until the run reaches one of its ends.
    m_lastRunOutcome = RunOutcome::StoppedByError;
    muestroStatus(AppMessages::Connecting);

    // The client of an earlier run stays as it was, owned by the form.
    ftp = new TIdFTP(this);
    ftp->Username = txtUsuario->text();
    ftp->Password = txtPasswd->text();
    ftp->Host = txtHost->text();
    const qint32 aux = lenientToInt(txtPuerto->text());
    // The conversion wraps modulo 65536: "70000" gives port 4464, and "-1" gives 65535.
    ftp->Port = static_cast<quint16>(aux);

    try {
        // A throw is only reported. The Connected check below then decides, so a failed connect
        // ends as NotConnected, not as StoppedByError.
        ftp->Connect();
        muestroStatus(AppMessages::Connected);
    } catch (const std::exception &e) {
        report(QString(AppMessages::ConnectFailed).arg(messageOf(e)));
    }
    if (!ftp->Connected()) {
        m_lastRunOutcome = RunOutcome::NotConnected;
        return;
    }

    // Each non-empty part is entered in turn from the login folder. A failed part is reported and
    // the loop goes on with the next one.
    l.Delimiter = u'/';
    l.setDelimitedText(txtDestino->text());
    bool error = false;
    muestroStatus(AppMessages::ChangingFolder);
    const int parts = l.Count();
    for (int i = 0; i < parts; ++i) {
        const QString s = l[i];
        if (s.isEmpty())
            continue;
        try {
            ftp->ChangeDir(s);
        } catch (const std::exception &) {
            error = true;
            report(QString(AppMessages::FolderMissing).arg(funciones::StrQuoted(s, true, true)));
        }
    }

    // If any destination part failed, no local file is searched or sent.
    if (!error) {
        const OriginSearch origin = originSearch(txtOrigen->text());
        TSearchRec sr;
        // Because attr is faArchive alone, FindNext skips hidden entries, folders and system
        // files.
        if (FindFirst(origin.pattern, faArchive, sr) == 0) {
            do {
                // The attribute must equal faArchive exactly, so a read-only file (32 + 1 = 33) is
                // found but not sent.
                if (sr.Attr == faArchive) {
                    muestroStatus(QString(AppMessages::Uploading).arg(sr.Name));
                    // No text names such a file, here or on the server: the
                    // run stops on it before anything is sent for it.
                    if (sr.NameUndecodable)
                        throw Exception(QString(FileMessages::NameNotUtf8).arg(sr.Name));
                    // The server name is the bare local name. A failed Put throws out of the click
                    // and leaves the outcome StoppedByError.
                    ftp->Put(origin.ruta + u'/' + sr.Name, sr.Name, false, -1);
                }
            } while (FindNext(sr) == 0);
            FindClose(sr);
        }
    }

    muestroStatus(AppMessages::AllSent);
    // DirectoryMissing can only come from a folder error, because no file was searched after one.
    m_lastRunOutcome = error ? RunOutcome::DirectoryMissing : RunOutcome::Finished;
}

bool TForm1::autoSwitchGiven()
{
    // Counting starts at 1, past the program's own name. The scan ends at the first empty
    // argument.
    for (int n = 1;; ++n) {
        const QString argument = ParamStr(n);
        if (argument.isEmpty())
            return false;
        // The field before "=" is compared, so "/auto=yes" counts as "/AUTO".
        const QString field = UpperCase(funciones::saco_campo(UpperCase(argument), 1, u'=', false));
        if (field == QLatin1String("/AUTO"))
            return true;
    }
}

void TForm1::FormActivate(QObject *)
{
    // The flag is set again on each activation; a window opened without the switch does nothing
    // here.
    auto_ = false;
    if (!autoSwitchGiven())
        return;
    auto_ = true;

    // Unattended, the exit code tells the scheduler how the run ended, and an
    // error that stops the run ends the process too: nobody would see its box.
    try {
        btnConectarClick(this);
    } catch (const std::exception &e) {
        // An error that stops the run (for example an undecodable file name) has no box to show
        // it, so its text goes to standard error and the exit code stays 3.
        writeStandardError(messageOf(e));
    }
    // The client exists only if the run got as far as making one. A failure to disconnect is
    // written out but does not change the outcome.
    if (ftp) {
        try {
            ftp->Disconnect();
        } catch (const std::exception &e) {
            writeStandardError(messageOf(e));
        }
        delete ftp;
        ftp = nullptr;
    }
    Application::Halt(int(m_lastRunOutcome));
}
