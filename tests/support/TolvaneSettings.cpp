/*
 * Concatenates each field's UTF-8 bytes after its key, writing values as given, without quoting.
 */
#include "tests/support/TolvaneSettings.h"

QByteArray TolvaneSettings::toIni() const
{
    return "[PARAMETROS]\nusuario=" + usuario.toUtf8() + "\npassword=" + password.toUtf8() + "\nhost="
        + host.toUtf8() + "\npuerto=" + puerto.toUtf8() + "\norigen=" + origen.toUtf8() + "\ndestino="
        + destino.toUtf8() + "\n";
}
