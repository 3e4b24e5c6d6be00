#pragma once

#include "platform/Exception.h"

#include <QString>

// A write to the settings file failed: "Unable to write to <path>".
class EIniFileException : public Exception
{
public:
    using Exception::Exception;
};

// One settings file, named by its path (see PrivateProfile.h for how a name
// without a folder is found). Holds nothing but the path; every read and write
// goes to the file at once.
class TIniFile
{
public:
    // Stores the path; touches no file.
    explicit TIniFile(const QString &fileName);

    const QString &FileName() const { return m_fileName; }

    // The stored value, or defaultValue when the file, section or key is
    // missing. Never fails.
    QString ReadString(const QString &section, const QString &key,
                       const QString &defaultValue) const;

    // Stores the value; raises EIniFileException "Unable to write to <path>",
    // with the path as given to the constructor, when it cannot.
    void WriteString(const QString &section, const QString &key, const QString &value);

private:
    QString m_fileName;
};
