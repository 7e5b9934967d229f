// The entries of a folder held by its handle, through the native file calls.
#include "platform/win32/tool/folder_entries_win32.h"

#include <winternl.h>

#include <cstdio>
#include <cstring>

namespace filigra::platform::win32 {
namespace {

// The NT status values told apart here.
constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034L);
constexpr NTSTATUS kPathNotFound = static_cast<NTSTATUS>(0xC000003AL);
constexpr NTSTATUS kNameInvalid = static_cast<NTSTATUS>(0xC0000033L);
constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035L);
constexpr NTSTATUS kIsAFolder = static_cast<NTSTATUS>(0xC00000BAL);
constexpr NTSTATUS kSharingViolation = static_cast<NTSTATUS>(0xC0000043L);
constexpr NTSTATUS kAccessDenied = static_cast<NTSTATUS>(0xC0000022L);
// The create dispositions and options of NtCreateFile.
constexpr ULONG kOpen = 1;                 // FILE_OPEN
constexpr ULONG kCreate = 2;               // FILE_CREATE
constexpr ULONG kSynchronous = 0x20;       // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG kNonFolder = 0x40;         // FILE_NON_DIRECTORY_FILE
constexpr ULONG kFolderOnly = 0x1;         // FILE_DIRECTORY_FILE
constexpr ULONG kReparsePoint = 0x200000;  // FILE_OPEN_REPARSE_POINT
constexpr int kFileRenameInformation = 10;

const char kLink[] = "a link (a reparse point): links are not followed";
const char kFolder[] = "a folder, not a plain file";
const char kOther[] = "not a plain file";

std::string StatusReason(NTSTATUS status) {
    switch (status) {
        case kSharingViolation:
            return "held open elsewhere";
        case kAccessDenied:
            return "access denied";
        default: {
            char code[32];
            std::snprintf(code, sizeof code, "system status 0x%08lX",
                          static_cast<unsigned long>(status));
            return code;
        }
    }
}

// Opens the entry itself (a reparse point is opened, not followed).
NTSTATUS Open(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG disposition,
              ULONG options, HANDLE* file, ULONG share = FILE_SHARE_READ) {
    *file = INVALID_HANDLE_VALUE;
    if (name.empty() || name.size() > 32000 || name.find_first_of(L"\\/:") != std::wstring::npos) {
        return kNameInvalid;  // one entry of the folder, nothing else
    }
    std::wstring text = name;
    UNICODE_STRING unicode;
    unicode.Buffer = text.data();
    unicode.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    unicode.MaximumLength = unicode.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &unicode, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE opened = nullptr;
    const NTSTATUS status =
        ::NtCreateFile(&opened, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io,
                       nullptr, FILE_ATTRIBUTE_NORMAL, share, disposition,
                       kSynchronous | kReparsePoint | options, nullptr, 0);
    if (status >= 0) {
        *file = opened;
    }
    return status;
}

EntryResult Failure(NTSTATUS status, std::string* reason) {
    if (status == kNameNotFound || status == kPathNotFound) {
        reason->clear();
        return EntryResult::kMissing;
    }
    if (status == kNameCollision) {
        *reason = "a file of that name exists";
        return EntryResult::kExists;
    }
    if (status == kIsAFolder) {
        *reason = kFolder;
        return EntryResult::kRefused;
    }
    if (status == kNameInvalid) {
        *reason = "not a name of the folder itself";
        return EntryResult::kRefused;
    }
    *reason = StatusReason(status);
    return EntryResult::kFailed;
}

void Describe(HANDLE file, EntryInfo* info) {
    BY_HANDLE_FILE_INFORMATION data;
    if (!::GetFileInformationByHandle(file, &data)) {
        info->kind = EntryKind::kOther;
        return;
    }
    info->names = data.nNumberOfLinks;
    info->size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info->writable = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
    info->modified = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime);
    info->id = (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        info->kind = EntryKind::kLink;
    } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        info->kind = EntryKind::kFolder;
    } else if (::GetFileType(file) != FILE_TYPE_DISK) {
        info->kind = EntryKind::kOther;
    } else {
        info->kind = EntryKind::kFile;
    }
}

// kDone for a plain file, else kRefused with the reason.
EntryResult PlainFile(HANDLE file, std::string* reason) {
    EntryInfo info;
    Describe(file, &info);
    switch (info.kind) {
        case EntryKind::kFile:
            return EntryResult::kDone;
        case EntryKind::kLink:
            *reason = kLink;
            break;
        case EntryKind::kFolder:
            *reason = kFolder;
            break;
        default:
            *reason = kOther;
            break;
    }
    return EntryResult::kRefused;
}

}  // namespace

HANDLE OpenFolder(const std::wstring& folder) {
    return ::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

EntryResult ExamineEntry(HANDLE folder, const std::wstring& name, EntryInfo* info,
                         std::string* reason) {
    *info = EntryInfo{};
    HANDLE file;
    const NTSTATUS status = Open(folder, name, 0, kOpen, 0, &file);
    if (status < 0) {
        return Failure(status, reason);
    }
    Describe(file, info);
    ::CloseHandle(file);
    return EntryResult::kDone;
}

HANDLE OpenEntry(HANDLE folder, const std::wstring& name, EntryResult* result,
                 std::string* reason) {
    HANDLE file;
    const NTSTATUS status = Open(folder, name, GENERIC_READ, kOpen, 0, &file);
    if (status < 0) {
        *result = Failure(status, reason);
        return INVALID_HANDLE_VALUE;
    }
    *result = PlainFile(file, reason);
    if (*result != EntryResult::kDone) {
        ::CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

EntryResult ReadEntry(HANDLE folder, const std::wstring& name, std::size_t limit,
                      std::string* bytes, std::string* reason) {
    bytes->clear();
    EntryResult result;
    const HANDLE file = OpenEntry(folder, name, &result, reason);
    if (file == INVALID_HANDLE_VALUE) {
        return result;
    }
    result = ReadOpened(file, limit, bytes, reason);
    ::CloseHandle(file);
    return result;
}

EntryResult ReadOpened(HANDLE file, std::size_t limit, std::string* bytes, std::string* reason) {
    bytes->clear();
    EntryResult result = EntryResult::kDone;
    char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            *reason = "the file cannot be read";
            result = EntryResult::kFailed;
            break;
        }
        if (got == 0) {
            break;
        }
        if (bytes->size() + got > limit) {
            *reason = "larger than the limit";
            result = EntryResult::kRefused;
            break;
        }
        bytes->append(buffer, got);
    }
    if (result != EntryResult::kDone) {
        bytes->clear();
    }
    return result;
}

EntryResult CreateEntry(HANDLE folder, const std::wstring& name, const std::string& bytes,
                        std::string* reason) {
    HANDLE file;
    const NTSTATUS status = Open(folder, name, GENERIC_WRITE | DELETE, kCreate, kNonFolder, &file);
    if (status < 0) {
        return Failure(status, reason);
    }
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < bytes.size()) {
        const std::size_t left = bytes.size() - written;
        const DWORD part = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD done = 0;
        ok = ::WriteFile(file, bytes.data() + written, part, &done, nullptr) && done == part;
        written += done;
    }
    ok = ok && ::FlushFileBuffers(file);
    if (!ok) {
        // The half-written file goes when its handle closes.
        FILE_DISPOSITION_INFO gone = {TRUE};
        ::SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone);
        ::CloseHandle(file);
        *reason = "the file cannot be written";
        return EntryResult::kFailed;
    }
    ::CloseHandle(file);
    return EntryResult::kDone;
}

HANDLE OpenSubfolder(HANDLE folder, const std::wstring& name, EntryResult* result,
                     std::string* reason) {
    HANDLE sub;
    const NTSTATUS status =
        Open(folder, name, FILE_LIST_DIRECTORY | FILE_TRAVERSE, kOpen, kFolderOnly, &sub,
             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (status < 0) {
        *result = Failure(status, reason);
        if (*result == EntryResult::kFailed && status == static_cast<NTSTATUS>(0xC0000103L)) {
            *reason = "not a folder";  // STATUS_NOT_A_DIRECTORY
            *result = EntryResult::kRefused;
        }
        return INVALID_HANDLE_VALUE;
    }
    EntryInfo info;
    Describe(sub, &info);
    if (info.kind != EntryKind::kFolder) {
        *reason = info.kind == EntryKind::kLink ? kLink : "not a folder";
        *result = EntryResult::kRefused;
        ::CloseHandle(sub);
        return INVALID_HANDLE_VALUE;
    }
    *result = EntryResult::kDone;
    return sub;
}

HANDLE ReopenFolder(HANDLE folder) {
    // An empty name relative to a handle names the handle's own file.
    UNICODE_STRING unicode = {0, 0, nullptr};
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &unicode, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE opened = nullptr;
    const NTSTATUS status = ::NtCreateFile(
        &opened, FILE_LIST_DIRECTORY | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io,
        nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        kOpen, kSynchronous | kReparsePoint | kFolderOnly, nullptr, 0);
    return status >= 0 ? opened : INVALID_HANDLE_VALUE;
}

HANDLE OpenFileWith(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                    bool create, EntryResult* result, std::string* reason) {
    HANDLE file;
    const NTSTATUS status =
        Open(folder, name, access, create ? kCreate : kOpen, create ? kNonFolder : 0, &file, share);
    if (status < 0) {
        *result = Failure(status, reason);
        return INVALID_HANDLE_VALUE;
    }
    *result = PlainFile(file, reason);
    if (*result != EntryResult::kDone) {
        ::CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

EntryResult DeleteEntry(HANDLE folder, const std::wstring& name, std::string* reason) {
    HANDLE file;
    const NTSTATUS status = Open(folder, name, DELETE, kOpen, kNonFolder, &file,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (status < 0) {
        return Failure(status, reason);
    }
    FILE_DISPOSITION_INFO gone = {TRUE};
    const bool done = ::SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone);
    ::CloseHandle(file);
    if (!done) {
        *reason = "the file cannot be deleted";
        return EntryResult::kFailed;
    }
    return EntryResult::kDone;
}

EntryResult MoveEntry(HANDLE fromFolder, const std::wstring& from, HANDLE toFolder,
                      const std::wstring& to, bool replace, std::uint64_t id,
                      std::string* reason) {
    if (to.empty() || to.find_first_of(L"\\/:") != std::wstring::npos) {
        *reason = "not a name of the folder itself";
        return EntryResult::kRefused;
    }
    HANDLE file;
    const NTSTATUS status = Open(fromFolder, from, DELETE, kOpen, 0, &file,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (status < 0) {
        return Failure(status, reason);
    }
    EntryResult result = PlainFile(file, reason);
    if (result == EntryResult::kDone && id != 0) {
        EntryInfo info;
        Describe(file, &info);
        if (info.id != id) {
            *reason = "the file made was replaced by another";
            result = EntryResult::kRefused;
        }
    }
    if (result == EntryResult::kDone && replace) {
        // Only a plain file is replaced: never a link, a folder or a device.
        EntryInfo target;
        std::string why;
        const EntryResult there = ExamineEntry(toFolder, to, &target, &why);
        if (there == EntryResult::kDone && target.kind != EntryKind::kFile) {
            *reason = target.kind == EntryKind::kLink ? kLink : kOther;
            result = EntryResult::kRefused;
        } else if (there != EntryResult::kDone && there != EntryResult::kMissing) {
            *reason = why;
            result = there;
        }
    }
    if (result == EntryResult::kDone) {
        // The new name relative to the folder's handle.
        const std::size_t size = sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t);
        std::string room(size, '\0');
        auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(room.data());
        rename->ReplaceIfExists = replace ? TRUE : FALSE;
        rename->RootDirectory = toFolder;
        rename->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
        std::memcpy(rename->FileName, to.data(), to.size() * sizeof(wchar_t));
        IO_STATUS_BLOCK io;
        const NTSTATUS renamed =
            ::NtSetInformationFile(file, &io, rename, static_cast<ULONG>(size),
                                   static_cast<FILE_INFORMATION_CLASS>(kFileRenameInformation));
        if (renamed < 0) {
            result = Failure(renamed, reason);
            if (result == EntryResult::kMissing) {
                *reason = StatusReason(renamed);
                result = EntryResult::kFailed;
            }
        }
    }
    ::CloseHandle(file);
    return result;
}

EntryResult RenameEntry(HANDLE folder, const std::wstring& from, const std::wstring& to,
                        std::string* reason) {
    return MoveEntry(folder, from, folder, to, false, 0, reason);
}

}  // namespace filigra::platform::win32
