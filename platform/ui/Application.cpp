/*
 * Keeps the main window and an optional test sink for the whole process, and sends every box
 * through showBox: to the sink when one is set, otherwise to a modal plain-text box over the main
 * window, captioned with Title(). guard turns escaping exceptions into error boxes, and Halt
 * deletes the main window before exiting.
 */
#include "platform/ui/Application.h"

#include "platform/process/Process.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace Application {

namespace {

QPointer<QWidget> g_mainForm;
BoxSink g_boxSink;

void showBox(BoxKind kind, const QString &text)
{
    const QString caption = Title();
    if (g_boxSink) {
        g_boxSink(kind, caption, text);
        return;
    }
    // A lone carriage return is a line break in these texts.
    QString shown = text;
    // CR LF is replaced first so that it becomes one line break, not two.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, caption,
                    shown, QMessageBox::Ok, g_mainForm.data());
    // Texts come from servers and file names: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

QString titleFromPath(const QString &exePath)
{
    QString name = exePath.mid(exePath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    // "/usr/bin/MYAPP.EXE" gives "MYAPP", then "Myapp"; a path without "/" is taken from its
    // start, since lastIndexOf's -1 plus 1 is 0.
    return name.left(1) + name.mid(1).toLower();
}

QString Title()
{
    // Worked out on the first call only; later calls return the same text.
    static const QString title = titleFromPath(ExeName());
    return title;
}

void setMainForm(QWidget *form)
{
    g_mainForm = form;
}

QWidget *mainForm()
{
    return g_mainForm.data();
}

void ShowMessage(const QString &text)
{
    showBox(BoxKind::Message, text);
}

QString errorBoxText(const QString &message)
{
    // "Disk full" ends in "l" and gains "."; "Done!" ends in "!", which comes before "." in code
    // order, and stays as it is.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void ShowException(const Exception &e)
{
    showBox(BoxKind::Error, errorBoxText(e.Message()));
}

void guard(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        ShowException(e);
    } catch (const std::exception &e) {
        ShowException(Exception(QString::fromLocal8Bit(e.what())));
    }
}

void Halt(int exitCode)
{
    // Destroying the window sends it no close event, so nothing is saved.
    delete g_mainForm.data();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(exitCode);
}

void setBoxSink(BoxSink sink)
{
    g_boxSink = std::move(sink);
}

} // namespace Application
