#include "app/AppMessages.h"
#include "app/Unit1.h"

#include "platform/process/Process.h"
#include "platform/ui/Application.h"

#include <QApplication>
#include <QByteArrayList>
#include <QIcon>
#include <QList>
#include <QScreen>

#include <cstdio>

namespace {

QtMessageHandler g_qtHandler = nullptr;

void sayNeedsDisplay()
{
    std::fprintf(stderr, "%s\n", AppMessages::NeedsDisplay.data());
}

bool displayGiven()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The platforms for a window on the display given, in the order Qt itself
// tries them, then the offscreen one, which always starts: a display that
// cannot be opened then shows as the offscreen platform instead of Qt's abort.
QByteArray displayPlatformsThenOffscreen()
{
    QByteArrayList platforms;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
        platforms << "wayland";
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        platforms << "xcb";
    platforms << "offscreen";
    return platforms.join(';');
}

// Unattended, nobody reads Qt's own diagnostics, and cron would mail each one:
// they are dropped. A fatal one still goes out, since the process ends on it.
void dropQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg)
        g_qtHandler(type, context, message);
}

// Qt's messages while the platform starts, held until it is known whether the
// display could be opened: they explain nothing when it could not, since the
// program says so itself.
struct HeldMessage
{
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage> g_heldMessages;

void holdQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg)
        g_qtHandler(type, context, message);
    else
        g_heldMessages.append({type, QByteArray(context.category), message});
}

// Gives Qt's messages back to Qt's handler; the held ones go out when `pass`
// is true and are dropped otherwise.
void releaseQtMessages(bool pass)
{
    qInstallMessageHandler(g_qtHandler);
    if (pass) {
        for (const HeldMessage &held : std::as_const(g_heldMessages)) {
            const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
            g_qtHandler(held.type, context, held.text);
        }
    }
    g_heldMessages.clear();
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    setArguments(arguments);

    // Started unattended (from cron) there may be no display: the offscreen
    // platform serves then, and the run's own messages are all it prints.
    // Interactive use needs a display that opens.
    const bool unattended = TForm1::autoSwitchGiven();
    bool displayMayFail = false;
    if (unattended) {
        g_qtHandler = qInstallMessageHandler(dropQtMessage);
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", displayGiven() ? "xcb;offscreen" : "offscreen");
    } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (!displayGiven()) {
            sayNeedsDisplay();
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", displayPlatformsThenOffscreen());
        displayMayFail = true;
        g_qtHandler = qInstallMessageHandler(holdQtMessage);
    }

    QApplication app(argc, argv);
    if (displayMayFail) {
        const bool opened = QGuiApplication::platformName() != QLatin1String("offscreen");
        releaseQtMessages(opened);
        if (!opened) {
            sayNeedsDisplay();
            return 1;
        }
    }
    app.setWindowIcon(QIcon(QStringLiteral(":/tolvane.ico")));

    Form1 = new TForm1;
    Application::setMainForm(Form1);
    Form1->fireCreate();

    // Shown centred on the screen; OnActivate fires once the window is painted.
    if (const QScreen *screen = Form1->screen())
        Form1->move(screen->availableGeometry().center() - Form1->rect().center());
    Form1->show();
    Form1->activateWindow();

    app.exec();
    delete Form1;
    Form1 = nullptr;
    return 0;
}
