#pragma once

#include <QChar>
#include <QString>

namespace funciones {

// Pass-throughs to InifilesX: same arguments, same result, same exceptions.
QString get_ini(const QString &ini_file, const QString &grupo, const QString &clave);
void set_ini(const QString &ini_file, const QString &grupo, const QString &clave,
             const QString &value);

// Field i (from 1) of s, fields separated by del; double quotes group and are
// dropped, and every "|" cuts. cortar trims blanks and control characters from
// the field. A field number below 1 on a non-empty text raises EStringListError.
QString saco_campo(const QString &s, int i, QChar del, bool cortar);

// s without apostrophes and backquotes, double quotes made blanks when
// ReplaceQuote, trimmed when btrim (unless that leaves nothing), in apostrophes.
QString StrQuoted(const QString &s, bool ReplaceQuote, bool btrim);

} // namespace funciones
