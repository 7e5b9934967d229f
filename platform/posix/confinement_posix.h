// The confinement's calls on system names (UTF-8), for the posix files: every name the
// files open, make, delete or rename while a confinement is on goes through here.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace filigra::platform::confined {

// Whether a confinement is on.
bool On();

// Opens `name` beneath the confined folders as open(2) would with `flags`, never following
// a link and never waiting (O_NOFOLLOW, O_NONBLOCK, O_CLOEXEC, O_NOCTTY added). Unless a
// folder is asked for (O_DIRECTORY), what is opened must be a plain file, and one with
// other names is refused for writing; O_TRUNC is applied only once that is known.
// -1 with errno on a failure (Reason tells it).
int Open(const char* name, int flags, mode_t mode);
// lstat(2), unlink(2) and rename(2) of names beneath the confined folders; 0 or -1 with
// errno. Rename refuses to move a file that this process made (CreateExclusive) once
// another entry has taken its name.
int Examine(const char* name, struct stat* info);
int Unlink(const char* name);
int Rename(const char* from, const char* to);

// The file made by CreateExclusive, open, kept for the open of its name that follows, so
// that it is written through the descriptor it was made with and never opened by its name
// again. TakeKept gives the descriptor (then the caller's) or -1.
void Keep(const char* name, int fd);
int TakeKept(const char* name);

// The text for a failure of the calls above.
const char* Reason(int error);
// Makes `text` what LastFileError tells (a text that lives as long as the program).
void NoteFailure(const char* text);

}  // namespace filigra::platform::confined
