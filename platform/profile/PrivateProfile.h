#pragma once

#include <QString>

// The private-profile file: one value read or written per call, in the format
// of ProfileText.h. A file name without a "/" lies in the settings folder
// (settingsFolder()), for reads and writes alike; any other name is used as
// given.

// The value of `key` in `section` of the file; `defaultValue` when the file,
// the section or the key is missing, or the file cannot be read. Never fails.
QString GetPrivateProfileString(const QString &section, const QString &key,
                                const QString &defaultValue, const QString &fileName);

// Sets `key` in `section` to `value`, creating the file (readable and writable
// by its owner only) or the section or key as needed; an existing file keeps
// its permissions. The file is replaced in one step: a failed write leaves it
// as it was. Writers in this and other processes take turns through the lock
// file beside it (the name with ".lock" appended).
//
// False when nothing could be written: the folder is missing or cannot be
// written, the existing file cannot be read, the disk is full, the lock cannot
// be had within a few seconds, or the names or value cannot be stored (see
// profile::writeValue: a line break, for one).
bool WritePrivateProfileString(const QString &section, const QString &key, const QString &value,
                               const QString &fileName);
