#pragma once

#include <QByteArray>
#include <QString>

// The whole content of a file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// Replaces the file's content; false when it cannot be written whole.
bool writeFile(const QString &path, const QByteArray &bytes);
