// The entries of one folder held open by its handle, on Windows: every name is opened relative
// to the folder's handle (NtCreateFile with the folder as its root), never through a reparse
// point (symbolic link, junction, mount point: the entry itself is opened and refused), and
// what is opened is checked through its own handle, so nothing is reopened by name after a
// check. The served folder of the studio is built on these; so is a confinement of the
// library's files beneath a folder.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace filigra::platform::win32 {

// How a call on an entry ended.
enum class EntryResult {
    kDone,
    kMissing,  // no such entry
    kExists,   // the new name is taken
    kRefused,  // not a plain file (a link, a folder, a device): the reason says which
    kFailed,   // the system failed: the reason says how
};

// What an entry is, its reparse point not followed.
enum class EntryKind { kMissing, kFile, kLink, kFolder, kOther };
struct EntryInfo {
    EntryKind kind = EntryKind::kMissing;
    std::uint32_t names = 0;  // its hard links
    std::uint64_t size = 0;
    bool writable = false;  // not read-only
    std::int64_t modified = 0;  // the last write, in the system's 100 ns since 1601
    std::uint64_t id = 0;       // the file's number on its volume
};

// The folder, for listing its entries and opening them; INVALID_HANDLE_VALUE when it cannot be
// opened.
HANDLE OpenFolder(const std::wstring& folder);

// What the entry `name` is.
EntryResult ExamineEntry(HANDLE folder, const std::wstring& name, EntryInfo* info,
                         std::string* reason);

// The plain file `name`, open for reading (the handle to close), or INVALID_HANDLE_VALUE.
HANDLE OpenEntry(HANDLE folder, const std::wstring& name, EntryResult* result, std::string* reason);

// The sub-folder `name` itself (never through a reparse point), for opening names beneath it,
// or INVALID_HANDLE_VALUE.
HANDLE OpenSubfolder(HANDLE folder, const std::wstring& name, EntryResult* result,
                     std::string* reason);

// The folder itself opened again, a handle of its own for listing it (a listing's position, and
// under Wine what it lists, belong to the handle); INVALID_HANDLE_VALUE when it cannot be had.
HANDLE ReopenFolder(HANDLE folder);

// The plain file `name` opened (`create`: made, only when no entry has the name) with `access`,
// sharing `share`, checked through its handle; INVALID_HANDLE_VALUE otherwise.
HANDLE OpenFileWith(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                    bool create, EntryResult* result, std::string* reason);

// Deletes the entry `name` itself (a reparse point is deleted, not what it leads to).
EntryResult DeleteEntry(HANDLE folder, const std::wstring& name, std::string* reason);

// The plain file `from` of `fromFolder` renamed to `to` of `toFolder`, over an existing plain
// file only when `replace`; when `id` is not 0, only if `from` is still that file.
EntryResult MoveEntry(HANDLE fromFolder, const std::wstring& from, HANDLE toFolder,
                      const std::wstring& to, bool replace, std::uint64_t id, std::string* reason);

// The whole plain file `name`, at most `limit` bytes (kRefused past it).
EntryResult ReadEntry(HANDLE folder, const std::wstring& name, std::size_t limit,
                      std::string* bytes, std::string* reason);
// The rest of the file open for reading as `file` (OpenEntry), at most `limit` bytes
// (kRefused past it, nothing kept); the handle stays the caller's.
EntryResult ReadOpened(HANDLE file, std::size_t limit, std::string* bytes, std::string* reason);

// A new file `name` with the bytes, made only when no entry has the name, written and flushed
// through its handle; nothing of it is left on a failure.
EntryResult CreateEntry(HANDLE folder, const std::wstring& name, const std::string& bytes,
                        std::string* reason);

// The entry `from` (a plain file) renamed to `to` in the same folder, never over an existing
// entry.
EntryResult RenameEntry(HANDLE folder, const std::wstring& from, const std::wstring& to,
                        std::string* reason);

}  // namespace filigra::platform::win32
