#pragma once

#include <QString>
#include <QtGlobal>

// Text routines that the system's code calls by these names. A character is
// one UTF-16 code unit and characters compare by their code alone. None of
// them fails.

// s without the characters of code U+0020 or less (the blank and the control
// characters) at either end; everything between stays. A text made only of
// such characters gives the empty text.
QString Trim(const QString &s);

// s with the letters a to z turned into A to Z; every other character,
// accented letters included, stays as it is.
QString UpperCase(const QString &s);

// The position, counted from 1, of the first occurrence of sub in s; 0 when
// there is none or when either text is empty.
qsizetype Pos(const QString &sub, const QString &s);

// s with every occurrence of oldPattern replaced by newPattern. Matches are
// exact, found from left to right without overlapping, and an inserted
// newPattern is never searched again. An empty oldPattern replaces nothing.
QString StringReplace(const QString &s, const QString &oldPattern, const QString &newPattern);

// The number at the start of text, read leniently; never fails:
//  - blanks (U+0020 only, not tabs) at the start are skipped, then one "+" or
//    "-" may follow;
//  - "$", "x", "X", "0x" or "0X" next starts hexadecimal digits, anything
//    else decimal digits;
//  - the first character that is not a digit of the base ends the reading
//    early, and so does a decimal digit once the value read is above
//    214748364, or a hexadecimal digit once it is above 268435455;
//  - read to the end of the text, the value is negated when "-" was given;
//    ended early, it is the value of the digits read so far, never negated;
//  - an empty text, or one without a digit where the number begins, gives 0.
// A value beyond the 32-bit signed range (at most 2147483649 decimal, or
// 4294967295 hexadecimal) is taken modulo 2^32, so "$FFFFFFFF" gives -1.
qint32 lenientToInt(const QString &text);
