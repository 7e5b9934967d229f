// The served folder on Windows: the folder held open by a handle, every name opened relative
// to that handle (NtCreateFile with the folder as its root), never through a reparse point
// (a symbolic link, a junction, a mount point): the open asks for the entry itself and refuses
// it when it is one. What is opened is then checked through the handle, so nothing is reopened
// by name after its check. The names are the page's UTF-8 texts, widened here.
#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <string>

#include "studio/security.h"

namespace filigra::studio {

namespace {

// The few NT status values the studio tells apart.
constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034L);
constexpr NTSTATUS kPathNotFound = static_cast<NTSTATUS>(0xC000003AL);
constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035L);
constexpr NTSTATUS kIsAFolder = static_cast<NTSTATUS>(0xC00000BAL);
constexpr NTSTATUS kSharingViolation = static_cast<NTSTATUS>(0xC0000043L);
constexpr NTSTATUS kAccessDenied = static_cast<NTSTATUS>(0xC0000022L);
constexpr ULONG kCreate = 2;         // FILE_CREATE
constexpr ULONG kOpen = 1;           // FILE_OPEN
constexpr ULONG kNonFolder = 0x40;   // FILE_NON_DIRECTORY_FILE
constexpr ULONG kSynchronous = 0x20; // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG kReparsePoint = 0x00200000;  // FILE_OPEN_REPARSE_POINT

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) {
        return std::wstring();
    }
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                        static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                          static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string StatusReason(const char* what, NTSTATUS status) {
    switch (status) {
        case kSharingViolation:
            return std::string(what) + ": held open elsewhere";
        case kAccessDenied:
            return std::string(what) + ": access denied";
        default: {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
            return std::string(what) + ": system status " + code;
        }
    }
}

// What kind of entry the open handle is; empty for a plain file.
std::string KindReason(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file, &info)) {
        return "the file cannot be examined";
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return "the name is a link (a reparse point): links are not followed on Windows";
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return "the name is a folder, not a plain file";
    }
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        return "the name is not a plain file";
    }
    return "";
}

}  // namespace

ServedFolder::ServedFolder(const std::string& folder) {
    const std::wstring wide = Wide(folder);
    std::wstring name = wide;
    if (name.empty()) {
        // The folder's name in the ANSI code page (the tool's own names).
        const int n = ::MultiByteToWideChar(CP_ACP, 0, folder.data(),
                                            static_cast<int>(folder.size()), nullptr, 0);
        if (n > 0) {
            name.assign(static_cast<std::size_t>(n), L'\0');
            ::MultiByteToWideChar(CP_ACP, 0, folder.data(), static_cast<int>(folder.size()),
                                  name.data(), n);
        }
    }
    const HANDLE dir = ::CreateFileW(name.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    fd_ = dir == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(dir);
    real_ = folder;
}

ServedFolder::~ServedFolder() {
    if (fd_ >= 0) {
        ::CloseHandle(AsHandle(fd_));
    }
}

// Opens the entry `name` of the folder itself, never following a reparse point; with
// `create`, makes it and fails when it exists. The NT status of the open.
static NTSTATUS OpenEntry(std::intptr_t folder, const std::string& name, ACCESS_MASK access,
                          bool create, HANDLE* file) {
    *file = INVALID_HANDLE_VALUE;
    std::wstring wide = Wide(name);
    if (wide.empty() || wide.size() > 32000) {
        return kNameNotFound;
    }
    UNICODE_STRING text;
    text.Buffer = wide.data();
    text.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, AsHandle(folder),
                               nullptr);
    IO_STATUS_BLOCK io;
    HANDLE opened = nullptr;
    const NTSTATUS status = ::NtCreateFile(
        &opened, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io, nullptr,
        FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ, create ? kCreate : kOpen,
        kSynchronous | kReparsePoint | (create ? kNonFolder : 0), nullptr, 0);
    if (status >= 0) {
        *file = opened;
    }
    return status;
}

bool ServedFolder::Resolve(const std::string& name, std::string* entry, std::string* reason) const {
    reason->clear();
    const std::intptr_t file = OpenChecked(name, reason);
    if (file < 0) {
        return false;
    }
    ::CloseHandle(AsHandle(file));
    *entry = name;
    return true;
}

std::intptr_t ServedFolder::OpenChecked(const std::string& name, std::string* reason) const {
    reason->clear();
    if (fd_ < 0) {
        *reason = "the served folder cannot be opened";
        return -1;
    }
    HANDLE file;
    const NTSTATUS status = OpenEntry(fd_, name, GENERIC_READ, false, &file);
    if (status == kNameNotFound || status == kPathNotFound) {
        return -1;  // missing: no reason
    }
    if (status == kIsAFolder) {
        *reason = "the name is a folder, not a plain file";
        return -1;
    }
    if (status < 0) {
        *reason = StatusReason("the file cannot be opened", status);
        return -1;
    }
    const std::string kind = KindReason(file);
    if (!kind.empty()) {
        ::CloseHandle(file);
        *reason = kind;
        return -1;
    }
    return reinterpret_cast<std::intptr_t>(file);
}

bool ServedFolder::Read(const std::string& name, std::string* bytes, std::string* reason) const {
    bytes->clear();
    const std::intptr_t file = OpenChecked(name, reason);
    if (file < 0) {
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(AsHandle(file), buffer, sizeof buffer, &got, nullptr)) {
            *reason = "the file cannot be read";
            ::CloseHandle(AsHandle(file));
            return false;
        }
        if (got == 0) {
            break;
        }
        bytes->append(buffer, got);
    }
    ::CloseHandle(AsHandle(file));
    return true;
}

int ServedFolder::Rename(const std::string& from, const std::string& to,
                         std::string* reason) const {
    reason->clear();
    if (fd_ < 0) {
        *reason = "the served folder cannot be opened";
        return 500;
    }
    HANDLE file;
    const NTSTATUS status = OpenEntry(fd_, from, DELETE, false, &file);
    if (status == kNameNotFound || status == kPathNotFound) {
        *reason = "no such file in the folder";
        return 404;
    }
    if (status < 0) {
        *reason = status == kIsAFolder ? "the name is a folder, not a plain file"
                                       : StatusReason("the file cannot be opened", status);
        return 400;
    }
    const std::string kind = KindReason(file);
    if (!kind.empty()) {
        ::CloseHandle(file);
        *reason = kind;
        return 400;
    }
    // The new name, in the same folder, never over an existing one.
    const std::wstring wide = Wide(to);
    const std::size_t size = sizeof(FILE_RENAME_INFO) + wide.size() * sizeof(wchar_t);
    std::string room(size, '\0');
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(room.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = AsHandle(fd_);
    rename->FileNameLength = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, wide.data(), wide.size() * sizeof(wchar_t));
    IO_STATUS_BLOCK io;
    const NTSTATUS renamed = ::NtSetInformationFile(
        file, &io, rename, static_cast<ULONG>(size),
        static_cast<FILE_INFORMATION_CLASS>(10 /* FileRenameInformation */));
    ::CloseHandle(file);
    if (renamed == kNameCollision || renamed == static_cast<NTSTATUS>(0xC0000035L)) {
        *reason = "a file of that name exists";
        return 409;
    }
    if (renamed < 0) {
        *reason = StatusReason("the file cannot be renamed", renamed);
        return 500;
    }
    return 0;
}

int ServedFolder::Create(const std::string& name, const std::string& bytes,
                         std::string* reason) const {
    if (fd_ < 0) {
        *reason = "the served folder cannot be opened";
        return 500;
    }
    HANDLE file;
    const NTSTATUS status = OpenEntry(fd_, name, GENERIC_WRITE | DELETE, true, &file);
    if (status == kNameCollision) {
        *reason = "a file of that name exists";
        return 409;
    }
    if (status < 0) {
        *reason = StatusReason("the file cannot be made", status);
        return 500;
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
        return 500;
    }
    ::CloseHandle(file);
    return 0;
}

}  // namespace filigra::studio
