#include "platform/files/Search.h"

#include <QFile>
#include <QStringView>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// Matches the whole name. Backtracks only to the latest "*", so a mask with
// many stars costs at most length(name) * length(mask) steps.
bool matchesMask(QStringView name, QStringView mask)
{
    if (mask == u"*.*")
        return true;
    qsizetype n = 0, m = 0;
    qsizetype starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (starM >= 0) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

struct DirCloser
{
    void operator()(DIR *dir) const { ::closedir(dir); }
};

// The length of the valid UTF-8 sequence that starts at `at`, with its code
// point; 0 when none starts there (a stray or missing continuation byte, an
// over-long form, a surrogate, a value past U+10FFFF).
int utf8Sequence(QByteArrayView bytes, qsizetype at, char32_t &codePoint)
{
    const uchar lead = uchar(bytes[at]);
    int length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xe0) == 0xc0) {
        length = 2;
        codePoint = lead & 0x1f;
        least = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        codePoint = lead & 0x0f;
        least = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        codePoint = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        const uchar next = uchar(bytes[at + k]);
        if ((next & 0xc0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3f);
    }
    if (codePoint < least || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return 0;
    return length;
}

// The name's text: its UTF-8 decoded, each byte that belongs to no valid
// sequence written "\xHH". For valid UTF-8 the text encodes back to the
// same bytes.
QString nameText(QByteArrayView bytes, bool &undecodable)
{
    QString text;
    undecodable = false;
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t codePoint = 0;
        if (const int length = utf8Sequence(bytes, at, codePoint)) {
            text.append(QChar::fromUcs4(codePoint));
            at += length;
        } else {
            text.append(QLatin1String("\\x")
                        + QString::number(uchar(bytes[at]), 16).toUpper().rightJustified(2, QLatin1Char('0')));
            undecodable = true;
            ++at;
        }
    }
    return text;
}

// The folder's entries whose names match the mask, sorted by name in code
// order.
int listMatching(const QByteArray &folder, const QString &mask, QList<TSearchRec::SearchState::Entry> &entries)
{
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.isEmpty() ? "." : folder.constData()));
    if (!dir)
        return errno != 0 ? errno : ENOENT;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray bytes(entry->d_name);
        if (bytes == "." || bytes == "..")
            continue;
        bool undecodable = false;
        const QString name = nameText(bytes, undecodable);
        if (matchesMask(name, mask))
            entries.append({name, bytes, undecodable});
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto &a, const auto &b) { return a.name < b.name; });
    return 0;
}

// Fills attr and size from the entry the link chain ends at; false when that
// cannot be reached.
bool examine(const QByteArray &path, const QString &name, int &attr, qint64 &size)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return false;
    const int hidden = name.startsWith(u'.') ? faHidden : 0;
    size = 0;
    if (S_ISDIR(st.st_mode)) {
        attr = faDirectory;
    } else if (S_ISREG(st.st_mode)) {
        // The mode bit, not access(): root may write any file, yet a file
        // whose owner cannot write it is read-only all the same.
        attr = faArchive | hidden | ((st.st_mode & S_IWUSR) ? 0 : faReadOnly);
        size = st.st_size;
    } else {
        attr = faSysFile | hidden;
    }
    return true;
}

} // namespace

int FindFirst(const QString &path, int attr, TSearchRec &sr)
{
    FindClose(sr);
    const qsizetype cut = path.lastIndexOf(u'/');
    // The folder keeps its closing "/" so that "/" alone stays the root and
    // folder + name is always a path; extra "/" are harmless on POSIX.
    sr.Search.folder = QFile::encodeName(path.left(cut + 1));
    sr.Search.attr = attr;
    int result = listMatching(sr.Search.folder, path.mid(cut + 1), sr.Search.entries);
    if (result == 0)
        result = FindNext(sr);
    if (result != 0)
        FindClose(sr);
    return result;
}

int FindNext(TSearchRec &sr)
{
    TSearchRec::SearchState &search = sr.Search;
    while (search.next < search.entries.size()) {
        const TSearchRec::SearchState::Entry &entry = search.entries.at(search.next++);
        int attr = 0;
        qint64 size = 0;
        if (!examine(search.folder + entry.bytes, entry.name, attr, size))
            continue;
        if (attr & (faHidden | faSysFile | faDirectory) & ~search.attr)
            continue;
        sr.Name = entry.name;
        sr.Attr = attr;
        sr.Size = size;
        sr.NameUndecodable = entry.undecodable;
        return 0;
    }
    return ENOENT;
}

void FindClose(TSearchRec &sr)
{
    sr.Search = {};
}
