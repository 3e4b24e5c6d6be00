#pragma once

#include <QString>

// File-name texts; "/" is the only folder separator ("\" and ":" are ordinary
// characters). Nothing here touches the file system.

// fileName with its extension replaced by ext: when the last "." or "/" of the
// name is a ".", the text from it to the end is replaced; otherwise ext is
// appended ("/my.apps/tool" gives "/my.apps/tool.ini").
QString ChangeFileExt(const QString &fileName, const QString &ext);

// The text after the last "/", or the whole text when it holds none.
QString ExtractFileName(const QString &fileName);
