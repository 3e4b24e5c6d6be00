#pragma once

#include <QLatin1String>

// The fixed texts of the settings file's failures, in one place.
namespace ProfileMessages {

// "%1" is the settings file's path as the caller gave it.
inline constexpr QLatin1String UnableToWrite{"Unable to write to %1"};

} // namespace ProfileMessages
