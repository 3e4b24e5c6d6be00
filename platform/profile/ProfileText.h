#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The settings file's text, in memory: what one value reads as, and the bytes
// of the file after one value is written. No file is touched here.
//
// The bytes are UTF-16LE when they start with its byte-order mark, UTF-8 when
// they start with its mark or are valid UTF-8, Latin-1 otherwise. CR LF, LF
// and CR each end a line. A line whose first non-blank character is "[" starts
// a section, named by the text up to the next "]" (or the line's end); one
// whose first non-blank character is ";" or "#" is a comment; any other line
// with an "=" is an entry, its key the text before the first "=". Blanks are
// the space and the tab. Section and key names match without the blanks around
// them and without regard to the case of the letters a to z; the first
// matching section, and in it the first matching key, count.
namespace profile {

// At most this many characters of a value are read back.
inline constexpr qsizetype MaxValueLength = 2047;

// The value of `key` in `section`: the text after the entry's first "=",
// without the blanks at both ends and without one enclosing pair of double or
// single quotes, cut to MaxValueLength characters. No value when the section
// or the key is missing.
std::optional<QString> readValue(const QByteArray &content, const QString &section,
                                 const QString &key);

// The file's bytes with `key` in `section` set to `value`. The first matching
// entry keeps everything up to its "=" and gets the value after it; a missing
// key is added after the last entry of its section (after the section's line
// when it has none); a missing section is added at the end with the key. All
// other bytes stay as they were. The encoding, the byte-order mark and the
// line-end style (that of the first line end; LF in a file without one) are
// kept, except that Latin-1 bytes that cannot hold the new text become UTF-8
// with every line's text kept. Empty content gives a new UTF-8 text.
//
// No value (nothing can be written) when the section, key or value holds a
// line break, the section holds a "]", or the key holds an "=" or starts,
// blanks aside, with "[", ";" or "#": such names would not read back.
std::optional<QByteArray> writeValue(const QByteArray &content, const QString &section,
                                     const QString &key, const QString &value);

} // namespace profile
