// The POSIX calls of the tool's files that the Windows C runtime lacks or spells otherwise,
// given their Windows counterparts; put before every C++ source of the Windows tool's build
// (win32_tool.cmake). Files are opened in binary mode throughout (the tool links the
// runtime's default mode is set to binary by PrepareStandardStreams, and O_CLOEXEC asks for it
// too), and a descriptor is never inherited by a child (O_CLOEXEC).
#pragma once

#ifdef __cplusplus

#include <direct.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
#endif
// Windows follows no symbolic link of POSIX's kind, blocks on no FIFO and has no
// controlling terminal: these ask for nothing there.
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef S_ISLNK
#define S_ISLNK(mode) 0
#endif
#ifndef S_ISSOCK
#define S_ISSOCK(mode) 0
#endif
#ifndef S_ISBLK
#define S_ISBLK(mode) 0
#endif

// No links to look at: the file itself.
inline int lstat(const char* name, struct stat* info) { return stat(name, info); }
// The permissions of a file on Windows are its folder's.
inline int fchmod(int /*fd*/, int /*mode*/) { return 0; }
inline int fsync(int fd) { return _commit(fd); }
// The environment of the process.
inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && getenv(name) != nullptr) {
        return 0;
    }
    return _putenv_s(name, value) == 0 ? 0 : -1;
}
inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

// The full name of an existing file or folder (folders separated by '/'), in `resolved`
// (PATH_MAX bytes) or, when it is null, in memory to be given back with free.
char* realpath(const char* name, char* resolved);
// Makes a new folder named by the template, its final "XXXXXX" replaced by random characters;
// the template itself, or null.
char* mkdtemp(char* name);

#endif  // __cplusplus
