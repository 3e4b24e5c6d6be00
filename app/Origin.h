#pragma once

#include <QString>

// Where an upload run looks for the files it sends, as read from the origin
// text.
struct OriginSearch
{
    // The folder that each file found is read from, as ruta + "/" + name.
    QString ruta;
    // The search pattern: ruta, "/", then the file mask.
    QString pattern;
};

// The origin rule of the upload run. The text is trimmed (Trim) and split
// with TStringList at the separator "/" (blanks separate parts too, double
// quotes group). When the last part holds a ".", it is a file mask: ruta is
// the trimmed text with every occurrence of that part removed, and the mask
// is the part's first two fields at "." (saco_campo) joined by ".". Otherwise
// ruta is the whole trimmed text and the mask "*.*".
// A text with no part (empty, or blanks only) raises EStringListError
// "List index out of bounds (-1)" from the list's item access.
OriginSearch originSearch(const QString &origen);
