#pragma once

#include <QLatin1String>

// The fixed texts of the text routines' failures, in one place.
namespace TextMessages {

// "%1" is the index asked for.
inline constexpr QLatin1String ListIndexOutOfBounds{"List index out of bounds (%1)"};

} // namespace TextMessages
