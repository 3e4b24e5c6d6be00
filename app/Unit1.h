#pragma once

#include "platform/ui/Form.h"

#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QStatusBar;
class QToolButton;
class TIdFTP;

// The main window: six fields, the button that uploads, the status line.
class TForm1 : public TForm
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

    QFrame *Panel1;
    QLabel *Label1;
    QLineEdit *txtUsuario;
    QLabel *Label2;
    QLineEdit *txtPasswd;
    QToolButton *btnConectar;
    QLabel *Label3;
    QLineEdit *txtHost;
    QLabel *Label4;
    QLineEdit *txtPuerto;
    QLabel *Label5;
    QLineEdit *txtOrigen;
    QLabel *Label6;
    QLineEdit *txtDestino;
    QStatusBar *status;

    // The client of the latest upload run; every run makes a new one, owned
    // by the form.
    TIdFTP *ftp = nullptr;
    // Unattended mode (the word itself is taken by C++): the run shows none of
    // its own boxes.
    bool auto_ = false;

    // How an upload run ended. Unattended, the process exits with the value,
    // so a scheduler can tell the outcomes apart.
    enum class RunOutcome {
        Finished = 0,         // every file the run takes was sent
        NotConnected = 1,     // no connection, or the login was refused
        DirectoryMissing = 2, // a destination folder does not exist; nothing sent
        StoppedByError = 3,   // an error stopped the run (also before a run)
    };
    RunOutcome lastRunOutcome() const { return m_lastRunOutcome; }

    void FormCreate(QObject *Sender);
    void btnConectarClick(QObject *Sender);
    void FormClose(QObject *Sender, TCloseAction &Action);
    void muestroStatus(const QString &texto);
    void FormActivate(QObject *Sender);

    // True when the command line holds the switch "/AUTO" (the text before an
    // argument's first "=" or "|", letters a to z read as capitals).
    static bool autoSwitchGiven();

    // The text of the status line.
    QString statusText() const;

signals:
    void statusChanged(const QString &texto);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void layoutPanel();
    void report(const QString &text);

    QLabel *m_statusPanel;
    RunOutcome m_lastRunOutcome = RunOutcome::StoppedByError;
};

// The one main window of the process.
extern TForm1 *Form1;
