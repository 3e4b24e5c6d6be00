#include "TestPaths.h"

#include <QtGlobal>

QString tolvaneBinary()
{
    return qEnvironmentVariable("TOLVANE_BINARY");
}

QString sourceDir()
{
    return qEnvironmentVariable("TOLVANE_SOURCE_DIR");
}
