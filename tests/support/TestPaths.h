#pragma once

#include <QString>

// Where the tests find the built program, the screen-grab helper and the
// source tree (set by CTest).
QString tolvaneBinary();
QString screenGrabBinary();
QString sourceDir();
