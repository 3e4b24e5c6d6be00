#include "Search.h"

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

// The folder's names that match the mask, sorted by code. A name that does not
// survive decoding is left out: the caller could not name the file again.
int listMatching(const QString &folder, const QString &mask, QStringList &names)
{
    const QByteArray encodedFolder = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(encodedFolder.constData()));
    if (!dir)
        return errno != 0 ? errno : ENOENT;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        const QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) != raw)
            continue;
        if (matchesMask(name, mask))
            names.append(name);
    }
    std::sort(names.begin(), names.end());
    return 0;
}

// Fills attr and size from the entry the link chain ends at; false when that
// cannot be reached.
bool examine(const QString &path, const QString &name, int &attr, qint64 &size)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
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
    sr.Search.folder = path.left(cut + 1);
    sr.Search.attr = attr;
    int result = listMatching(sr.Search.folder, path.mid(cut + 1), sr.Search.names);
    if (result == 0)
        result = FindNext(sr);
    if (result != 0)
        FindClose(sr);
    return result;
}

int FindNext(TSearchRec &sr)
{
    TSearchRec::SearchState &search = sr.Search;
    while (search.next < search.names.size()) {
        const QString &name = search.names.at(search.next++);
        int attr = 0;
        qint64 size = 0;
        if (!examine(search.folder + name, name, attr, size))
            continue;
        if (attr & (faHidden | faSysFile | faDirectory) & ~search.attr)
            continue;
        sr.Name = name;
        sr.Attr = attr;
        sr.Size = size;
        return 0;
    }
    return ENOENT;
}

void FindClose(TSearchRec &sr)
{
    sr.Search = {};
}
