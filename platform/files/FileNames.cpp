/*
 * Edits file-name text with plain character scans; only "." and "/" are special.
 */
#include "platform/files/FileNames.h"

QString ChangeFileExt(const QString &fileName, const QString &ext)
{
    for (qsizetype i = fileName.size() - 1; i >= 0; --i) {
        const QChar c = fileName.at(i);
        if (c == u'.')
            return fileName.left(i) + ext;
        // A "." before the last "/" belongs to a folder name, so the scan stops there.
        if (c == u'/')
            break;
    }
    return fileName + ext;
}

QString ExtractFileName(const QString &fileName)
{
    return fileName.mid(fileName.lastIndexOf(u'/') + 1);
}
