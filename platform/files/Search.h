#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// Attribute bits of a found entry, as FindFirst reports them in TSearchRec::Attr.
constexpr int faReadOnly = 1, faHidden = 2, faSysFile = 4, faDirectory = 16, faArchive = 32;

// One entry found by FindFirst or FindNext, and the search it belongs to.
struct TSearchRec
{
    QString Name;    // the bare name, without folder (see NameUndecodable)
    int Attr = 0;    // the entry's whole attribute word
    qint64 Size = 0; // size in bytes of a regular file; 0 for anything else
    // True when the name's bytes are not valid UTF-8. Name then shows them:
    // each byte that belongs to no valid UTF-8 sequence is written "\xHH"
    // (two upper-case hexadecimal digits), the rest decoded. Such a Name is
    // for showing only; it names no file.
    bool NameUndecodable = false;

    // The search in progress; only FindFirst, FindNext and FindClose touch it.
    struct SearchState
    {
        struct Entry
        {
            QString name;      // as TSearchRec::Name shows it
            QByteArray bytes;  // the name as the folder holds it
            bool undecodable = false;
        };
        QByteArray folder;     // the pattern's folder part, with its closing "/", as the system takes it
        int attr = 0;          // the attributes the caller asked for
        QList<Entry> entries;  // the matching entries, sorted by name
        qsizetype next = 0;    // index of the next entry to examine
    } Search;
};

// Starts a search. path is a folder and a mask joined by "/" (no "/": the mask
// alone, in the current folder). The folder's own entries are taken, sorted by
// name, "." and ".." never; the mask matches the whole name with "*" for any
// run of characters, "?" for one character, every other character for itself
// (letter case counts); "*.*" matches every name.
//
// A name that is not valid UTF-8 is not passed over: the mask is matched
// against its Name as shown (the bytes escaped), and the entry comes back with
// NameUndecodable set, so that the caller can refuse it aloud.
//
// Attr of an entry, symbolic links followed: a folder is faDirectory; a regular
// file is faArchive, plus faReadOnly when its owner's write permission bit is
// clear, plus faHidden when its name begins with "."; any other kind of file is
// faSysFile, plus faHidden for a leading ".". Entries that cannot be examined
// (a broken link, for one) are passed over, and so is every entry carrying
// faHidden, faSysFile or faDirectory that attr does not ask for.
//
// Returns 0 and fills sr with the first entry, or a non-zero errno value when
// the folder cannot be read or nothing is found; a failure is never thrown.
int FindFirst(const QString &path, int attr, TSearchRec &sr);

// Fills sr with the search's next entry and returns 0, or returns a non-zero
// errno value when there is none (also after FindClose).
int FindNext(TSearchRec &sr);

// Ends the search and drops what it holds; sr's last entry stays readable.
void FindClose(TSearchRec &sr);
