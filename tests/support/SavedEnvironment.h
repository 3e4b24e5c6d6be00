#pragma once

#include <QByteArray>
#include <QList>

#include <initializer_list>
#include <utility>

// Environment variables that a test changes: save() takes their values (or
// that they are unset), restore() puts them back.
class SavedEnvironment
{
public:
    SavedEnvironment(std::initializer_list<const char *> names);

    void save();
    void restore() const;

private:
    QList<std::pair<const char *, QByteArray>> m_saved;
};
