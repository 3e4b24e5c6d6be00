#pragma once

#include <QString>

// The private-profile file: one value read or written per call, in the format
// of ProfileText.h. A file name without a "/" lies in the settings folder
// (settingsFolder()), for reads and writes alike; any other name is used as
// given.

// The value of `key` in `section` of the file; `defaultValue` when the file,
// the section or the key is missing, or the file cannot be read. Anything but
// a regular file (or a symbolic link to one) reads as a missing file: a FIFO,
// a device, a socket or a folder is not read, and the call never blocks.
// Never fails.
QString GetPrivateProfileString(const QString &section, const QString &key,
                                const QString &defaultValue, const QString &fileName);

// Sets `key` in `section` to `value`, creating the file (readable and writable
// by its owner only) or the section or key as needed. A symbolic link is
// written through: the file at the end of the chain of links is replaced (or
// created, when the last link names a missing file), the links stay, and the
// lock file and temporary copies below lie beside that file. When the value is
// already there, the file is not touched.
//
// The file is replaced in one step: the new content goes to a temporary copy
// beside it, named <name>.tmp-XXXXXX (X: a letter or a digit), which is
// flushed to disk and renamed over it; then the folder is flushed too. A
// failed write leaves the old file as it was; a writer killed at any moment
// leaves the old file or the new one, whole. An existing file keeps its
// permissions, and its owner and group where this process may set them (as
// root, always).
//
// Writers in this and other processes take turns through an advisory
// whole-file lock (flock) on the lock file beside the file (its name with
// ".lock" appended), held for the whole read-modify-write; the holder removes
// the lock file when it lets go. The kernel releases the lock when its holder
// dies, so a lock file left behind, whatever it holds, is taken over at once.
// Under the lock, the writer removes the temporary copies of the file that
// killed writers left in its folder: regular files named by the pattern above,
// nothing else.
//
// False when nothing could be written: the folder is missing or cannot be
// written, the existing file cannot be read or written, it is not a regular
// file (a FIFO, a device, a socket, a folder: then nothing is changed), the
// disk is full, the lock is not had within 10 seconds, or the names or value
// cannot be stored (see profile::writeValue: a line break, for one).
bool WritePrivateProfileString(const QString &section, const QString &key, const QString &value,
                               const QString &fileName);
