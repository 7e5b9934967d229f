// Files on Windows: CreateFile and its family with the library's CP932 names, handed to the
// system as system_names_win32.h says (the DLL: as they are, read in the ANSI code page). An open for reading shares the file with other
// readers (FILE_SHARE_READ) and only with them; an open for writing shares nothing. So a
// file that someone writes cannot be read, a file that someone reads or writes cannot be
// written, and a folder cannot be opened as a file.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/confinement.h"
#include "platform/files.h"
#include "platform/win32/confined_files_win32.h"
#include "platform/win32/system_names_win32.h"

namespace filigra::platform {
namespace {

FileCallCounts g_counts;

// The confinement's calls while one is on (never in the library's own build).
std::atomic<const confined::FileCalls*> g_confined{nullptr};
const confined::FileCalls* ConfinedCalls() { return g_confined.load(std::memory_order_acquire); }

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

const char kReadOnly[] = "read-only";
const char kNotAFile[] = "not a regular file";

// Why the last failing call of this thread failed, as one of the fixed texts below, each
// thread its own (a studio writes its journal beside its requests: the one never gives its
// reason to the other). The system's own last error is kept across it: a thread's storage
// may be reached through calls that clear it (TlsGetValue does), and callers read it after.
thread_local const char* g_failure = "";

void Failed(const char* text) {
    const DWORD kept = ::GetLastError();
    g_failure = text;
    ::SetLastError(kept);
}

// The system's error code in words.
void Failed(DWORD code) {
    const char* text;
    switch (code) {
        case ERROR_ACCESS_DENIED:
            text = "access denied";
            break;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            text = kHeldElsewhereText;
            break;
        case ERROR_FILE_NOT_FOUND:
            text = "no such file";
            break;
        case ERROR_PATH_NOT_FOUND:
            text = "no such folder";
            break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            text = "the file exists";
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            text = "the disk is full";
            break;
        case ERROR_WRITE_PROTECT:
            text = "the disk is write-protected";
            break;
        case ERROR_FILENAME_EXCED_RANGE:
            text = "the name is too long";
            break;
        case ERROR_INVALID_NAME:
            text = "the name is not valid";
            break;
        default:
            text = "the system refused";
            break;
    }
    Failed(text);
}

// The share mode of an open with `access`: readers beside readers, a writer beside nobody.
DWORD ShareModeFor(DWORD access) { return access == GENERIC_READ ? FILE_SHARE_READ : 0; }

FileHandle CountedCreate(const char* path, DWORD access, DWORD disposition) {
    ++g_counts.opens;
    if (const confined::FileCalls* calls = ConfinedCalls()) {
        const HANDLE handle =
            calls->open(path != nullptr ? path : "", access, ShareModeFor(access), disposition);
        return handle == INVALID_HANDLE_VALUE ? kInvalidFile
                                              : reinterpret_cast<FileHandle>(handle);
    }
    const HANDLE handle = names::CreateFileNamed(path != nullptr ? path : "", access,
                                                 ShareModeFor(access), disposition,
                                                 FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) {
        Failed(::GetLastError());
        return kInvalidFile;
    }
    return reinterpret_cast<FileHandle>(handle);
}

bool CountedClose(FileHandle file) {
    ++g_counts.closes;
    if (::CloseHandle(AsHandle(file)) != 0) {
        return true;
    }
    Failed(::GetLastError());
    return false;
}

// True when someone has the file `path` open without letting others delete it (as every open
// of this file does): a move over it is then refused with "access denied", which does not say
// why. Asked with the right to delete alone, which only such an open can refuse.
bool HeldOpen(const char* path) {
    const HANDLE file =
        names::CreateFileNamed(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(file);
        return false;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// The attributes a new file takes over from the one it replaces (read-only never: a file
// that has it is not replaced).
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

namespace confined {
void UseFileCalls(const FileCalls* calls) { g_confined.store(calls, std::memory_order_release); }
void NoteFailure(const char* text) { Failed(text); }
}  // namespace confined

// kInvalidFile (-1) is the system's INVALID_HANDLE_VALUE as an integer.
static_assert(kInvalidFileSize == INVALID_FILE_SIZE, "the size query's failure value");

FileHandle OpenExisting(const char* path, FileAccess access) {
    const DWORD rights =
        access == FileAccess::kReadWrite ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
    if (const confined::FileCalls* calls = ConfinedCalls()) {
        // A file this process has just made confined is handed over as it was made.
        const HANDLE kept = calls->take(path != nullptr ? path : "");
        if (kept != INVALID_HANDLE_VALUE) {
            return reinterpret_cast<FileHandle>(kept);
        }
    }
    return CountedCreate(path, rights, OPEN_EXISTING);
}

bool CreateExclusive(const char* path) {
    const FileHandle file = CountedCreate(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    if (file == kInvalidFile) {
        return false;
    }
    if (const confined::FileCalls* calls = ConfinedCalls()) {
        // Kept open for the open of its name that follows: written through this handle.
        calls->keep(path, AsHandle(file));
        return true;
    }
    return CountedClose(file);
}

bool DeleteFileAt(const char* path) {
    if (const confined::FileCalls* calls = ConfinedCalls()) {
        return path != nullptr && calls->remove(path);
    }
    if (path != nullptr && names::DeleteFileNamed(path) != 0) {
        return true;
    }
    Failed(::GetLastError());
    return false;
}

bool ReplaceFileWith(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) {
        return false;
    }
    if (const confined::FileCalls* calls = ConfinedCalls()) {
        return calls->replace(from, to);
    }
    if (names::MoveFileNamed(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
        return true;
    }
    const DWORD error = ::GetLastError();
    Failed(error == ERROR_ACCESS_DENIED && HeldOpen(to)
               ? static_cast<DWORD>(ERROR_SHARING_VIOLATION)
               : error);
    return false;
}

bool SyncFile(FileHandle file) {
    if (file != kInvalidFile && ::FlushFileBuffers(AsHandle(file)) != 0) {
        ++g_counts.syncs;  // counted once the system has said the data is on the disk
        return true;
    }
    Failed(::GetLastError());
    return false;
}

bool FindSaveTarget(const char* path, char* real, std::size_t size) {
    const std::size_t length = path != nullptr ? std::strlen(path) : 0;
    if (real == nullptr || length >= size) {
        Failed(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::memcpy(real, path, length + 1);
    if (const confined::FileCalls* calls = ConfinedCalls()) {
        // Confined, no link is followed: the save writes the name itself, or nothing.
        DWORD attributes = 0;
        DWORD names = 0;
        if (!calls->examine(path, &attributes, &names)) {
            return false;
        }
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            Failed(kLinkRefused);
            return false;
        }
        return true;
    }
    // The name of the file itself, past symbolic links (also those of the system under
    // Wine), where the system can tell it.
    const HANDLE file =
        names::CreateFileNamed(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) {
        return true;  // no file yet: the save makes it under the name given
    }
    char name[MAX_PATH + 16];
    const DWORD got = names::FinalNameOf(file, name, sizeof name);  // normalized, with a drive
    ::CloseHandle(file);
    if (got == 0) {
        return true;  // no name to be had, or none that a path holds: the name given
    }
    // A name of the form \\?\C:\... names a drive, \\?\UNC\server\... a share.
    const char* plain = name;
    std::string_view text(name, got);
    char share[MAX_PATH + 16];
    if (text.rfind("\\\\?\\UNC\\", 0) == 0) {
        std::snprintf(share, sizeof share, "\\\\%s", name + 8);
        plain = share;
    } else if (text.rfind("\\\\?\\", 0) == 0) {
        plain = name + 4;
    }
    const std::size_t plainLength = std::strlen(plain);
    if (plainLength < size) {
        std::memcpy(real, plain, plainLength + 1);
    }
    return true;
}

bool OpenReplaced(const char* path, ReplacedFile* old) {
    if (old == nullptr) {
        return false;
    }
    *old = ReplacedFile();
    // The read-only attribute refuses the save as it refuses CreateFileA for writing; it is
    // asked first, since an administrator's open (or Wine's, run as root) may still succeed.
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (const confined::FileCalls* calls = ConfinedCalls()) {
        DWORD names = 0;
        if (!calls->examine(path != nullptr ? path : "", &attributes, &names)) {
            return false;
        }
    } else {
        attributes = names::AttributesNamed(path != nullptr ? path : "");
    }
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        Failed((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? kNotAFile : kReadOnly);
        return false;
    }
    // Opened as a save in place would open it.
    const FileHandle file = CountedCreate(path, GENERIC_WRITE, OPEN_EXISTING);
    if (file == kInvalidFile) {
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;  // no file yet: the save makes it
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = ::GetFileInformationByHandle(AsHandle(file), &info) != 0;
    if (!known) {
        Failed(::GetLastError());
    }
    // Closed again: a file open without sharing cannot be replaced by a move.
    CountedClose(file);
    if (!known) {
        return false;
    }
    old->exists = true;
    old->inPlace = info.nNumberOfLinks > 1;
    old->permissions = info.dwFileAttributes;
    return true;
}

bool MatchReplaced(const char* name, FileHandle file, ReplacedFile* old) {
    if (old == nullptr || !old->exists) {
        return true;
    }
    const DWORD attributes = old->permissions & kKeptAttributes;
    if (attributes == 0) {
        return true;
    }
    if (ConfinedCalls() != nullptr) {
        // Through the new file's handle, never by its name again.
        FILE_BASIC_INFO basic = {};
        basic.FileAttributes = attributes;
        if (file != kInvalidFile &&
            ::SetFileInformationByHandle(AsHandle(file), FileBasicInfo, &basic, sizeof basic) != 0) {
            return true;
        }
    } else if (names::SetAttributesNamed(name, attributes) != 0) {
        return true;
    }
    Failed(::GetLastError());
    return false;
}

bool WriteInPlace(const char* from, const char* to, ReplacedFile* /*old*/, bool* changed) {
    if (changed != nullptr) {
        *changed = false;
    }
    const FileHandle source = CountedCreate(from, GENERIC_READ, OPEN_EXISTING);
    if (source == kInvalidFile) {
        return false;
    }
    const FileHandle target = CountedCreate(to, GENERIC_WRITE, OPEN_EXISTING);
    if (target == kInvalidFile) {
        CountedClose(source);
        return false;
    }
    bool ok = true;
    char buffer[8192];
    for (;;) {
        DWORD got = 0;
        ++g_counts.reads;
        if (::ReadFile(AsHandle(source), buffer, sizeof buffer, &got, nullptr) == 0) {
            Failed(::GetLastError());
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        DWORD done = 0;
        ++g_counts.writes;
        const BOOL wrote = ::WriteFile(AsHandle(target), buffer, got, &done, nullptr);
        if (done > 0 && changed != nullptr) {
            *changed = true;
        }
        if (wrote == 0 || done != got) {
            Failed(wrote == 0 ? ::GetLastError() : static_cast<DWORD>(ERROR_DISK_FULL));
            ok = false;
            break;
        }
    }
    if (ok && ::SetEndOfFile(AsHandle(target)) == 0) {
        Failed(::GetLastError());
        ok = false;
    }
    if (ok && changed != nullptr) {
        *changed = true;
    }
    ok = ok && SyncFile(target);
    CountedClose(target);
    CountedClose(source);
    return ok;
}

void ReleaseReplaced(ReplacedFile* old) {
    if (old == nullptr) {
        return;
    }
    if (old->held != kInvalidFile) {
        CountedClose(old->held);
    }
    *old = ReplacedFile();
}

std::uint32_t FileSize(FileHandle file, std::uint32_t* high) {
    DWORD upper = 0;
    DWORD lower = kInvalidFileSize;
    if (file != kInvalidFile) {
        lower = ::GetFileSize(AsHandle(file), &upper);
    }
    if (lower == kInvalidFileSize && ::GetLastError() != NO_ERROR) {
        upper = 0;  // a failure, not a file of 4 GiB less one byte
    }
    if (high != nullptr) {
        *high = upper;
    }
    return lower;
}

bool ReadFrom(FileHandle file, void* buffer, std::uint32_t length, std::uint32_t* got) {
    if (got != nullptr) {
        *got = 0;
    }
    if (file == kInvalidFile || (buffer == nullptr && length > 0)) {
        return false;
    }
    ++g_counts.reads;
    DWORD read = 0;
    const BOOL ok = ::ReadFile(AsHandle(file), buffer, length, &read, nullptr);
    if (got != nullptr) {
        *got = read;
    }
    if (ok == 0) {
        Failed(::GetLastError());
    }
    return ok != 0;
}

bool WriteTo(FileHandle file, const void* bytes, std::uint32_t length, std::uint32_t* written) {
    if (written != nullptr) {
        *written = 0;
    }
    if (file == kInvalidFile || (bytes == nullptr && length > 0)) {
        return false;
    }
    ++g_counts.writes;
    DWORD done = 0;
    const BOOL ok = ::WriteFile(AsHandle(file), bytes, length, &done, nullptr);
    if (written != nullptr) {
        *written = done;
    }
    if (ok == 0 || done != length) {
        Failed(ok == 0 ? ::GetLastError() : static_cast<DWORD>(ERROR_DISK_FULL));
    }
    return ok != 0 && done == length;
}

bool CloseFile(FileHandle file) {
    if (file == kInvalidFile) {
        return false;
    }
    return CountedClose(file);
}

const FileCallCounts& CallCounts() { return g_counts; }

const char* LastFileError() {
    const DWORD kept = ::GetLastError();
    const char* text = g_failure;
    ::SetLastError(kept);
    return text;
}

bool LastFileHeldElsewhere() { return LastFileError() == kHeldElsewhereText; }

}  // namespace filigra::platform
