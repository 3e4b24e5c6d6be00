#pragma once

#include "platform/Exception.h"

#include <QString>

#include <functional>

class QWidget;

// The application object: its title, its message boxes, the default handling
// of an exception that escapes an event handler, and the halt of the process.
namespace Application {

// The title that captions every box: the executable's file name cut at its
// first ".", every character after the first in lower case.
QString Title();
QString titleFromPath(const QString &exePath);

// The main window, destroyed by Halt. Set once by the program entry.
void setMainForm(QWidget *form);
QWidget *mainForm();

// A modal box with the text, one OK button and no icon.
void ShowMessage(const QString &text);

// The error box for an exception: the message, a final "." added when its last
// character comes after "." in code order, the critical icon.
void ShowException(const Exception &e);
QString errorBoxText(const QString &message);

// Runs an event handler with the default exception handling: an EAbort shows
// nothing, any other exception the error box. Nothing escapes.
void guard(const std::function<void()> &handler);

// Destroys the main window without a close event, then ends the process with
// the code given. Never returns.
[[noreturn]] void Halt(int exitCode = 0);

// For tests: every box goes to the sink instead of the screen.
enum class BoxKind { Message, Error };
using BoxSink = std::function<void(BoxKind kind, const QString &caption, const QString &text)>;
void setBoxSink(BoxSink sink);

} // namespace Application
