// Files of the operating system, as the library's buffered file uses them.
// Every name is a zero-terminated CP932 text; a '\' in it is a byte of the name
// (on posix it separates folders only when the library splits a path itself).
#pragma once

#include <cstdint>

namespace filigra::platform {

using FileHandle = std::intptr_t;
// What a failed open or creation leaves in a handle.
inline constexpr FileHandle kInvalidFile = -1;
// What FileSize returns in its low half when the size cannot be had.
inline constexpr std::uint32_t kInvalidFileSize = 0xFFFFFFFFu;

enum class FileAccess { kRead, kReadWrite };

// Opens an existing regular file, shared with nobody: while it is open, every other
// open of it (in this process or another) fails. Returns kInvalidFile when the file is
// missing, is a folder, or is held open elsewhere.
FileHandle OpenExisting(const char* path, FileAccess access);

// Creates an empty file only when none exists, and closes it at once. False when the
// file exists or cannot be created.
bool CreateExclusive(const char* path);

// Deletes a file. False when it could not be deleted.
bool DeleteFileAt(const char* path);

// Puts the file `from` in the place of `to`, replacing `to` if it exists, in one step
// where the system allows. False when nothing was moved.
bool ReplaceFileWith(const char* from, const char* to);

// The file's size: low 32 bits returned, high 32 bits in *high. Returns
// kInvalidFileSize when the size cannot be had.
std::uint32_t FileSize(FileHandle file, std::uint32_t* high);

// Reads up to `length` bytes; *got receives how many arrived. False on failure.
bool ReadFrom(FileHandle file, void* buffer, std::uint32_t length, std::uint32_t* got);

// Writes `length` bytes; *written receives how many were written. False on failure
// (a short write is a failure).
bool WriteTo(FileHandle file, const void* bytes, std::uint32_t length, std::uint32_t* written);

// Closes the handle. False when the system reports a failure.
bool CloseFile(FileHandle file);

// Counts of the system calls above since the process started; tests use them to
// check how often the buffered file really reads, writes and closes.
struct FileCallCounts {
    std::uint64_t opens = 0;
    std::uint64_t reads = 0;
    std::uint64_t writes = 0;
    std::uint64_t closes = 0;
};
const FileCallCounts& CallCounts();

}  // namespace filigra::platform
