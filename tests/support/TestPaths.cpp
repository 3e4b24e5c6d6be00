/*
 * Reads each path from its environment variable; an unset variable yields an empty string.
 */
#include "tests/support/TestPaths.h"

#include <QtGlobal>

QString tolvaneBinary()
{
    return qEnvironmentVariable("TOLVANE_BINARY");
}

QString screenGrabBinary()
{
    return qEnvironmentVariable("TOLVANE_SCREENGRAB");
}

QString sourceDir()
{
    return qEnvironmentVariable("TOLVANE_SOURCE_DIR");
}
