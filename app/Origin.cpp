/*
 * Turns an upload run's origin text into the folder that files are read from and the pattern that
 * FindFirst searches.
 */
#include "app/Origin.h"

#include "platform/text/StringList.h"
#include "platform/text/Text.h"
#include "shared/funciones.h"

OriginSearch originSearch(const QString &origen)
{
    const QString trimmed = Trim(origen);
    TStringList l;
    l.Delimiter = u'/';
    l.setDelimitedText(trimmed);
    const QString s = l[l.Count() - 1];

    OriginSearch search;
    QString mask;
    if (Pos(QStringLiteral("."), s) > 0) {
        search.ruta = StringReplace(trimmed, s, QString());
        const QString nombre = funciones::saco_campo(s, 1, u'.', false);
        const QString tipo = funciones::saco_campo(s, 2, u'.', false);
        mask = nombre + u'.' + tipo;
    } else {
        search.ruta = trimmed;
        mask = QStringLiteral("*.*");
    }
    search.pattern = search.ruta + u'/' + mask;
    return search;
}
