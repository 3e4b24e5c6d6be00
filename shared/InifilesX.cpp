#include "shared/InifilesX.h"

#include "platform/files/FileNames.h"
#include "platform/process/Process.h"
#include "platform/profile/IniFiles.h"
#include "platform/text/Text.h"

namespace InifilesX {
namespace {

// Without any settings folder (no WINDIR, XDG_CONFIG_HOME or home folder) the
// name stays as it is rather than gaining a leading "/", which would put the
// file in the root folder; a bare name then finds no folder and cannot be
// written.
QString inFolder(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? name : folder + u'/' + name;
}

QString defaultPath(const QString &folder)
{
    return inFolder(folder, ExtractFileName(ChangeFileExt(ExeName(), QStringLiteral(".ini"))));
}

} // namespace

QString get_ini(const QString &ini_file, const QString &grupo, const QString &clave)
{
    const QString path = ini_file.isEmpty() ? defaultPath(settingsFolder()) : ini_file;
    const TIniFile ini(path);
    return ini.ReadString(grupo, clave, QString());
}

void set_ini(const QString &ini_file, const QString &grupo, const QString &clave,
             const QString &valor)
{
    const QString folder = settingsFolder();
    QString path;
    if (ini_file.isEmpty())
        path = defaultPath(folder);
    else if (Pos(UpperCase(folder), UpperCase(ini_file)) > 0)
        path = ini_file;
    else
        path = inFolder(folder, ini_file);
    makeSettingsFolder();
    TIniFile ini(path);
    ini.WriteString(grupo, clave, valor);
}

} // namespace InifilesX
