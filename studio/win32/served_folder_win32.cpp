// The served folder on Windows: the folder's handle, and every access an entry of it through
// platform/win32/tool/folder_entries_win32.h (relative to the handle, reparse points refused,
// checked on the opened handle). The names are the page's UTF-8 texts, widened here.
#include <windows.h>

#include <string>

#include "platform/win32/tool/folder_entries_win32.h"
#include "studio/security.h"

namespace filigra::studio {

namespace {

namespace win32 = platform::win32;

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Converts in two calls, the first only measuring. The length is passed explicitly, so no
// terminator is counted: the two UTF-8 bytes of "é" give one wide character. Malformed text fails
// as a whole because of MB_ERR_INVALID_CHARS and comes back empty, the same as empty input.
std::wstring Widen(const std::string& text, UINT page) {
    if (text.empty()) {
        return std::wstring();
    }
    const int n = ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(),
                                        static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                          wide.data(), n);
    return wide;
}

// A name that is not valid UTF-8 reaches the entry functions as an empty one.
std::wstring Entry(const std::string& utf8) { return Widen(utf8, CP_UTF8); }

// Finishes a sentence, so the reason given for a refused name has to read on from "the name is".
std::string Refusal(const std::string& reason) { return "the name is " + reason; }

}  // namespace

// A folder that cannot be opened does not throw: fd_ becomes -1, and each access then reports it
// in its own answer.
ServedFolder::ServedFolder(const std::string& folder) {
    // The folder's name is the tool's own (the ANSI code page).
    const HANDLE dir = win32::OpenFolder(Widen(folder, CP_ACP));
    fd_ = dir == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(dir);
    real_ = folder;
}

ServedFolder::~ServedFolder() {
    // Negative means there is no handle to close.
    if (fd_ >= 0) {
        ::CloseHandle(AsHandle(fd_));
    }
}

// Opening is the check, and the handle is closed again at once. The entry is the name unchanged,
// and it is left untouched on failure.
bool ServedFolder::Resolve(const std::string& name, std::string* entry, std::string* reason) const {
    const std::intptr_t file = OpenChecked(name, reason);
    if (file < 0) {
        return false;
    }
    ::CloseHandle(AsHandle(file));
    *entry = name;
    return true;
}

// On success the caller owns the handle and must close it. On -1 the reason tells a refused or
// failed open from a name that is not there.
std::intptr_t ServedFolder::OpenChecked(const std::string& name, std::string* reason) const {
    reason->clear();
    if (fd_ < 0) {
        *reason = "the served folder cannot be opened";
        return -1;
    }
    win32::EntryResult result;
    const HANDLE file = win32::OpenEntry(AsHandle(fd_), Entry(name), &result, reason);
    if (file == INVALID_HANDLE_VALUE) {
        if (result == win32::EntryResult::kRefused) {
            *reason = Refusal(*reason);
        } else if (result == win32::EntryResult::kFailed) {
            *reason = "the file cannot be opened: " + *reason;
        }
        return -1;  // a missing name leaves the reason empty
    }
    return reinterpret_cast<std::intptr_t>(file);
}

// True only when the read was completed. The output is cleared first, so nothing from an earlier
// call is left in it when the folder is not open.
bool ServedFolder::Read(const std::string& name, std::string* bytes, std::string* reason) const {
    bytes->clear();
    reason->clear();
    if (fd_ < 0) {
        *reason = "the served folder cannot be opened";
        return false;
    }
    const win32::EntryResult result =
        win32::ReadEntry(AsHandle(fd_), Entry(name), static_cast<std::size_t>(-1), bytes, reason);
    if (result == win32::EntryResult::kRefused) {
        *reason = Refusal(*reason);
    } else if (result == win32::EntryResult::kFailed) {
        *reason = "the file cannot be read: " + *reason;
    }
    return result == win32::EntryResult::kDone;
}

// Returns 0 when done, else the HTTP status for the page: 404 for a missing source, 409 for a
// taken target, 400 for a refused name and 500 for the rest.
int ServedFolder::Rename(const std::string& from, const std::string& to,
                         std::string* reason) const {
    reason->clear();
    if (fd_ < 0) {
        *reason = "the served folder cannot be opened";
        return 500;
    }
    switch (win32::RenameEntry(AsHandle(fd_), Entry(from), Entry(to), reason)) {
        case win32::EntryResult::kDone:
            return 0;
        case win32::EntryResult::kMissing:
            *reason = "no such file in the folder";
            return 404;
        case win32::EntryResult::kExists:
            // No text is added here, so the caller goes by the status.
            return 409;
        case win32::EntryResult::kRefused:
            *reason = Refusal(*reason);
            return 400;
        case win32::EntryResult::kFailed:
            // Leaves the switch for the shared message and the 500 below.
            break;
    }
    *reason = "the file cannot be renamed: " + *reason;
    return 500;
}

// Answers with the same statuses as Rename, but without a 404: a missing result falls to the
// default and becomes a 500.
int ServedFolder::Create(const std::string& name, const std::string& bytes,
                         std::string* reason) const {
    reason->clear();
    if (fd_ < 0) {
        *reason = "the served folder cannot be opened";
        return 500;
    }
    switch (win32::CreateEntry(AsHandle(fd_), Entry(name), bytes, reason)) {
        case win32::EntryResult::kDone:
            return 0;
        case win32::EntryResult::kExists:
            // As in Rename, a taken name is told by the status and not by a text set here.
            return 409;
        case win32::EntryResult::kRefused:
            *reason = Refusal(*reason);
            return 400;
        default:
            break;
    }
    *reason = "the file cannot be made: " + *reason;
    return 500;
}

}  // namespace filigra::studio
