#include "Unit1.h"

#include "process/Process.h"
#include "ui/Application.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

#include <cstdio>

namespace {

bool displayGiven()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    setArguments(arguments);

    // Started unattended (from cron) there may be no display: the offscreen
    // platform serves then. Interactive use needs a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (TForm1::autoSwitchGiven()) {
            qputenv("QT_QPA_PLATFORM", displayGiven() ? "xcb;offscreen" : "offscreen");
        } else if (!displayGiven()) {
            std::fprintf(stderr, "tolvane: se necesita una pantalla (DISPLAY o WAYLAND_DISPLAY); "
                                 "sin pantalla, use /AUTO\n");
            return 1;
        }
    }

    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/tolvane.ico")));

    Form1 = new TForm1;
    Application::setMainForm(Form1);
    Form1->fireCreate();

    // Shown centred on the screen; the activation fires OnActivate.
    if (const QScreen *screen = Form1->screen())
        Form1->move(screen->availableGeometry().center() - Form1->rect().center());
    Form1->show();
    Form1->activateWindow();

    app.exec();
    delete Form1;
    Form1 = nullptr;
    return 0;
}
