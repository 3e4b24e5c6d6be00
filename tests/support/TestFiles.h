#pragma once

#include <QByteArray>
#include <QString>

class QTemporaryDir;

// The whole content of a file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// Replaces the file's content; false when it cannot be written whole.
bool writeFile(const QString &path, const QByteArray &bytes);

// Writes a file named `name` in `dir` and returns its path; the test stops
// when it cannot be written whole.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes);
