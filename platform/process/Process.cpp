/*
 * Keeps the process's arguments in one mutex-guarded static that setArguments fills and ParamStr
 * and ExeName read; before setArguments they see no arguments and no program. The same code also
 * finds the executable's path, picks and creates a settings folder from environment variables or
 * the user database, and splits a command line into items, with double quotes grouping text that
 * holds separators.
 */
#include "platform/process/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

struct Arguments
{
    QMutex mutex;
    QString program;
    QStringList arguments; // from argument 1 on
};

Arguments &arguments()
{
    // A function-local static is built on first use, and the language makes that first
    // construction safe when several threads call at once.
    static Arguments instance;
    return instance;
}

QString programGiven()
{
    Arguments &a = arguments();
    QMutexLocker lock(&a.mutex);
    return a.program;
}

bool isSeparator(QChar c)
{
    // Space and every control character from U+0001 up count as separators, tabs and newlines
    // included.
    return c.unicode() >= 0x0001 && c.unicode() <= 0x0020;
}

// The home folder from the user database, for processes started without HOME
// (some service managers do that).
QString homeFromUserDatabase()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system states no limit; 16384 bytes is used then.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found
        || !found->pw_dir)
        return QString();
    return QFile::decodeName(found->pw_dir);
}

} // namespace

void setArguments(const QStringList &argv)
{
    Arguments &a = arguments();
    QMutexLocker lock(&a.mutex);
    a.program = argv.value(0);
    a.arguments.clear();
    for (qsizetype i = 1; i < argv.size(); ++i) {
        // Empty arguments are dropped, so ParamStr counts only non-empty ones: argv {"prog", "",
        // "x"} gives ParamStr(1) == "x".
        if (!argv.at(i).isEmpty())
            a.arguments.append(argv.at(i));
    }
}

QString ParamStr(int index)
{
    if (index == 0)
        return ExeName();
    if (index < 0)
        return QString();
    Arguments &a = arguments();
    QMutexLocker lock(&a.mutex);
    return a.arguments.value(index - 1);
}

QString GetEnvironmentVariable(const QString &name)
{
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString ExeName()
{
    // The kernel's link names the executable even when argv[0] is a bare name
    // found through PATH or a relative path from another folder.
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink writes no terminating NUL and truncates silently; a result that fills the
        // buffer may be cut short, so the buffer doubles and the call repeats.
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            break;
        if (size_t(n) < buffer.size())
            return QFile::decodeName(QByteArray(buffer.data(), n));
        buffer.resize(buffer.size() * 2);
    }
    const QString program = programGiven();
    // Without the kernel's link, argv[0] is resolved against the current folder, which is right
    // only when it was a path from there.
    return program.isEmpty() ? QString() : QDir::current().absoluteFilePath(program);
}

QString settingsFolder()
{
    const QString windir = GetEnvironmentVariable(QStringLiteral("WINDIR"));
    if (!windir.isEmpty())
        return windir;
    const QString config = GetEnvironmentVariable(QStringLiteral("XDG_CONFIG_HOME"));
    // A relative XDG_CONFIG_HOME is ignored and HOME is used instead.
    if (config.startsWith(QLatin1Char('/')))
        return config;
    QString home = GetEnvironmentVariable(QStringLiteral("HOME"));
    if (home.isEmpty())
        home = homeFromUserDatabase();
    if (home.isEmpty())
        return QString();
    return home + QStringLiteral("/.config");
}

void makeSettingsFolder()
{
    if (!GetEnvironmentVariable(QStringLiteral("WINDIR")).isEmpty())
        return;
    const QString folder = settingsFolder();
    if (folder.isEmpty() || QFileInfo::exists(folder))
        return;
    QDir().mkpath(folder);
    // Only a folder that did not exist gets owner-only permissions, and only the last one; parents
    // that mkpath made keep the defaults.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner);
}

QStringList splitCommandLine(const QString &commandLine)
{
    // A command line cannot hold U+0000: it ends there.
    const qsizetype end = [&] {
        const qsizetype nul = commandLine.indexOf(QChar(0));
        return nul < 0 ? commandLine.size() : nul;
    }();
    // Past the end this yields U+0000, so looking ahead at i + 1 never reads out of range.
    const auto at = [&](qsizetype i) { return i < end ? commandLine.at(i) : QChar(0); };
    const QChar quote(u'"');

    QStringList items;
    qsizetype i = 0;
    for (;;) {
        for (;;) {
            while (i < end && isSeparator(at(i)))
                ++i;
            // A pair of quotes standing alone between items is skipped and adds no item: `a "" b`
            // gives a and b.
            if (at(i) == quote && at(i + 1) == quote)
                i += 2;
            else
                break;
        }
        QString item;
        while (i < end && !isSeparator(at(i))) {
            // Quotes are removed and separators inside them kept: `"a b"c` becomes one item, "a
            // bc"; a quote left open runs to the end.
            if (at(i) == quote) {
                ++i;
                while (i < end && at(i) != quote)
                    item.append(at(i++));
                if (i < end)
                    ++i;
            } else {
                item.append(at(i++));
            }
        }
        // An empty item comes only at the end of the text, or from a lone quote with nothing after
        // it, so it ends the split.
        if (item.isEmpty())
            return items;
        items.append(item);
    }
}
