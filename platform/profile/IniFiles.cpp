/*
 * Forwards each read and write straight to the private-profile functions with the stored path,
 * turning a failed write into an exception.
 */
#include "platform/profile/IniFiles.h"

#include "platform/profile/PrivateProfile.h"
#include "platform/profile/ProfileMessages.h"

TIniFile::TIniFile(const QString &fileName)
    : m_fileName(fileName)
{
}

QString TIniFile::ReadString(const QString &section, const QString &key,
                             const QString &defaultValue) const
{
    return GetPrivateProfileString(section, key, defaultValue, m_fileName);
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // The message names the path as the constructor got it, not the resolved one in the settings
    // folder.
    if (!WritePrivateProfileString(section, key, value, m_fileName))
        throw EIniFileException(QString(ProfileMessages::UnableToWrite).arg(m_fileName));
}
