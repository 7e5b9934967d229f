// Files on Windows: CreateFileA and its family with the library's CP932 names, which the
// system reads in the ANSI code page. Opens share nothing, so a file open elsewhere cannot
// be opened again, and a folder cannot be opened as a file.
#include <windows.h>

#include "platform/files.h"

namespace filigra::platform {
namespace {

FileCallCounts g_counts;

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

FileHandle CountedCreate(const char* path, DWORD access, DWORD disposition) {
    ++g_counts.opens;
    const HANDLE handle = ::CreateFileA(path != nullptr ? path : "", access, 0, nullptr,
                                        disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return kInvalidFile;
    }
    return reinterpret_cast<FileHandle>(handle);
}

bool CountedClose(FileHandle file) {
    ++g_counts.closes;
    return ::CloseHandle(AsHandle(file)) != 0;
}

}  // namespace

// kInvalidFile (-1) is the system's INVALID_HANDLE_VALUE as an integer.
static_assert(kInvalidFileSize == INVALID_FILE_SIZE, "the size query's failure value");

FileHandle OpenExisting(const char* path, FileAccess access) {
    const DWORD rights =
        access == FileAccess::kReadWrite ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
    return CountedCreate(path, rights, OPEN_EXISTING);
}

bool CreateExclusive(const char* path) {
    const FileHandle file = CountedCreate(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    if (file == kInvalidFile) {
        return false;
    }
    return CountedClose(file);
}

bool DeleteFileAt(const char* path) { return path != nullptr && ::DeleteFileA(path) != 0; }

bool ReplaceFileWith(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) {
        return false;
    }
    return ::MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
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
    return ok != 0 && done == length;
}

bool CloseFile(FileHandle file) {
    if (file == kInvalidFile) {
        return false;
    }
    return CountedClose(file);
}

const FileCallCounts& CallCounts() { return g_counts; }

}  // namespace filigra::platform
