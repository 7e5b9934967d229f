// The confinement on Windows: the folders are held by their handles from ConfineTo on, and
// every name is opened one component at a time relative to them through the native calls
// (folder_entries_win32.h), a reparse point never followed, what is opened checked through
// its own handle. The library's files go through here while it is on (confined_files_win32.h).
#include "platform/confinement.h"

#include <windows.h>

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/win32/confined_files_win32.h"
#include "platform/win32/tool/folder_entries_win32.h"

namespace filigra::platform {
namespace {

namespace entries = win32;

// The code page of the library's names.
constexpr UINT kCp932 = 932;

// One confined folder: its handle, and the full names that lead to it.
struct Folder {
    // INVALID_HANDLE_VALUE marks a folder that is not in use. The struct does not close its
    // handle: copies share it, and ConfineWide and EndConfinement do the closing.
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring given;  // as ConfineTo was given it, '\' between components
    std::wstring full;   // as the system completes it
};

// The mutex covers only the two maps. The switch and the three folders are read without it, so
// they must be set before other threads use the confinement and reset only when those threads are
// done with it.
struct State {
    std::mutex mutex;  // for the kept and made files
    bool on = false;
    Folder folder;
    Folder scratch;
    Folder state;  // the process's own state between its runs: not given to programs started
    std::map<std::string, HANDLE> kept;         // made by CreateExclusive, not yet opened
    std::map<std::string, std::uint64_t> made;  // made by CreateExclusive, not yet moved
};
State g_state;

// The texts LastFileError gives: each kept as long as the program lives.
const char* Lasting(const std::string& text) {
    // Nodes of a std::set do not move and nothing is erased here, so the returned pointer stays
    // valid. An equal text is stored once, so repeated failures with the same reason add nothing.
    static std::mutex mutex;
    static std::set<std::string> texts;
    const std::lock_guard<std::mutex> lock(mutex);
    return texts.insert(text).first->c_str();
}

void Note(const std::string& reason) {
    // The entries' calls give their reasons as plain texts; two of them are turned into the shared
    // constants here. The comparisons depend on the exact wording, so a reworded reason there
    // would fall through to the last branch. The rfind at position 0 is a test for a prefix.
    if (reason == "larger than the limit") {
        confined::NoteFailure(kTooLargeToRead);
    } else if (reason.rfind("a link", 0) == 0) {
        confined::NoteFailure(kLinkRefused);
    } else {
        confined::NoteFailure(Lasting(reason));
    }
}

// The empty result stands for both an empty text and one with bytes that are not valid in the code
// page. Callers that must tell the two apart look at the original text as well, as Resolve and
// ConfineTo do.
std::wstring Wide(const std::string& text, UINT codePage) {
    if (text.empty()) {
        return std::wstring();
    }
    const int n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(),
                                        static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(),
                          static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// The bytes of `wide` in `codePage`; false when a character has no spelling there.
bool Narrow(const std::wstring& wide, UINT codePage, std::string* text) {
    text->clear();
    if (wide.empty()) {
        return true;
    }
    BOOL lossy = FALSE;
    // For UTF-8 the system call accepts neither the no-best-fit flag nor the pointer that reports
    // a default character, and fails if it gets them. For other code pages both are needed:
    // without them a character with no spelling would be replaced silently, and the text would
    // name another file.
    const bool strict = codePage != CP_UTF8;
    const int n = ::WideCharToMultiByte(codePage, strict ? WC_NO_BEST_FIT_CHARS : 0, wide.data(),
                                        static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                        strict ? &lossy : nullptr);
    if (n <= 0 || lossy) {
        return false;
    }
    text->assign(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(codePage, strict ? WC_NO_BEST_FIT_CHARS : 0, wide.data(),
                          static_cast<int>(wide.size()), text->data(), n, nullptr, nullptr);
    return true;
}

// Gives a name the one form that Beneath compares: C:/a/b/ becomes C:\a\b. The root of a drive
// keeps its final backslash, because C: alone means the current folder of that drive, and a lone
// backslash is kept as well.
std::wstring Backslashes(std::wstring name) {
    for (wchar_t& c : name) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    while (name.size() > 1 && name.back() == L'\\' &&
           !(name.size() == 3 && name[1] == L':')) {
        name.pop_back();
    }
    return name;
}

// The rest of `name` when it starts with the folder's name `prefix` (any case), else false.
bool Beneath(const std::wstring& name, const std::wstring& prefix, std::wstring* rest) {
    // An empty prefix is refused because it would match every name. The length is checked first,
    // since the comparison reads as many characters of the name as the prefix has.
    if (prefix.empty() || name.size() < prefix.size() ||
        ::CompareStringOrdinal(name.data(), static_cast<int>(prefix.size()), prefix.data(),
                               static_cast<int>(prefix.size()), TRUE) != CSTR_EQUAL) {
        return false;
    }
    if (name.size() == prefix.size()) {
        rest->clear();
        return true;
    }
    if (name[prefix.size()] != L'\\' && prefix.back() != L'\\') {
        return false;
    }
    *rest = name.substr(prefix.size());
    return true;
}

// A name resolved: the folder that holds its last component (a handle to close when
// `owned`), and that component (empty: the confined folder itself).
struct Resolved {
    // Without `owned` the handle is borrowed from g_state and must not be closed here. Copying is
    // deleted so that an owned handle is closed once.
    HANDLE parent = INVALID_HANDLE_VALUE;
    bool owned = false;
    std::wstring leaf;
    Resolved() = default;
    Resolved(const Resolved&) = delete;
    Resolved& operator=(const Resolved&) = delete;
    ~Resolved() {
        if (owned) {
            ::CloseHandle(parent);
        }
    }
};

// Resolves the CP932 (or, `codePage`, other) name beneath the confined folders, every folder on
// the way opened relative to the one before it and never through a reparse point. False with
// the reason noted.
bool Resolve(const char* name, Resolved* resolved, UINT codePage = kCp932) {
    const std::string text = name != nullptr ? name : "";
    const std::wstring wide = Backslashes(Wide(text, codePage));
    if (wide.empty()) {
        confined::NoteFailure(text.empty() ? "no name" : "the name is not valid");
        return false;
    }
    std::wstring rest;
    // Relative names belong to the served folder, so its handle is the default root; the branches
    // below change it only for a full match with one of the other two folders.
    HANDLE root = g_state.folder.handle;
    // Nothing to do in this branch: the root is already right and Beneath has set the rest. Each
    // folder is tried under both of its names, so a caller may use the spelling given to ConfineTo
    // or the completed one.
    if (Beneath(wide, g_state.folder.given, &rest) || Beneath(wide, g_state.folder.full, &rest)) {
    } else if (g_state.scratch.handle != INVALID_HANDLE_VALUE &&
               (Beneath(wide, g_state.scratch.given, &rest) ||
                Beneath(wide, g_state.scratch.full, &rest))) {
        root = g_state.scratch.handle;
    } else if (g_state.state.handle != INVALID_HANDLE_VALUE &&
               (Beneath(wide, g_state.state.given, &rest) ||
                Beneath(wide, g_state.state.full, &rest))) {
        root = g_state.state.handle;
    } else if (wide[0] == L'\\' || (wide.size() >= 2 && wide[1] == L':')) {
        confined::NoteFailure(kOutsideFolder);  // another full name, a drive, a device
        return false;
    } else {
        rest = wide;
    }
    // The components, "." left out and ".." taken back; climbing out is refused.
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    // The rest may start with a backslash; the empty component this gives is skipped. For
    // \a\.\b\..\c the parts grow to a, then a and b, shrink to a, and end as a and c.
    while (start <= rest.size()) {
        std::size_t end = rest.find(L'\\', start);
        if (end == std::wstring::npos) {
            end = rest.size();
        }
        const std::wstring part = rest.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == L".") {
            continue;
        }
        if (part == L"..") {
            // Climbing above the root is refused at once, even when later components would lead
            // back in: a\..\..\x fails at the second pair of dots. Going back works on the text
            // alone, so a folder that is left again is never opened.
            if (parts.empty()) {
                confined::NoteFailure(kOutsideFolder);
                return false;
            }
            parts.pop_back();
            continue;
        }
        if (part.find(L':') != std::wstring::npos) {
            confined::NoteFailure(kOutsideFolder);  // a stream of a file, or a drive
            return false;
        }
        parts.push_back(part);
    }
    resolved->parent = root;
    resolved->owned = false;
    // Opens every component but the last, each relative to the handle before it. Writing the
    // condition as i + 1 keeps it right for no parts at all, where size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        entries::EntryResult result;
        std::string reason;
        const HANDLE sub = entries::OpenSubfolder(resolved->parent, parts[i], &result, &reason);
        // A folder missing on the way gives ERROR_PATH_NOT_FOUND, while a missing last component
        // gives ERROR_FILE_NOT_FOUND through ErrorOf. The handle held so far is closed by the
        // destructor of Resolved.
        if (sub == INVALID_HANDLE_VALUE) {
            ::SetLastError(result == entries::EntryResult::kMissing ? ERROR_PATH_NOT_FOUND
                                                                    : ERROR_ACCESS_DENIED);
            Note(result == entries::EntryResult::kMissing ? std::string("no such folder")
                                                          : reason);
            return false;
        }
        // The previous folder may be closed only now that the next one is open relative to it. On
        // the first round it is the confined folder's own handle, which must stay open, hence the
        // test.
        if (resolved->owned) {
            ::CloseHandle(resolved->parent);
        }
        resolved->parent = sub;
        resolved->owned = true;
    }
    resolved->leaf = parts.empty() ? std::wstring() : parts.back();
    return true;
}

// The system's error for a failure of the entries' calls.
DWORD ErrorOf(entries::EntryResult result) {
    switch (result) {
        case entries::EntryResult::kMissing:
            return ERROR_FILE_NOT_FOUND;
        case entries::EntryResult::kExists:
            return ERROR_FILE_EXISTS;
        default:
            return ERROR_ACCESS_DENIED;
    }
}

// Sets both things a caller can ask for after a failure: the system's error number and the text.
// For a missing entry the text is a fixed one and `reason` is not used.
void Fail(entries::EntryResult result, const std::string& reason) {
    ::SetLastError(ErrorOf(result));
    Note(result == entries::EntryResult::kMissing ? std::string("no such file") : reason);
}

// Charges a file just opened for reading to this thread's read budget, if it has one: its
// whole size, read through its handle. False, with the reason noted, when the budget has not
// that much left (nothing is charged then) or the size cannot be had.
bool ChargeRead(HANDLE file) {
    ReadBudget* budget = CurrentReadBudget();
    if (budget == nullptr) {
        return true;
    }
    LARGE_INTEGER size;
    // A negative size has to be stopped here, because the conversion to unsigned below would turn
    // it into an enormous charge.
    if (!::GetFileSizeEx(file, &size) || size.QuadPart < 0) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        confined::NoteFailure("the file's size cannot be read");
        return false;
    }
    if (!budget->Charge(static_cast<std::uint64_t>(size.QuadPart))) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        confined::NoteFailure(kReadBudgetUsed);
        return false;
    }
    return true;
}

// --- the library's files -----------------------------------------------------------------

HANDLE OpenFile(const char* name, DWORD access, DWORD share, DWORD disposition) {
    Resolved at;
    if (!Resolve(name, &at)) {
        return INVALID_HANDLE_VALUE;
    }
    // An empty leaf means that the name led to a confined folder itself, which cannot be opened as
    // a file.
    if (at.leaf.empty()) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        confined::NoteFailure("not a regular file");
        return INVALID_HANDLE_VALUE;
    }
    entries::EntryResult result;
    std::string reason;
    const HANDLE file = entries::OpenFileWith(at.parent, at.leaf, access, share,
                                              disposition == CREATE_NEW, &result, &reason);
    if (file == INVALID_HANDLE_VALUE) {
        Fail(result, reason);
        return file;
    }
    // A file with more than one name can also be reached by a name outside the folders, and
    // writing through this one would change it there too. The count is read from the open handle,
    // so it belongs to the very file that would be written. A file just created needs no such
    // test.
    if ((access & (GENERIC_WRITE | FILE_WRITE_DATA)) != 0 && disposition != CREATE_NEW) {
        BY_HANDLE_FILE_INFORMATION info;
        if (::GetFileInformationByHandle(file, &info) && info.nNumberOfLinks > 1) {
            ::CloseHandle(file);
            ::SetLastError(ERROR_ACCESS_DENIED);
            confined::NoteFailure(kHardLinked);
            return INVALID_HANDLE_VALUE;
        }
    }
    // Opens that ask for no write access are charged; files opened for writing and new files are
    // not. The charge follows the open because the size is read through the handle, so a refusal
    // has to close the file again.
    if ((access & (GENERIC_WRITE | FILE_WRITE_DATA)) == 0 && disposition != CREATE_NEW &&
        !ChargeRead(file)) {
        ::CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    // Remembers which file was made under this name, so that Move can hand its identity on. The
    // two halves of the index form one number: high 1 and low 2 give 4294967298. The key is the
    // name as the caller spelled it, so a later move must use the same spelling to find it.
    if (disposition == CREATE_NEW) {
        BY_HANDLE_FILE_INFORMATION info;
        if (::GetFileInformationByHandle(file, &info)) {
            const std::lock_guard<std::mutex> lock(g_state.mutex);
            g_state.made[name] =
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        }
    }
    return file;
}

HANDLE TakeFile(const char* name);

bool RemoveFile(const char* name) {
    // A file made and never opened again goes with its handle.
    const HANDLE kept = TakeFile(name);
    // Closed before the entry is deleted: on Windows a name normally goes away only when the last
    // handle to the file is closed.
    if (kept != INVALID_HANDLE_VALUE) {
        ::CloseHandle(kept);
    }
    Resolved at;
    if (!Resolve(name, &at)) {
        return false;
    }
    std::string reason;
    // The confined folder itself is refused without asking the system, so it cannot be deleted
    // through its own name.
    const entries::EntryResult result =
        at.leaf.empty() ? entries::EntryResult::kRefused : entries::DeleteEntry(at.parent, at.leaf, &reason);
    if (result != entries::EntryResult::kDone) {
        Fail(result, at.leaf.empty() ? std::string("not a regular file") : reason);
        return false;
    }
    return true;
}

// Shared by ReplaceFile, which may put the file over an existing one, and RenameConfined, which
// may not. Source and target are resolved separately, so they may lie in different confined
// folders.
bool Move(const char* from, const char* to, bool replace) {
    Resolved source;
    Resolved target;
    if (!Resolve(from, &source) || !Resolve(to, &target)) {
        return false;
    }
    if (source.leaf.empty() || target.leaf.empty()) {
        Fail(entries::EntryResult::kRefused, "not a regular file");
        return false;
    }
    // 0 stands for a file that was not recorded by OpenFile. The lock covers the lookup alone and
    // is not held during the move itself.
    std::uint64_t id = 0;
    {
        const std::lock_guard<std::mutex> lock(g_state.mutex);
        const auto it = g_state.made.find(from);
        if (it != g_state.made.end()) {
            id = it->second;
        }
    }
    std::string reason;
    const entries::EntryResult result = entries::MoveEntry(
        source.parent, source.leaf, target.parent, target.leaf, replace, id, &reason);
    if (result != entries::EntryResult::kDone) {
        Fail(result, reason);
        return false;
    }
    const std::lock_guard<std::mutex> lock(g_state.mutex);
    // Forgotten only after a successful move: a failed one keeps the identity for another try, and
    // a later file of the same name must not be compared with the old one.
    g_state.made.erase(from);
    return true;
}

bool ReplaceFile(const char* from, const char* to) { return Move(from, to, true); }

// Translates the answer of ExamineConfined into Windows attributes, for library code that expects
// what the system's own call would give.
bool ExamineFile(const char* name, DWORD* attributes, DWORD* names) {
    *attributes = INVALID_FILE_ATTRIBUTES;
    *names = 0;
    ConfinedEntry entry;
    if (!ExamineConfined(name, &entry)) {
        return false;
    }
    switch (entry.kind) {
        // A missing name is an answer and not a failure: the result is true, with the invalid
        // attributes and the count of 0 set above.
        case EntryKind::kMissing:
            return true;
        case EntryKind::kLink:
            *attributes = FILE_ATTRIBUTE_REPARSE_POINT;
            break;
        case EntryKind::kFolder:
            *attributes = FILE_ATTRIBUTE_DIRECTORY;
            break;
        default:
            *attributes = entry.writable ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
            break;
    }
    *names = entry.names;
    return true;
}

void KeepFile(const char* name, HANDLE file) {
    const std::lock_guard<std::mutex> lock(g_state.mutex);
    // A name seen for the first time gets a null handle from the map, hence the test for null
    // beside INVALID_HANDLE_VALUE. An earlier file still kept under the same name is closed, since
    // nothing could take it any more.
    HANDLE& slot = g_state.kept[name];
    if (slot != nullptr && slot != INVALID_HANDLE_VALUE) {
        ::CloseHandle(slot);
    }
    slot = file;
}

HANDLE TakeFile(const char* name) {
    const std::lock_guard<std::mutex> lock(g_state.mutex);
    const auto it = g_state.kept.find(name);
    if (it == g_state.kept.end()) {
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE file = it->second;
    // The entry goes together with the handle: from here on the caller must close it, and neither
    // a second take nor EndConfinement may find it again.
    g_state.kept.erase(it);
    return file;
}

// Filled by position, so the order must follow the members of FileCalls. UseFileCalls receives the
// address of this table, which is a constant at namespace scope and so outlives any confinement.
const confined::FileCalls kFileCalls = {OpenFile,    RemoveFile, ReplaceFile,
                                        ExamineFile, KeepFile,   TakeFile};

// --- switching on and off ----------------------------------------------------------------

bool OpenConfined(const std::wstring& name, Folder* folder) {
    folder->given = Backslashes(name);
    if (folder->given.empty()) {
        confined::NoteFailure("no folder");
        return false;
    }
    std::wstring full(32768, L'\0');
    const DWORD got = ::GetFullPathNameW(folder->given.c_str(), static_cast<DWORD>(full.size()),
                                         full.data(), nullptr);
    // A result as large as the buffer or larger is the room the system would need, not a length
    // that was written, so it counts as a failure just as 0 does.
    if (got == 0 || got >= full.size()) {
        confined::NoteFailure("the folder's name is not valid");
        return false;
    }
    full.resize(got);
    folder->full = Backslashes(full);
    // Opened by the completed name, so a relative name is tied to the current folder of this
    // moment. A later change of the current folder does not move the confinement.
    folder->handle = entries::OpenFolder(folder->full);
    if (folder->handle == INVALID_HANDLE_VALUE) {
        confined::NoteFailure("the folder cannot be opened");
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    // The attributes are asked of the open handle and not of the name, so the answer is about the
    // very folder that is held from here on, even if the name is given to something else
    // meanwhile.
    if (!::GetFileInformationByHandle(folder->handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        ::CloseHandle(folder->handle);
        folder->handle = INVALID_HANDLE_VALUE;
        confined::NoteFailure((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                                  ? kLinkRefused
                                  : "not a folder");
        return false;
    }
    return true;
}

// Opens all the folders into locals first and closes those already opened when a later one fails,
// so a failed call leaves g_state as it was. An empty scratch or kept name means that there is no
// such folder, and its handle stays INVALID_HANDLE_VALUE.
bool ConfineWide(const std::wstring& folder, const std::wstring& scratch,
                 const std::wstring& kept = std::wstring()) {
    if (g_state.on) {
        confined::NoteFailure("a confinement is on already");
        return false;
    }
    Folder served;
    if (!OpenConfined(folder, &served)) {
        return false;
    }
    Folder own;
    if (!scratch.empty() && !OpenConfined(scratch, &own)) {
        ::CloseHandle(served.handle);
        return false;
    }
    Folder state;
    if (!kept.empty() && !OpenConfined(kept, &state)) {
        ::CloseHandle(served.handle);
        if (own.handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(own.handle);
        }
        return false;
    }
    g_state.folder = served;
    g_state.scratch = own;
    g_state.state = state;
    g_state.on = true;
    // Installed last: from this call on the library's files come through here, and Resolve needs
    // the folders in place by then.
    confined::UseFileCalls(&kFileCalls);
    return true;
}

EntryKind KindOf(entries::EntryKind kind) {
    switch (kind) {
        case entries::EntryKind::kMissing:
            return EntryKind::kMissing;
        case entries::EntryKind::kFile:
            return EntryKind::kFile;
        case entries::EntryKind::kLink:
            return EntryKind::kLink;
        case entries::EntryKind::kFolder:
            return EntryKind::kFolder;
        default:
            return EntryKind::kOther;
    }
}

// The system's 100 ns since 1601 as nanoseconds since 1970.
std::int64_t Nanoseconds(std::int64_t ticks) {
    constexpr std::int64_t k1970 = 116444736000000000LL;
    return (ticks - k1970) * 100;
}

// A command line's argument, quoted as the C runtime reads it back.
void AppendArgument(const std::wstring& argument, std::wstring* line) {
    if (!line->empty()) {
        line->push_back(L' ');
    }
    // A plain argument goes in as it is. An empty one must be quoted, or it would vanish between
    // two spaces and shift the arguments after it.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line->append(argument);
        return;
    }
    line->push_back(L'"');
    std::size_t slashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Backslashes are special only before a quotation mark, so they are counted and written
        // when the next character is known. Before a mark they are doubled and one more escapes
        // it: a\"b has one backslash there and gets three. Before another character they stay as
        // they are, so C:\my dir keeps its single one.
        line->append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        line->push_back(c);
    }
    line->append(slashes * 2, L'\\');
    line->push_back(L'"');
}

// Reads the pipe `from` to its end into `bytes`, at most `limit` bytes; past them the
// program is stopped.
void Collect(HANDLE from, std::size_t limit, std::string* bytes, bool* overflowed,
             HANDLE process) {
    char buffer[8192];
    for (;;) {
        DWORD got = 0;
        // A failed read is the normal end as well: ReadFile reports a broken pipe once every write
        // end is closed and the data is used up.
        if (!::ReadFile(from, buffer, sizeof buffer, &got, nullptr) || got == 0) {
            return;
        }
        // The piece that would pass the limit is dropped whole, so `bytes` never grows beyond it.
        // With a limit of 10000 and 8192 bytes collected, a next piece of 4000 makes 12192: the
        // text stays at 8192 and the program is stopped.
        if (bytes->size() + got > limit) {
            *overflowed = true;
            ::TerminateProcess(process, 1);
            return;
        }
        bytes->append(buffer, got);
    }
}

}  // namespace

bool ConfineTo(const char* folder, const char* privateFolder, const char* stateFolder) {
    const std::wstring served = Wide(folder != nullptr ? folder : "", kCp932);
    const std::wstring own =
        privateFolder != nullptr ? Wide(privateFolder, kCp932) : std::wstring();
    const std::wstring kept = stateFolder != nullptr ? Wide(stateFolder, kCp932) : std::wstring();
    // Wide gives the empty text for invalid bytes too. A null or empty optional folder means none,
    // but one that had bytes and came out empty was not valid; it is refused, so that the
    // confinement does not start without a folder the caller asked for.
    if (served.empty() || (privateFolder != nullptr && *privateFolder != '\0' && own.empty()) ||
        (stateFolder != nullptr && *stateFolder != '\0' && kept.empty())) {
        confined::NoteFailure("the folder's name is not valid");
        return false;
    }
    return ConfineWide(served, own, kept);
}

void EndConfinement() {
    if (!g_state.on) {
        return;
    }
    // Taken out first, so that library files opened from now on go to the system by name and not
    // to handles that are about to be closed.
    confined::UseFileCalls(nullptr);
    const std::lock_guard<std::mutex> lock(g_state.mutex);
    for (const auto& kept : g_state.kept) {
        ::CloseHandle(kept.second);
    }
    g_state.kept.clear();
    g_state.made.clear();
    ::CloseHandle(g_state.folder.handle);
    // These two are optional, so their handles are tested; the served folder is open whenever the
    // confinement is on. Assigning fresh Folder values below marks all three as unused again.
    for (const Folder* own : {&g_state.scratch, &g_state.state}) {
        if (own->handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(own->handle);
        }
    }
    g_state.folder = Folder();
    g_state.scratch = Folder();
    g_state.state = Folder();
    g_state.on = false;
}

bool Confined() { return g_state.on; }

// The receiving side of RunInFolder, which puts the folders into this variable: the served folder,
// then, after a line feed, the scratch folder if there is one. No state folder is taken from it.
bool ConfineAsAsked() {
    std::wstring wide(32768, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(L"FILIGRA_CONFINED_FOLDERS", wide.data(),
                                                static_cast<DWORD>(wide.size()));
    // A variable that is not set asks for nothing, so the result is true with no confinement on;
    // callers that need to know use Confined. A value too long for the buffer gives false, so that
    // a request that cannot be met does not pass for none.
    if (got == 0 || got >= wide.size()) {
        return got == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND;
    }
    wide.resize(got);
    const std::size_t line = wide.find(L'\n');
    const std::wstring folder = wide.substr(0, line);
    const std::wstring scratch = line == std::wstring::npos ? std::wstring() : wide.substr(line + 1);
    return ConfineWide(folder, scratch);
}

bool ExamineConfined(const char* name, ConfinedEntry* entry) {
    *entry = ConfinedEntry();
    entry->name = name != nullptr ? name : "";
    entry->systemName = entry->name;
    if (!g_state.on) {
        confined::NoteFailure(kOutsideFolder);
        return false;
    }
    Resolved at;
    if (!Resolve(name, &at)) {
        return false;
    }
    // The name of a confined folder itself: only the kind is filled in, and the other members keep
    // their defaults or the name as given.
    if (at.leaf.empty()) {
        entry->kind = EntryKind::kFolder;
        return true;
    }
    Narrow(at.leaf, CP_UTF8, &entry->systemName);
    entries::EntryInfo info;
    std::string reason;
    const entries::EntryResult result = entries::ExamineEntry(at.parent, at.leaf, &info, &reason);
    // Not a failure: the caller gets true and an entry whose kind, size and time are still the
    // defaults.
    if (result == entries::EntryResult::kMissing) {
        return true;
    }
    if (result != entries::EntryResult::kDone) {
        Fail(result, reason);
        return false;
    }
    entry->kind = KindOf(info.kind);
    entry->names = info.names;
    entry->size = info.size;
    entry->modified = Nanoseconds(info.modified);
    entry->writable = info.writable;
    return true;
}

bool ListConfined(std::vector<ConfinedEntry>* entries, const char* of) {
    entries->clear();
    if (!g_state.on) {
        confined::NoteFailure(kOutsideFolder);
        return false;
    }
    HANDLE root = g_state.folder.handle;
    // Only the confined folders themselves can be listed, not folders beneath them: the name must
    // match one of them with nothing left over. Null means the served folder.
    if (of != nullptr) {
        // Another confined folder, by its full name.
        const std::wstring wide = Backslashes(Wide(of, kCp932));
        root = INVALID_HANDLE_VALUE;
        for (const Folder* own : {&g_state.folder, &g_state.scratch, &g_state.state}) {
            std::wstring rest;
            if (own->handle != INVALID_HANDLE_VALUE &&
                (Beneath(wide, own->given, &rest) || Beneath(wide, own->full, &rest)) &&
                (rest.empty() || rest == L"\\")) {
                root = own->handle;
            }
        }
        if (root == INVALID_HANDLE_VALUE) {
            confined::NoteFailure(kOutsideFolder);
            return false;
        }
    }
    // A handle of its own for the listing, so that listings never share a position.
    std::string reason;
    // (Under Wine a handle also keeps what it listed first: a new one lists the folder anew.)
    const HANDLE folder = entries::ReopenFolder(root);
    const HANDLE listed = folder != INVALID_HANDLE_VALUE ? folder : root;
    static std::mutex shared;  // the folder's own handle, when no other could be had
    // Locked only when the listing has to use the folder's own handle; then it is held until the
    // function returns, because the reading position belongs to the handle and a second listing
    // would take entries away from this one.
    std::unique_lock<std::mutex> lock(shared, std::defer_lock);
    if (folder == INVALID_HANDLE_VALUE) {
        lock.lock();
    }
    // The system writes records with 64-bit members into this buffer and they are read in place
    // through a cast, hence the alignment of 8.
    alignas(8) unsigned char buffer[64 * 1024];
    bool first = true;
    bool ok = true;
    for (;;) {
        // The first call restarts the listing, so a position left on the folder's own handle by an
        // earlier listing does no harm; the later calls go on from where the last one stopped.
        if (!::GetFileInformationByHandleEx(
                listed, first ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo, buffer,
                sizeof buffer)) {
            // Running out of entries is reported as an error as well, and it is the one that means
            // the listing is complete. After another error the entries read so far stay in the
            // vector, but the result is false.
            ok = ::GetLastError() == ERROR_NO_MORE_FILES;
            break;
        }
        first = false;
        std::size_t at = 0;
        for (;;) {
            const auto* item = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
            // The length is in bytes and the name has no terminator: 10 bytes are 5 characters.
            const std::wstring name(item->FileName, item->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                ConfinedEntry entry;
                const DWORD attributes = item->FileAttributes;
                // The reparse attribute is tested first, because a link to a folder carries the
                // folder attribute too and would otherwise be listed as a plain folder.
                entry.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::kLink
                             : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? EntryKind::kFolder
                                                                              : EntryKind::kFile;
                entry.size = static_cast<std::uint64_t>(item->EndOfFile.QuadPart);
                entry.modified = Nanoseconds(item->LastWriteTime.QuadPart);
                entry.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
                entry.names = 1;
                if (entry.kind == EntryKind::kFile) {
                    entries::EntryInfo info;
                    std::string why;
                    if (entries::ExamineEntry(g_state.folder.handle, name, &info, &why) ==
                        entries::EntryResult::kDone) {
                        entry.names = info.names;
                        entry.kind = KindOf(info.kind);
                    }
                }
                Narrow(name, CP_UTF8, &entry.systemName);
                // One CP932 spelling that leads back to this very name, or none.
                std::string cp932;
                entry.cp932 = Narrow(name, kCp932, &cp932) && Wide(cp932, kCp932) == name;
                // The other calls here read a name as CP932, so a spelling that came back as
                // different characters would lead to another file or to none. Such an entry is
                // still listed, with cp932 false and no name set here.
                if (entry.cp932) {
                    entry.name = cp932;
                }
                entries->push_back(std::move(entry));
            }
            // The records form a chain: each offset counts from the start of its own record, and 0
            // marks the last one in this buffer. The outer loop then asks for the next bufferful.
            if (item->NextEntryOffset == 0) {
                break;
            }
            at += item->NextEntryOffset;
        }
    }
    if (folder != INVALID_HANDLE_VALUE) {
        ::CloseHandle(folder);
    }
    if (!ok) {
        confined::NoteFailure("the folder cannot be listed");
    }
    return ok;
}

bool ReadConfined(const char* name, std::size_t limit, std::string* bytes) {
    bytes->clear();
    if (!g_state.on) {
        confined::NoteFailure(kOutsideFolder);
        return false;
    }
    Resolved at;
    if (!Resolve(name, &at)) {
        return false;
    }
    if (at.leaf.empty()) {
        confined::NoteFailure("a folder, not a plain file");
        return false;
    }
    std::string reason;
    entries::EntryResult result;
    const HANDLE file = entries::OpenEntry(at.parent, at.leaf, &result, &reason);
    if (file == INVALID_HANDLE_VALUE) {
        Fail(result, reason);
        return false;
    }
    // Charged before a byte is read, and with the whole size even when `limit` is smaller. Nothing
    // is given back when the read then fails, so repeated attempts use up the budget.
    if (!ChargeRead(file)) {
        ::CloseHandle(file);
        return false;
    }
    result = entries::ReadOpened(file, limit, bytes, &reason);
    ::CloseHandle(file);
    if (result != entries::EntryResult::kDone) {
        Fail(result, reason);
        return false;
    }
    return true;
}

bool CreateConfined(const char* name, const std::string& bytes) {
    if (!g_state.on) {
        confined::NoteFailure(kOutsideFolder);
        return false;
    }
    Resolved at;
    if (!Resolve(name, &at)) {
        return false;
    }
    std::string reason;
    // The empty leaf is the confined folder itself, which is there already, so it is answered like
    // any other name that is taken.
    const entries::EntryResult result =
        at.leaf.empty() ? entries::EntryResult::kExists
                        : entries::CreateEntry(at.parent, at.leaf, bytes, &reason);
    if (result != entries::EntryResult::kDone) {
        Fail(result, at.leaf.empty() ? std::string("a file of that name exists") : reason);
        return false;
    }
    return true;
}

bool RenameConfined(const char* from, const char* to) {
    if (!g_state.on) {
        confined::NoteFailure(kOutsideFolder);
        return false;
    }
    return Move(from, to, false);
}

// Starts the program in the served folder with an empty input, collects its two outputs up to
// `limit` bytes each and waits for its end. `started` tells the two kinds of result apart: until
// it is set, `failure` holds the reason.
ProgramRun RunInFolder(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment, std::size_t limit) {
    ProgramRun run;
    if (!g_state.on) {
        run.failure = "not confined";
        return run;
    }
    // The command line and the environment, UTF-8 as the tool's names are.
    const std::wstring path = Wide(program, CP_UTF8);
    std::wstring line;
    AppendArgument(path, &line);
    for (const std::string& arg : args) {
        AppendArgument(Wide(arg, CP_UTF8), &line);
    }
    // This block is the program's whole environment: it gets the variables given here and the
    // confinement's own, and inherits none of this process's. Each variable ends with a null
    // character.
    std::wstring block;
    for (const std::string& variable : environment) {
        block += Wide(variable, CP_UTF8);
        block.push_back(L'\0');
    }
    // The folders as they were given (so that the names given lead beneath them in the
    // program too), unless relative: the program's working folder is another.
    const auto asGiven = [](const Folder& folder) {
        const std::wstring& name = folder.given;
        // A name like data or C:data depends on a current folder and would mean something else in
        // the program, so the completed name is sent. Reading the first character needs no test,
        // because OpenConfined refuses an empty name.
        const bool full =
            name[0] == L'\\' || (name.size() >= 3 && name[1] == L':' && name[2] == L'\\');
        return full ? name : folder.full;
    };
    // The program can take up the same confinement from this through ConfineAsAsked. The state
    // folder is left out on purpose: it is for this process alone.
    block += std::wstring(L"FILIGRA_CONFINED_FOLDERS=") + asGiven(g_state.folder);
    if (g_state.scratch.handle != INVALID_HANDLE_VALUE) {
        block += L"\n" + asGiven(g_state.scratch);
    }
    // The first null ends the last variable and the second ends the block; without it the system
    // would read on past the text.
    block.push_back(L'\0');
    block.push_back(L'\0');

    // The pipes: the child's ends inherited through the list below alone.
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    HANDLE errRead = nullptr, errWrite = nullptr;
    // Closes what is not null. A handle closed earlier must therefore be set to null at once, or
    // it would be closed twice here.
    const auto closeAll = [&] {
        for (HANDLE h : {inRead, inWrite, outRead, outWrite, errRead, errWrite}) {
            if (h != nullptr) {
                ::CloseHandle(h);
            }
        }
    };
    if (!::CreatePipe(&inRead, &inWrite, &inherited, 0) ||
        !::CreatePipe(&outRead, &outWrite, &inherited, 0) ||
        !::CreatePipe(&errRead, &errWrite, &inherited, 0)) {
        closeAll();
        run.failure = "no pipe for its streams";
        return run;
    }
    // This side's ends lose the inheritance that CreatePipe gave to both. The other three keep it,
    // since the system accepts only inheritable handles in the list below.
    for (HANDLE mine : {inWrite, outRead, errRead}) {
        ::SetHandleInformation(mine, HANDLE_FLAG_INHERIT, 0);
    }
    // The attribute list refers to this array instead of copying it, so the array must live until
    // the list is deleted.
    HANDLE handles[3] = {inRead, outWrite, errWrite};
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    // The call above has no buffer and is expected to fail; it only reports how much room a list
    // with one attribute needs.
    std::vector<unsigned char> room(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(room.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
        !::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                     sizeof handles, nullptr, nullptr)) {
        closeAll();
        run.failure = "its handles cannot be listed";
        return run;
    }
    STARTUPINFOEXW startup = {};
    // The size is that of the extended structure, as the flag EXTENDED_STARTUPINFO_PRESENT
    // demands; with the plain size the attribute list would not be accepted.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inRead;
    startup.StartupInfo.hStdOutput = outWrite;
    startup.StartupInfo.hStdError = errWrite;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION process = {};
    // Inheritance must be on for the handle list to work; the list then narrows it to the three
    // streams. The command line is passed as writable memory because CreateProcessW may change it
    // in place.
    const BOOL started = ::CreateProcessW(
        path.c_str(), line.data(), nullptr, nullptr, TRUE,
        EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
        block.data(), g_state.folder.full.c_str(), &startup.StartupInfo, &process);
    ::DeleteProcThreadAttributeList(attributes);
    // The child's ends are the child's alone now; the empty input ends at once.
    for (HANDLE* h : {&inRead, &outWrite, &errWrite, &inWrite}) {
        ::CloseHandle(*h);
        *h = nullptr;
    }
    // Of the six handles only the two read ends are still open here; the loop above has set the
    // others to null.
    if (!started) {
        closeAll();
        run.failure = "it cannot be started";
        return run;
    }
    ::CloseHandle(process.hThread);
    run.started = true;
    bool errOverflowed = false;
    // The two outputs are read at the same time. Read one after the other, a program that fills
    // the second pipe would wait for a reader while this side waits for the end of the first, and
    // neither would go on.
    std::thread errors(
        [&] { Collect(errRead, limit, &run.err, &errOverflowed, process.hProcess); });
    Collect(outRead, limit, &run.out, &run.overflowed, process.hProcess);
    if (run.overflowed) {
        ::CloseHandle(outRead);  // nothing more is read: the program's writes end
        outRead = nullptr;
    }
    // The thread writes run.err and errOverflowed and uses the process handle, so it must be
    // finished before those are read and the handle is closed.
    errors.join();
    run.overflowed = run.overflowed || errOverflowed;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    // After an overflow the code would be the 1 that Collect passed to TerminateProcess and not
    // the program's own, so exitCode keeps its initial value.
    if (!run.overflowed && ::GetExitCodeProcess(process.hProcess, &code)) {
        run.exitCode = static_cast<int>(code);
    }
    ::CloseHandle(process.hProcess);
    closeAll();
    return run;
}

namespace testing {
// Names are always resolved one component at a time here.
void WalkComponents(bool /*walk*/) {}
}  // namespace testing

}  // namespace filigra::platform
