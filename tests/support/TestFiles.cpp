/*
 * Reads and writes whole files for tests; the QTemporaryDir overload turns a failed write into
 * qFatal.
 */
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Truncate drops any longer old content, and a write shorter than bytes.size() returns false.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    if (!writeFile(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}
