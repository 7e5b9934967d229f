// The calls through which the Win32 files go while a confinement is on (confinement.h). The
// library's build has no confinement: nothing installs the calls, and the files call the
// system by name as they always did. The tool's confinement installs them when it is switched
// on and removes them when it ends.
#pragma once

#include <windows.h>

namespace filigra::platform::confined {

struct FileCalls {
    // CreateFileA of a name beneath the confined folders with `disposition` OPEN_EXISTING or
    // CREATE_NEW: never through a reparse point, a plain file or nothing, a file with other
    // names never for writing. INVALID_HANDLE_VALUE on a failure, with the system's error
    // set (ERROR_FILE_NOT_FOUND for a missing name) and the reason noted (NoteFailure).
    HANDLE (*open)(const char* name, DWORD access, DWORD share, DWORD disposition);
    // DeleteFileA, and MoveFileExA over an existing plain file, beneath the folders. A file
    // made by CreateExclusive is moved only while it is still the one made.
    bool (*remove)(const char* name);
    bool (*replace)(const char* from, const char* to);
    // The attributes of the entry itself (a reparse point not followed) and its number of
    // names; INVALID_FILE_ATTRIBUTES for a missing name, false when it cannot be examined.
    bool (*examine)(const char* name, DWORD* attributes, DWORD* names);
    // The file made by CreateExclusive, kept open for the open of its name that follows, so
    // that it is written through the handle it was made with; `take` gives it (then the
    // caller's) or INVALID_HANDLE_VALUE.
    void (*keep)(const char* name, HANDLE file);
    HANDLE (*take)(const char* name);
};

// Installs the calls (nullptr: none, the system's own by name).
void UseFileCalls(const FileCalls* calls);
// Makes `text` what LastFileError tells (a text that lives as long as the program).
void NoteFailure(const char* text);

}  // namespace filigra::platform::confined
