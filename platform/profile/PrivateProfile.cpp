#include "platform/profile/PrivateProfile.h"

#include "platform/process/Process.h"
#include "platform/profile/ProfileText.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Ample for a write that takes milliseconds. A lock whose holder died is
// free at once: the kernel releases it with the holder.
constexpr std::chrono::milliseconds LockTimeout(10000);

// The lock file's name is the settings file's name with this appended.
constexpr char LockSuffix[] = ".lock";

// A write's temporary copy is named <settings file's name>.tmp-XXXXXX, the
// X being six letters or digits, in the settings file's folder; nothing else
// is ever removed as a leftover.
constexpr char TemporaryMark[] = ".tmp-";
constexpr int TemporaryRandomLength = 6;

// Symbolic links followed at most, as the system itself does.
constexpr int MaxLinks = 40;

QString resolved(const QString &fileName)
{
    if (fileName.contains(u'/'))
        return fileName;
    const QString folder = settingsFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + fileName;
}

// A file descriptor, closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes it now; false when the close reports an error.
    bool close()
    {
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

enum class Found { Missing, Regular, Unusable };

// Reads the regular file `path` (links followed) whole into `content`, and its
// status into `info`. Never blocks: a FIFO, a device, a socket or a folder is
// Unusable and is not read; the check is repeated on the opened descriptor, so
// nothing put in the file's place meanwhile is read either. Missing when
// nothing is there (or a folder on the way is missing); Unusable as well when
// the file cannot be read.
Found readRegularFile(const QByteArray &path, QByteArray *content, struct stat *info)
{
    if (::stat(path.constData(), info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Found::Missing : Found::Unusable;
    if (!S_ISREG(info->st_mode))
        return Found::Unusable;
    Descriptor file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.isValid())
        return errno == ENOENT ? Found::Missing : Found::Unusable;
    if (::fstat(file.get(), info) != 0 || !S_ISREG(info->st_mode))
        return Found::Unusable;

    content->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got > 0)
            content->append(buffer, got);
        else if (got == 0)
            return Found::Regular;
        else if (errno != EINTR)
            return Found::Unusable;
    }
}

// The folder part of `path` ("/" for a name right below it) and the name in it.
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The name that a write replaces: `path` with its symbolic links followed to
// the end of the chain, a relative link read from the link's folder. A link
// whose target does not exist yet gives that target (the write creates it).
// Empty when the links form a loop or cannot be read.
QByteArray finalName(QByteArray path)
{
    for (int links = 0; links <= MaxLinks; ++links) {
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        QByteArray target(qsizetype(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
        const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (length <= 0 || length >= target.size())
            return QByteArray();
        target.truncate(length);
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    return QByteArray();
}

// Threads of one process take turns here before they meet at the lock file:
// where the system emulates whole-file locks with per-process ones (NFS), the
// lock file alone would not keep them apart.
std::timed_mutex &writers()
{
    static std::timed_mutex mutex;
    return mutex;
}

// The advisory lock on the companion lock file, held for a whole
// read-modify-write. The kernel releases it when its holder ends in any way,
// so a lock file left by a dead writer, whatever it holds, is taken at once.
// The holder removes the lock file when it lets go; a writer that was waiting
// for the removed file finds its lock worthless and starts over.
class ProfileLock
{
public:
    explicit ProfileLock(const QByteArray &settingsFile) : m_path(settingsFile + LockSuffix) {}
    ~ProfileLock()
    {
        if (m_file.isValid())
            ::unlink(m_path.constData());
    }
    ProfileLock(const ProfileLock &) = delete;
    ProfileLock &operator=(const ProfileLock &) = delete;

    // False when the lock cannot be had by `deadline`, or the lock file cannot
    // be opened or is not a regular file.
    bool lock(Clock::time_point deadline)
    {
        for (;;) {
            if (!open() || !wait(deadline))
                return false;
            if (isStillNamed())
                return true;
            m_file.reset();
        }
    }

private:
    bool open()
    {
        // O_NONBLOCK: a FIFO in the lock file's place must not stall the open.
        // The lock file holds nothing, so others may read it: one that another
        // user left may then be opened for reading only, which is enough for
        // the lock.
        constexpr int flags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
        m_file.reset(::open(m_path.constData(), O_RDWR | O_CREAT | flags, 0644));
        if (!m_file.isValid() && errno == EACCES)
            m_file.reset(::open(m_path.constData(), O_RDONLY | flags));
        struct stat info {};
        if (m_file.isValid() && ::fstat(m_file.get(), &info) == 0 && S_ISREG(info.st_mode)) {
            // Readable by all whatever the umask: a writer killed before it
            // could remove its lock file (root, from cron, say) must not lock
            // other users out of their settings.
            if (info.st_uid == ::geteuid() && (info.st_mode & 0644) != 0644)
                ::fchmod(m_file.get(), 0644);
            return true;
        }
        m_file.reset();
        return false;
    }

    bool wait(Clock::time_point deadline)
    {
        std::chrono::milliseconds pause(1);
        while (::flock(m_file.get(), LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            const Clock::time_point now = Clock::now();
            if ((error != EWOULDBLOCK && error != EINTR) || now >= deadline) {
                m_file.reset();
                return false;
            }
            std::this_thread::sleep_for(
                std::min<Clock::duration>(pause, deadline - now));
            pause = std::min(pause * 2, std::chrono::milliseconds(32));
        }
        return true;
    }

    // Whether the locked file is still the one under the lock file's name.
    bool isStillNamed() const
    {
        struct stat locked {}, named {};
        return ::fstat(m_file.get(), &locked) == 0 && ::lstat(m_path.constData(), &named) == 0
            && locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
    }

    QByteArray m_path;
    Descriptor m_file;
};

bool isTemporaryName(const QByteArray &entry, const QByteArray &prefix)
{
    if (entry.size() != prefix.size() + TemporaryRandomLength || !entry.startsWith(prefix))
        return false;
    return std::all_of(entry.cbegin() + prefix.size(), entry.cend(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Removes the temporary copies of the settings file `name` that writers killed
// before their rename left in `folder`: regular files of the temporary naming
// pattern only. Called under the lock, so no live writer owns any of them.
void removeLeftovers(int folder, const QByteArray &name)
{
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return;
    DIR *entries = ::fdopendir(listed);
    if (!entries) {
        ::close(listed);
        return;
    }
    const QByteArray prefix = name + TemporaryMark;
    QList<QByteArray> leftovers;
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray entryName(entry->d_name);
        struct stat info {};
        if (isTemporaryName(entryName, prefix)
            && ::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode))
            leftovers.append(entryName);
    }
    ::closedir(entries);
    for (const QByteArray &leftover : leftovers)
        ::unlinkat(folder, leftover.constData(), 0);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// Gives the new copy the old file's owner and group, where this process may
// set them, and its permissions; a new file is for its owner only, since it
// holds a password. The owner goes first: a change of owner may clear
// permission bits.
bool takeOver(int fd, const struct stat *old)
{
    if (!old)
        return ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    if (::fchown(fd, old->st_uid, old->st_gid) != 0 && errno != EPERM && errno != EINVAL)
        return false;
    return ::fchmod(fd, old->st_mode & 07777) == 0;
}

// Replaces the file `path` in `folder` with `bytes` in one step: a temporary
// copy beside it is written, flushed to disk and renamed over it, then the
// folder is flushed so that the rename survives a power cut. The copy is
// removed when anything fails, and the old file then stays as it was.
bool replace(int folder, const QByteArray &path, const QByteArray &bytes, const struct stat *old)
{
    QByteArray temporary = path + TemporaryMark + QByteArray(TemporaryRandomLength, 'X');
    Descriptor copy(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!copy.isValid())
        return false;
    bool written = writeAll(copy.get(), bytes) && takeOver(copy.get(), old)
        && ::fsync(copy.get()) == 0;
    written = copy.close() && written;
    if (!written || ::rename(temporary.constData(), path.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    // Not every file system can flush a folder; there is nothing more to do.
    return ::fsync(folder) == 0 || errno == EINVAL;
}

} // namespace

QString GetPrivateProfileString(const QString &section, const QString &key,
                                const QString &defaultValue, const QString &fileName)
{
    const QString path = resolved(fileName);
    if (path.isEmpty())
        return defaultValue;
    QByteArray content;
    struct stat info {};
    if (readRegularFile(QFile::encodeName(path), &content, &info) != Found::Regular)
        return defaultValue;
    return profile::readValue(content, section, key).value_or(defaultValue);
}

bool WritePrivateProfileString(const QString &section, const QString &key, const QString &value,
                               const QString &fileName)
{
    const QString given = resolved(fileName);
    if (given.isEmpty())
        return false;
    const QByteArray path = finalName(QFile::encodeName(given));
    if (path.isEmpty() || nameOf(path).isEmpty())
        return false;
    // Anything but a regular file is refused before a lock file is made
    // beside it, and again under the lock.
    struct stat info {};
    if (::stat(path.constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return false;
    const Descriptor folder(::open(folderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return false;

    const Clock::time_point deadline = Clock::now() + LockTimeout;
    std::unique_lock inProcess(writers(), std::defer_lock);
    if (!inProcess.try_lock_until(deadline))
        return false;
    ProfileLock lock(path);
    if (!lock.lock(deadline))
        return false;

    // The other lines must be kept, so a file that exists but cannot be read
    // is not overwritten; nor is one that this process may not write.
    QByteArray content;
    const Found found = readRegularFile(path, &content, &info);
    if (found == Found::Unusable)
        return false;
    const bool exists = found == Found::Regular;
    if (exists && ::access(path.constData(), W_OK) != 0)
        return false;

    removeLeftovers(folder.get(), nameOf(path));

    const std::optional<QByteArray> updated = profile::writeValue(content, section, key, value);
    if (!updated)
        return false;
    if (exists && *updated == content)
        return true;
    return replace(folder.get(), path, *updated, exists ? &info : nullptr);
}
