#pragma once

#include <QLatin1String>

// The fixed texts that the program and its main form show, in one place.
namespace AppMessages {

// The status line of an upload run, step by step.
inline constexpr QLatin1String Connecting{"Conectando al FTP"};
inline constexpr QLatin1String Connected{"Conectado al FTP!"};
inline constexpr QLatin1String ChangingFolder{"Cambiando de directorio en FTP"};
// "%1" is the name of the file being sent.
inline constexpr QLatin1String Uploading{"Subiendo: %1"};
inline constexpr QLatin1String AllSent{"Todos los archivos fueron enviandos al FTP"};

// The boxes of an upload run (unattended, lines on standard error).
// "%1" is the client's message; "\r" is a line break in a box.
inline constexpr QLatin1String ConnectFailed{"Error al conectarse al FTP\rAyuda : %1"};
// "%1" is the folder's name in apostrophes.
inline constexpr QLatin1String FolderMissing{"El directorio %1 no existe en el FTP"};

// On standard error, without "/AUTO", when there is no display to open.
inline constexpr QLatin1String NeedsDisplay{
    "tolvane: se necesita una pantalla (DISPLAY o WAYLAND_DISPLAY); sin pantalla, use /AUTO"};

} // namespace AppMessages
