/*
 * Records the named environment variables when built and again at each save(), and writes those
 * records back at restore() and on destruction. set() and unset() act only on recorded names.
 */
#include "tests/support/SavedEnvironment.h"

#include <QFile>
#include <QtGlobal>

#include <cstring>

SavedEnvironment::SavedEnvironment(std::initializer_list<const char *> names)
{
    for (const char *name : names)
        m_saved.append({name, QByteArray()});
    save();
}

SavedEnvironment::~SavedEnvironment()
{
    restore();
}

void SavedEnvironment::save()
{
    for (auto &[name, value] : m_saved)
        value = qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray();
}

void SavedEnvironment::restore() const
{
    for (const auto &[name, value] : m_saved) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

void SavedEnvironment::set(const char *name, const QString &value) const
{
    checkSaved(name);
    if (value == Unset)
        qunsetenv(name);
    else
        qputenv(name, QFile::encodeName(value));
}

void SavedEnvironment::unset(const char *name) const
{
    checkSaved(name);
    qunsetenv(name);
}

void SavedEnvironment::checkSaved(const char *name) const
{
    for (const auto &saved : m_saved) {
        if (std::strcmp(saved.first, name) == 0)
            return;
    }
    // qFatal ends the test at once, so a change to a variable that is not recorded cannot go
    // unnoticed.
    qFatal("SavedEnvironment: %s is not saved, so it would not be put back", name);
}
