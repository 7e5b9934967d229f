// Files of the operating system, as the library's buffered file uses them.
// Every name is a zero-terminated CP932 text; a '\' in it is a byte of the name
// (on posix it separates folders only when the library splits a path itself).
#pragma once

#include <cstddef>
#include <cstdint>

namespace filigra::platform {

using FileHandle = std::intptr_t;
// What a failed open or creation leaves in a handle.
inline constexpr FileHandle kInvalidFile = -1;
// What FileSize returns in its low half when the size cannot be had.
inline constexpr std::uint32_t kInvalidFileSize = 0xFFFFFFFFu;

enum class FileAccess { kRead, kReadWrite };

// What LastFileError says when a file could not be had because another open of it (in this
// process or another) stands in the way.
inline constexpr char kHeldElsewhereText[] = "held open by another program; try again";

// Opens an existing regular file. An open for reading shares the file with other readers
// and only with them (posix a shared flock, win32 FILE_SHARE_READ): any number of programs
// may read one definition or pattern at once, while no one writes it. An open for reading
// and writing shares it with nobody: it fails while anyone else has the file open, and
// every other open fails while it is open. Returns kInvalidFile when the file is missing,
// is a folder, or is held open elsewhere in a way that forbids this open.
FileHandle OpenExisting(const char* path, FileAccess access);

// Creates an empty file only when none exists, and closes it at once. False when the
// file exists or cannot be created.
bool CreateExclusive(const char* path);

// Deletes a file. False when it could not be deleted.
bool DeleteFileAt(const char* path);

// Puts the file `from` in the place of `to`, replacing `to` if it exists, in one step
// where the system allows, and waits until the move is on the disk (posix: the folder is
// flushed; a folder the system cannot flush does not fail the move). False when nothing was
// moved (win32 also while anyone has `to` open: LastFileHeldElsewhere then tells).
bool ReplaceFileWith(const char* from, const char* to);

// Waits until the file's data is on the disk. False when the system reports a failure.
bool SyncFile(FileHandle file);

// ---- Saving in the place of a file ----
//
// A save writes its new file beside the file it replaces and then puts it in that file's
// place. These calls keep what the old file is: who may write it, its permissions, its
// owner, its other names.

// The old file of a save, from OpenReplaced until ReleaseReplaced.
struct ReplacedFile {
    // False when there is no such file yet: the save creates it.
    bool exists = false;
    // True when the new contents must be written into the old file itself, because a new
    // file put in its place would not be the same file: it has further names (hard links),
    // or the system does not let this process give a new file its owner or group.
    bool inPlace = false;
    // The old file, open for writing and shared with nobody (posix): no reader opens it
    // until the save is done. kInvalidFile where the system must have it closed for the
    // move (win32: there the move itself fails while anyone has the old file open).
    FileHandle held = kInvalidFile;
    // The system's own description of the old file, handed back to MatchReplaced: posix
    // mode bits, owner and group; win32 attributes (owner and group unused).
    std::uint32_t permissions = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
};

// The file that a save of `path` writes, into `real` (`size` bytes): symbolic links are
// followed to the name they lead to (which may not exist yet). Win32 asks the system for
// the final name of an existing file and keeps the name given where it cannot tell or the
// final name does not fit. False when the links cannot be followed (a loop, a name too
// long, a name that has no CP932 form).
bool FindSaveTarget(const char* path, char* real, std::size_t size);

// Opens the file at `path` (a name from FindSaveTarget) for writing, as a save that
// replaces it must be able to, shared with nobody: true with *old filled, `exists` false
// when there is no file. False when the file exists but cannot be opened for writing
// (read-only, held open elsewhere, also by a reader; no regular file); *old is then empty.
bool OpenReplaced(const char* path, ReplacedFile* old);

// Gives the new file (`name`, open as `file`, still empty) what the old one has: posix
// permission bits, owner and group; win32 attributes. Sets old->inPlace when the owner or
// group cannot be given. False when the permissions cannot be set.
bool MatchReplaced(const char* name, FileHandle file, ReplacedFile* old);

// Writes the whole file `from` over the old file `to` (the name given to OpenReplaced) from
// its start, cuts it to that length and waits until it is on the disk. False on any
// failure; *changed tells whether the old file's bytes had been touched by then (posix
// looks for room for every byte first, so that a full disk changes nothing).
bool WriteInPlace(const char* from, const char* to, ReplacedFile* old, bool* changed);

// Closes what OpenReplaced opened and empties *old.
void ReleaseReplaced(ReplacedFile* old);

// Why the last file call of this thread that failed did, in words for people: "read-only"
// for a file whose permissions forbid writing it, otherwise the system's own reason; the
// empty text while nothing has failed.
const char* LastFileError();

// True when that failure was another open of the file standing in the way (LastFileError
// then says kHeldElsewhereText): a reader or a writer elsewhere, which may be gone when the
// call is made again.
bool LastFileHeldElsewhere();

// The file's size: low 32 bits returned, high 32 bits in *high. Returns
// kInvalidFileSize when the size cannot be had.
std::uint32_t FileSize(FileHandle file, std::uint32_t* high);

// Reads up to `length` bytes; *got receives how many arrived. False on failure.
bool ReadFrom(FileHandle file, void* buffer, std::uint32_t length, std::uint32_t* got);

// Writes `length` bytes; *written receives how many were written. False on failure
// (a short write is a failure).
bool WriteTo(FileHandle file, const void* bytes, std::uint32_t length, std::uint32_t* written);

// Closes the handle. False when the system reports a failure. The file is free for the next
// open at once (posix gives up the lock first: the close alone would end it only with the
// last reference to the open file, which another process may hold for a moment).
bool CloseFile(FileHandle file);

// Counts of the system calls above since the process started; tests use them to
// check how often the buffered file really reads, writes, closes and flushes to the disk.
struct FileCallCounts {
    std::uint64_t opens = 0;
    std::uint64_t reads = 0;
    std::uint64_t writes = 0;
    std::uint64_t closes = 0;
    // Waits for data to reach the disk (posix fsync of a file or a folder, win32
    // FlushFileBuffers), counted when the system reported them done.
    std::uint64_t syncs = 0;
};
const FileCallCounts& CallCounts();

}  // namespace filigra::platform
