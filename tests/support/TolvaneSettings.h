#pragma once

#include <QByteArray>
#include <QString>

// The six settings of Tolvane's settings file, with the values of a run
// against a test server on this machine where a test names none.
struct TolvaneSettings
{
    QString usuario = QStringLiteral("ana");
    QString password = QStringLiteral("x");
    QString host = QStringLiteral("127.0.0.1");
    QString puerto;
    QString origen;
    QString destino;

    // The file's bytes, laid out as the program writes a new one: the section
    // "PARAMETROS", then each key in the order above as "key=value", UTF-8,
    // every line ended by LF.
    QByteArray toIni() const;
};
