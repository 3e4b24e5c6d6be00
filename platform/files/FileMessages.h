#pragma once

#include <QLatin1String>

// The fixed texts of the local files' failures, in one place so that the code
// and the tests use the same words.
namespace FileMessages {

// "%1" is the name as TSearchRec::Name shows it, its undecodable bytes escaped.
inline constexpr QLatin1String NameNotUtf8{
    "The file name \"%1\" is not valid UTF-8 and cannot be sent to the server."};

} // namespace FileMessages
