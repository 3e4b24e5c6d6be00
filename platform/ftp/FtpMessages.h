#pragma once

#include <QLatin1String>

// The fixed texts of the FTP client's failures, in one place so that the code
// and the tests use the same words.
namespace FtpMessages {

// "%1" is the error number, "%2" the system's text for it, with a full stop.
inline constexpr QLatin1String SocketError{"Socket Error # %1\r\n%2"};
inline constexpr QLatin1String HostNotFound{"Host not found."};
inline constexpr QLatin1String ReadTimedOut{"Read timed out."};
inline constexpr QLatin1String AcceptTimedOut{"Accept timed out."};
inline constexpr QLatin1String WriteTimedOut{"Write timed out."};
inline constexpr QLatin1String ConnectionClosed{"Connection closed by the server."};
inline constexpr QLatin1String InvalidReply{"Invalid reply from the server."};
inline constexpr QLatin1String NotConnected{"Not connected."};
inline constexpr QLatin1String AlreadyConnected{"Already connected."};
inline constexpr QLatin1String AppendNotSupported{"Appending to a file or resuming an upload is not supported."};

// "%1" is the full local path, "%2" the system's text for the error.
inline constexpr QLatin1String CannotOpenFile{"Cannot open file \"%1\". %2"};
// "%1" is the full local path.
inline constexpr QLatin1String FileChanged{"File \"%1\" changed while it was being sent."};

// "%1" is one of the names of a command argument below.
inline constexpr QLatin1String TextHasLineBreak{
    "%1 holds a carriage return, a line feed or a NUL character and cannot be sent to the server."};
inline constexpr QLatin1String TextNotSendable{
    "%1 holds a character that cannot be sent to the server "
    "(without UTF-8 only characters up to U+00FF can be sent)."};

inline constexpr QLatin1String UserName{"The user name"};
inline constexpr QLatin1String Password{"The password"};
inline constexpr QLatin1String HostName{"The host name"};
inline constexpr QLatin1String FolderName{"The folder name"};
inline constexpr QLatin1String FileName{"The file name"};

} // namespace FtpMessages
