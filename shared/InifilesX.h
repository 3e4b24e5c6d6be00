#pragma once

#include <QString>

// Access to the settings file: one value per call, addressed by file name,
// section and key. An empty file name stands for the executable's name with
// the extension ".ini", in the settings folder.
namespace InifilesX {

// The stored value, or the empty text when the file, section or key is missing.
QString get_ini(const QString &ini_file, const QString &grupo, const QString &clave);

// Writes one value; raises EIniFileException ("Unable to write to %s", the
// resolved path) when it cannot.
void set_ini(const QString &ini_file, const QString &grupo, const QString &clave,
             const QString &valor);

} // namespace InifilesX
