#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <initializer_list>
#include <utility>

// The environment variables that a test changes, put back as they were.
// Their values (or that they are unset) are taken when it is made and again
// at each save(); restore() puts them back, and so does the destructor. A test
// changes them only through set() and unset(), which refuse any other name, so
// that nothing it changes outlives it.
class SavedEnvironment
{
public:
    // Stands for an unset variable where a test's table gives values for set().
    static inline const QString Unset = QStringLiteral("<unset>");

    explicit SavedEnvironment(std::initializer_list<const char *> names);
    ~SavedEnvironment();
    SavedEnvironment(const SavedEnvironment &) = delete;
    SavedEnvironment &operator=(const SavedEnvironment &) = delete;

    void save();
    void restore() const;

    // Gives one of the saved variables the value, as file names are encoded,
    // or unsets it when the value is Unset. The test stops on a name that is
    // not saved.
    void set(const char *name, const QString &value) const;
    void unset(const char *name) const;

private:
    void checkSaved(const char *name) const;

    QList<std::pair<const char *, QByteArray>> m_saved;
};
