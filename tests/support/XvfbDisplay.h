#pragma once

#include <QProcess>
#include <QString>

// A display of its own for a test: Xvfb (Debian's xvfb, which scripts/setup
// installs) on a display number that the server picks free, one screen of the
// size given with a black root window, no network listener. The destructor
// stops the server.
//
//     XvfbDisplay display(640, 480);
//     QVERIFY2(display.isRunning(), qPrintable(display.errorString()));
//     env.insert("DISPLAY", display.name());
class XvfbDisplay
{
public:
    XvfbDisplay(int width, int height);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    // True once the server accepts clients; otherwise errorString() tells why.
    bool isRunning() const;
    QString errorString() const;

    // The value for DISPLAY, ":<number>".
    QString name() const { return m_name; }

private:
    QProcess m_process;
    QString m_name;
    QString m_error;
};
