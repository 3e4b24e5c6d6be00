#include "tests/support/SavedEnvironment.h"

#include <QtGlobal>

SavedEnvironment::SavedEnvironment(std::initializer_list<const char *> names)
{
    for (const char *name : names)
        m_saved.append({name, QByteArray()});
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
