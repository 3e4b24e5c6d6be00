#include "funciones.h"

#include "InifilesX.h"

namespace funciones {

QString get_ini(const QString &ini_file, const QString &grupo, const QString &clave)
{
    return InifilesX::get_ini(ini_file, grupo, clave);
}

void set_ini(const QString &ini_file, const QString &grupo, const QString &clave,
             const QString &value)
{
    InifilesX::set_ini(ini_file, grupo, clave, value);
}

} // namespace funciones
