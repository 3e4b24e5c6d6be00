#pragma once

#include <QString>

// Where the tests find the built program and the source tree (set by CTest).
QString tolvaneBinary();
QString sourceDir();
