#include "PrivateProfile.h"

#include "ProfileText.h"
#include "process/Process.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

namespace {

// Ample for a write that takes milliseconds; a lock left by a process that
// died is taken over at once.
constexpr int LockTimeoutMs = 10000;

QString resolved(const QString &fileName)
{
    if (fileName.contains(u'/'))
        return fileName;
    const QString folder = settingsFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + fileName;
}

// Threads of one process take turns here before they meet at the lock file.
QMutex &writers()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

QString GetPrivateProfileString(const QString &section, const QString &key,
                                const QString &defaultValue, const QString &fileName)
{
    const QString path = resolved(fileName);
    if (path.isEmpty())
        return defaultValue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return defaultValue;
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return defaultValue;
    return profile::readValue(content, section, key).value_or(defaultValue);
}

bool WritePrivateProfileString(const QString &section, const QString &key, const QString &value,
                               const QString &fileName)
{
    const QString path = resolved(fileName);
    if (path.isEmpty())
        return false;

    QMutexLocker inProcess(&writers());
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(LockTimeoutMs))
        return false;

    // The other lines must be kept, so a file that exists but cannot be read
    // is not overwritten.
    QByteArray content;
    const bool exists = QFileInfo::exists(path);
    if (exists) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        content = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return false;
    }

    const std::optional<QByteArray> updated = profile::writeValue(content, section, key, value);
    if (!updated)
        return false;
    if (exists && *updated == content)
        return true;

    // QSaveFile gives the new file the old one's permissions; a new file holds
    // a password, so only its owner may read it.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (!exists && !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        out.cancelWriting();
        return false;
    }
    if (out.write(*updated) != updated->size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}
