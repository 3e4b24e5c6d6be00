#include "shared/funciones.h"

#include "platform/text/StringList.h"
#include "platform/text/Text.h"
#include "shared/InifilesX.h"

namespace funciones {

QString get_ini(const QString &ini_file, const QString &grupo, const QString &clave)
{
    return InifilesX::get_ini(ini_file, grupo, clave);
}

void set_ini(const QString &ini_file, const QString &grupo, const QString &clave,
             const QString &value)
{
    InifilesX::set_ini(ini_file, grupo, clave, value);
}

namespace {

constexpr QChar Quote = u'\'';
constexpr QChar DblQuote = u'"';
constexpr QChar LQuote = u'`';
constexpr QChar SafeQuote = u' ';

// Separators that count are turned into this character, and the text is cut
// at every one of them, also at one that stood in the text before.
constexpr QChar Marker = u'|';

} // namespace

QString saco_campo(const QString &s, int i, QChar del, bool cortar)
{
    if (s.isEmpty())
        return QString();

    QString marked = s;
    bool comilla = false;
    for (QChar &c : marked) {
        if (c == DblQuote)
            comilla = !comilla;
        if (c == del && !comilla)
            c = Marker;
    }

    TStringList fields;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = marked.indexOf(Marker, from);
        const QString field = at < 0 ? marked.mid(from) : marked.mid(from, at - from);
        fields.Add(StringReplace(field, QString(DblQuote), QString()));
        if (at < 0)
            break;
        from = at + 1;
    }

    if (fields.Count() < i)
        return QString();
    // A field number below 1 reaches the item access and fails there with
    // the index i - 1; the subtraction wraps, as 32-bit arithmetic does,
    // instead of overflowing for the lowest number.
    const int index = static_cast<int>(static_cast<unsigned>(i) - 1u);
    const QString &field = fields.Strings(index);
    return cortar ? Trim(field) : field;
}

QString StrQuoted(const QString &s, bool ReplaceQuote, bool btrim)
{
    QString text = StringReplace(s, QString(LQuote), QString());
    text = StringReplace(text, QString(Quote), QString());
    if (ReplaceQuote) {
        for (QChar &c : text) {
            if (c == DblQuote)
                c = SafeQuote;
        }
    }
    if (btrim) {
        // A text that trimming would empty is kept as it stands.
        const QString trimmed = Trim(text);
        if (!trimmed.isEmpty())
            text = trimmed;
    }
    return Quote + text + Quote;
}

} // namespace funciones
