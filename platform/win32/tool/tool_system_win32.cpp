// The tool's system calls on Windows. The tool's names are UTF-8 texts (wide_names_win32.h);
// they are widened here for the system's wide calls, whatever the ANSI code page holds.
#include <windows.h>
// After windows.h, whose types they use.
#include <bcrypt.h>
#include <dirent.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

#include "platform/tool_system.h"
#include "platform/win32/tool/wide_names_win32.h"

namespace filigra::platform {
namespace {

// Empty when the name is not valid UTF-8.
std::wstring Widen(const std::string& text) {
    // An empty text also gives an empty result, so a caller that accepts empty texts has to look
    // at the original to tell the two apart.
    std::wstring wide;
    return WideName(text, &wide) ? wide : std::wstring();
}

// Empty when the system's name has no UTF-8 form.
std::string Narrow(const std::wstring& wide) {
    std::string text;
    return Utf8Name(wide, &text) ? text : std::string();
}

// The tool's names separate folders with '/', which the system takes as well.
std::wstring Slashes(std::wstring name) {
    for (wchar_t& c : name) {
        if (c == L'\\') {
            c = L'/';
        }
    }
    return name;
}

// The system's English message for an error code, without its line end and final full stop, so
// that it can stand inside a longer message. When there is no message, the number is given
// instead.
std::string SystemReason(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer of its own through the buffer argument,
    // hence the cast; that memory goes back with LocalFree.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
    if (text != nullptr) {
        ::LocalFree(text);
    }
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) {
        wide.pop_back();
    }
    std::string reason = Narrow(wide);
    return reason.empty() ? "system error " + std::to_string(code) : reason;
}

// One argument of a command line as the C runtime of the child splits it again: quoted when
// it holds a space, a tab or a quotation mark, with the backslashes before a quotation mark
// (and before the closing one) doubled.
void AppendArgument(const std::wstring& arg, std::wstring* line) {
    if (!line->empty()) {
        line->push_back(L' ');
    }
    // An empty argument has to be quoted too, or it would vanish from the line and shift the
    // arguments after it.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line->append(arg);
        return;
    }
    line->push_back(L'"');
    // Backslashes are held back until the next character is known, since they are special only in
    // front of a quotation mark.
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Two backslashes before a quotation mark become five: four that read back as two, and
            // one that escapes the mark.
            line->append(backslashes * 2 + 1, L'\\');
        } else {
            line->append(backslashes, L'\\');
        }
        backslashes = 0;
        line->push_back(c);
    }
    // A folder name with a space and one final backslash gets two here; with one, the closing
    // quotation mark would be read as part of the argument.
    line->append(backslashes * 2, L'\\');
    line->push_back(L'"');
}

// Opens a file whose handle a child process can inherit, which RunProgram needs for the child's
// standard streams. Sharing lets the file be opened again while the child holds it.
HANDLE InheritableFile(const std::wstring& name, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The tool's text to a console, whose characters are wide: UTF-8 (the tool's texts and names)
// written with WriteConsoleW, so that a name shows as it is whatever the console's code page.
// A character split between two writes waits for its other bytes.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}
    ~ConsoleBuffer() override { sync(); }

protected:
    // The buffer sets up no put area, so each single character put to the stream arrives here.
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            pending_.push_back(traits_type::to_char_type(c));
            if (c == '\n') {
                sync();
            }
        }
        return traits_type::not_eof(c);
    }
    // A newline anywhere in the text sends everything pending, including what follows the newline.
    // Text without one waits for a later newline, a flush or the destructor.
    std::streamsize xsputn(const char* text, std::streamsize n) override {
        pending_.append(text, static_cast<std::size_t>(n));
        if (pending_.find('\n') != std::string::npos) {
            sync();
        }
        return n;
    }
    int sync() override {
        // The bytes up to the last whole character.
        std::size_t whole = pending_.size();
        // Counts the continuation bytes (10xxxxxx) at the end, to find the byte that leads the
        // last character.
        std::size_t back = 0;
        while (back < 4 && back < whole &&
               (static_cast<unsigned char>(pending_[whole - 1 - back]) & 0xC0) == 0x80) {
            ++back;
        }
        if (back < whole) {
            const auto lead = static_cast<unsigned char>(pending_[whole - 1 - back]);
            // For 'a' E3 81, back is 1 and the lead E3 announces 3 bytes where only 2 are present,
            // so whole falls from 3 to 1: 'a' is written and E3 81 stays pending.
            const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (length > back + 1) {
                whole -= back + 1;  // its last bytes are still to come
            }
        }
        if (whole == 0) {
            return 0;
        }
        // Without the error flag, invalid bytes become replacement characters instead of making
        // the whole write fail.
        const int n = ::MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(whole),
                                            nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(whole), wide.data(), n);
        // Removed before writing, so text that the console refuses is not sent again by the next
        // sync.
        pending_.erase(0, whole);
        DWORD written = 0;
        // The console may take only part of the text, so the loop goes on from what it took; a
        // count of zero is treated as a failure, or the loop would never end.
        for (std::size_t at = 0; at < wide.size(); at += written) {
            if (!::WriteConsoleW(console_, wide.data() + at, static_cast<DWORD>(wide.size() - at),
                                 &written, nullptr) ||
                written == 0) {
                return -1;
            }
        }
        return 0;
    }

private:
    HANDLE console_;
    std::string pending_;
};

// The console behind a standard handle, or null when it is a file, a pipe or nothing.
HANDLE ConsoleOf(DWORD which) {
    // GetConsoleMode succeeds only for a console handle, which is what separates a console from a
    // file or a pipe.
    const HANDLE handle = ::GetStdHandle(which);
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// Set while a StopRequests exists. It is shared with the console handler, which the system calls
// on a thread of its own.
HANDLE g_stopEvent = nullptr;

BOOL WINAPI OnConsoleControl(DWORD kind) {
    switch (kind) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            if (g_stopEvent != nullptr) {
                ::SetEvent(g_stopEvent);
                return TRUE;
            }
            // With no one waiting for a stop, the event is passed on, and the system's default
            // handler ends the process.
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

void PrepareStandardStreams() {
    // Every file the C runtime opens from now on carries bytes as they are.
    _fmode = _O_BINARY;
    // The default mode above counts only for files opened later; the three standard streams are
    // already open and have to be switched one by one.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // A console gets characters, not bytes (made once, kept until the end).
    if (const HANDLE out = ConsoleOf(STD_OUTPUT_HANDLE)) {
        // Static because std::cout keeps only a pointer to the buffer and uses it after this
        // function has returned. Output made through the C runtime's own calls does not pass
        // through it.
        static ConsoleBuffer buffer(out);
        std::cout.rdbuf(&buffer);
    }
    if (const HANDLE err = ConsoleOf(STD_ERROR_HANDLE)) {
        static ConsoleBuffer buffer(err);
        std::cerr.rdbuf(&buffer);
    }
}

bool InputIsTerminal() {
    DWORD mode = 0;
    // The call fails for a file, a pipe or a missing handle, all of which count as no terminal.
    return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Fills the buffer from the system's random generator in parts of at most 65536 bytes, since a
// size_t may exceed the ULONG the call takes: 100000 bytes are drawn as 65536 and 34464. After
// false the contents must not be used.
bool RandomBytes(unsigned char* buffer, std::size_t size) {
    while (size > 0) {
        const ULONG part = size > 0x10000 ? 0x10000 : static_cast<ULONG>(size);
        if (!BCRYPT_SUCCESS(
                ::BCryptGenRandom(nullptr, buffer, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            return false;
        }
        buffer += part;
        size -= part;
    }
    return true;
}

std::string OwnProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (got == 0) {
            return std::string();
        }
        // A cut name is reported with the full buffer size, so only a smaller count means that the
        // whole name is there. The buffer doubles from 260 up to 33280 before giving up.
        if (got < path.size()) {
            path.resize(got);
            return Narrow(Slashes(path));
        }
        if (path.size() >= 32768) {
            return std::string();
        }
        path.resize(path.size() * 2);
    }
}

// The absolute form of an existing name, or an empty text. The name is resolved as text against
// the current folder; links on the way are not followed to their targets.
std::string FullPath(const std::string& name) {
    const std::wstring wide = Widen(name);
    if (wide.empty()) {
        return std::string();
    }
    // Asked without a buffer, the call returns the size with the terminating zero; the second call
    // returns the length without it. A good result is therefore smaller than need.
    const DWORD need = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (need == 0) {
        return std::string();
    }
    std::wstring full(need, L'\0');
    const DWORD got = ::GetFullPathNameW(wide.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) {
        return std::string();
    }
    full.resize(got);
    // GetFullPathNameW does not look whether the name exists. This check does, and realpath relies
    // on it to report a missing file.
    if (::GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return std::string();
    }
    return Narrow(Slashes(full));
}

// Makes a new folder in the temporary folder and returns its name with a final '/', or an empty
// text. The name is the prefix and 16 hexadecimal digits from 8 random bytes.
std::string MakePrivateFolder(const std::string& prefix) {
    wchar_t base[MAX_PATH + 1];
    const DWORD got = ::GetTempPathW(MAX_PATH + 1, base);
    // A count above MAX_PATH is the size the call would have needed, and base then holds no usable
    // path.
    if (got == 0 || got > MAX_PATH) {
        return std::string();
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[8];
        if (!RandomBytes(random, sizeof random)) {
            return std::string();
        }
        std::wstring name = std::wstring(base, got) + Widen(prefix);
        static const wchar_t kHex[] = L"0123456789abcdef";
        for (unsigned char b : random) {
            // High half first: 0x3f adds '3', then 'f'.
            name.push_back(kHex[b >> 4]);
            name.push_back(kHex[b & 15]);
        }
        // The user's own temporary folder gives the new folder its owner's access only.
        if (::CreateDirectoryW(name.c_str(), nullptr)) {
            const std::string narrow = Narrow(Slashes(name));
            // The caller could not name this folder, and so could not remove it either; it is
            // taken away again here.
            if (narrow.empty()) {
                ::RemoveDirectoryW(name.c_str());
                return std::string();
            }
            return narrow + "/";
        }
        // Only a name already in use is drawn again; a missing or read-only parent would fail the
        // same way each time.
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            return std::string();
        }
    }
    return std::string();
}

// Makes the parts one beneath another in the user's local application data folder and returns the
// last with a final '/'. Existing folders are accepted, so it can be called on every start. On a
// failure the reason is set, and the folders already made stay.
std::string OwnStateFolder(const std::vector<std::string>& parts, std::string* reason) {
    wchar_t base[MAX_PATH + 1];
    const DWORD got = ::GetEnvironmentVariableW(L"LOCALAPPDATA", base, MAX_PATH + 1);
    // 0 means unset or empty; a count above MAX_PATH is the size that would be needed, with
    // nothing usable in base.
    if (got == 0 || got > MAX_PATH) {
        *reason = "no local application data folder is known (LOCALAPPDATA)";
        return std::string();
    }
    std::wstring folder(base, got);
    for (const std::string& part : parts) {
        folder += L"\\" + Widen(part);
        // Beneath the user's own folder a new folder has its owner's access only.
        if (!::CreateDirectoryW(folder.c_str(), nullptr) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS) {
            *reason = part + ": cannot be made";
            return std::string();
        }
        // "Already exists" can also mean a file or a junction. Each level is checked before the
        // next is made beneath it, so that the path does not lead out through a reparse point.
        const DWORD attributes = ::GetFileAttributesW(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            *reason = part + ": not a folder";
            return std::string();
        }
    }
    const std::string narrow = Narrow(Slashes(folder));
    if (narrow.empty()) {
        *reason = "the folder's name has no spelling in the system's code page";
        return std::string();
    }
    return narrow + "/";
}

bool ReplaceByRename(const std::string& from, const std::string& to, std::string* reason) {
    const std::wstring wideFrom = Widen(from);
    const std::wstring wideTo = Widen(to);
    if (wideFrom.empty() || wideTo.empty()) {
        *reason = "the name is not valid UTF-8";
        return false;
    }
    // An existing target is replaced, and the call returns only once the move has reached the
    // disk. Copying is not allowed for, so a move to another volume fails instead of turning into
    // a copy.
    if (!::MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *reason = SystemReason(::GetLastError());
        return false;
    }
    return true;
}

// Runs the program, waits for it without a time limit and returns its exit code. Its output and
// errors go to the two files, which are emptied first. When it cannot be run, the result is -1 and
// error says why.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& outPath, const std::string& errPath, std::string* error) {
    const std::wstring wideProgram = Widen(program);
    std::wstring line;
    // The program's own name comes first on the line, as the child expects it in argv[0].
    AppendArgument(wideProgram, &line);
    for (const std::string& arg : args) {
        const std::wstring wide = Widen(arg);
        // Widen gives an empty text for invalid UTF-8 and for an empty argument alike; only the
        // first is an error.
        if (wide.empty() && !arg.empty()) {
            *error = "an argument is not valid UTF-8";
            return -1;
        }
        AppendArgument(wide, &line);
    }
    // Input from NUL ends at once, so the child cannot wait for the keyboard or take the tool's
    // own input.
    HANDLE in = InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = InheritableFile(Widen(outPath), GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = InheritableFile(Widen(errPath), GENERIC_WRITE, CREATE_ALWAYS);
    auto closeAll = [&] {
        for (HANDLE h : {in, out, err}) {
            if (h != INVALID_HANDLE_VALUE) {
                ::CloseHandle(h);
            }
        }
    };
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
        *error = SystemReason(::GetLastError());
        closeAll();
        return -1;
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION child = {};
    // The line is passed as writable memory because CreateProcessW may change it. Inheritance has
    // to be on for the three handles to reach the child.
    const BOOL started = ::CreateProcessW(wideProgram.c_str(), line.data(), nullptr, nullptr, TRUE,
                                          CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child);
    // Kept before closeAll, whose calls could replace the last error.
    const DWORD startError = ::GetLastError();
    // The child has its own copies by now, so the tool's are closed whether or not it started.
    closeAll();
    if (!started) {
        *error = SystemReason(startError);
        return -1;
    }
    ::CloseHandle(child.hThread);
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    const BOOL known = ::GetExitCodeProcess(child.hProcess, &code);
    ::CloseHandle(child.hProcess);
    if (!known) {
        *error = SystemReason(::GetLastError());
        return -1;
    }
    return static_cast<int>(code);
}

StopRequests::StopRequests() {
    // Made before the handler is registered, so that the handler finds it. It is a manual-reset
    // event: once set it stays set, and a stop that comes before WaitForStop is not lost.
    g_stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

// The handler is taken away before the event is closed, the reverse of the constructor's order.
StopRequests::~StopRequests() {
    ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    if (g_stopEvent != nullptr) {
        ::CloseHandle(g_stopEvent);
        g_stopEvent = nullptr;
    }
}

void StopRequests::WaitForStop() {
    // Without an event there is nothing to wait for, and the call returns at once.
    if (g_stopEvent != nullptr) {
        ::WaitForSingleObject(g_stopEvent, INFINITE);
    }
}

std::vector<std::string> ToolArguments(int argc, char** argv) {
    // The wide command line split as the C runtime splits it; argv only when the system
    // gives no command line.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
        std::string arg;
        // A lone surrogate has no UTF-8 form: the argument is passed as one that names
        // nothing rather than as another name.
        if (!Utf8Name(wide[i], &arg)) {
            arg = "\xEF\xBF\xBD";
        }
        args.push_back(arg);
    }
    ::LocalFree(wide);
    return args;
}

// The flags go to the runtime unchanged. As in the other calls by name below, an invalid name
// gives -1 with EILSEQ, and other failures keep the runtime's errno.
int OpenByName(const std::string& name, int flags, int mode) {
    std::wstring wide;
    if (!WideName(name, &wide)) {
        errno = EILSEQ;
        return -1;
    }
    return ::_wopen(wide.c_str(), flags, mode);
}

int StatByName(const std::string& name, struct stat* info) {
    std::wstring wide;
    if (!WideName(name, &wide)) {
        errno = EILSEQ;
        return -1;
    }
    return ::wstat(wide.c_str(), info);
}

int LinkStatByName(const std::string& name, struct stat* info) {
    // Links are not told apart here, in line with the lstat of posix_calls_win32.h.
    return StatByName(name, info);
}

int AccessByName(const std::string& name, int mode) {
    std::wstring wide;
    if (!WideName(name, &wide)) {
        errno = EILSEQ;
        return -1;
    }
    return ::_waccess(wide.c_str(), mode);
}

int RemoveByName(const std::string& name) {
    std::wstring wide;
    if (!WideName(name, &wide)) {
        errno = EILSEQ;
        return -1;
    }
    return ::_wunlink(wide.c_str());
}

// Removes an empty folder only; one that still has entries is left as it is and -1 is returned.
int RemoveFolderByName(const std::string& name) {
    std::wstring wide;
    if (!WideName(name, &wide)) {
        errno = EILSEQ;
        return -1;
    }
    return ::_wrmdir(wide.c_str());
}

// Creates and opens a new file, writing the random characters into the caller's template, which
// names the file on success. The caller closes the descriptor.
int MakeUniqueFile(std::string* nameTemplate) {
    const std::size_t length = nameTemplate->size();
    if (length < 6 || nameTemplate->compare(length - 6, 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    static const char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 64; ++attempt) {
        unsigned char random[6];
        if (!RandomBytes(random, sizeof random)) {
            errno = EIO;
            return -1;
        }
        for (int i = 0; i < 6; ++i) {
            (*nameTemplate)[length - 6 + i] = kChars[random[i] % 36];
        }
        // _O_EXCL makes the test for an existing file and the creation one step, so no other
        // process can slip a file in between them.
        const int fd = OpenByName(*nameTemplate, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY |
                                                     _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        // Leaves on success and on any error but a taken name; fd is then -1 and errno is that of
        // the open.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Lists the entries in the order the system gives them, unsorted. The list is emptied first, so
// after a failure it holds no names from an earlier call.
bool FolderNames(const std::string& folder, std::vector<std::string>* names) {
    names->clear();
    std::wstring wide;
    if (!WideName(folder, &wide)) {
        errno = EILSEQ;
        return false;
    }
    _WDIR* dir = ::_wopendir(wide.c_str());
    if (dir == nullptr) {
        return false;
    }
    while (const _wdirent* entry = ::_wreaddir(dir)) {
        const std::wstring name = entry->d_name;
        std::string utf8;
        // A name without a UTF-8 form is left out, since the tool could not open it by the text it
        // would get.
        if (name != L"." && name != L".." && Utf8Name(name, &utf8)) {
            names->push_back(utf8);
        }
    }
    ::_wclosedir(dir);
    return true;
}

}  // namespace filigra::platform
