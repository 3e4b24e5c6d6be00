#pragma once

#include <QString>
#include <QStringList>

// The process: its arguments, its environment, its executable and the folder
// that holds its settings.

// Takes the process's argument vector (as main received it, already split by
// the shell). Element 0 is the program as it was started; an empty element
// after it is no argument and is dropped, so the arguments that follow move up.
void setArguments(const QStringList &argv);

// Argument `index`: 0 is the running executable's full path, 1 the first
// argument and so on. Past the last argument, for a negative index, and before
// setArguments has been called (for any index above 0), the empty text.
QString ParamStr(int index);

// The whole value of the environment variable `name`; the empty text when it
// is undefined.
QString GetEnvironmentVariable(const QString &name);

// The full path of the running executable, symbolic links resolved. Needs no
// application object. When the system cannot tell it, the program path given
// to setArguments made absolute, or the empty text before that.
QString ExeName();

// The folder of the settings file: the value of WINDIR when it is set and not
// empty; else XDG_CONFIG_HOME when it is set and an absolute path; else
// HOME/.config, taking the home folder from the user database when HOME is
// unset or empty. The empty text only when no home folder can be found at all.
// The folder is named, not created.
QString settingsFolder();

// Creates the settings folder, owner-only, when it is the user's configuration
// folder and does not exist yet (a fresh account may have none). A folder
// named by WINDIR is taken as it is and never created.
void makeSettingsFolder();

// Splits a raw command line into its items; item 0 is the program's path.
// Characters U+0001 to U+0020 separate items (a run counts once). Where an item
// would begin, each pair of double quotes is skipped with the separators after
// it. Inside an item a double quote opens a stretch, up to the next double
// quote or the end, in which separators belong to the item; the quotes are
// dropped and the pieces join into one item. A backslash is an ordinary
// character. The list ends at the end of the text, at a U+0000, or at an item
// that comes out empty (a lone double quote at the very end).
QStringList splitCommandLine(const QString &commandLine);
