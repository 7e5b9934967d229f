// A confinement of this process's files beneath one folder, kept by the system.
//
// Once it is switched on, every name given to the calls of files.h (the library's opens,
// loads, saves, temporary files, renames and deletions) and to the calls below is resolved
// by the system beneath the folder's own handle, held from ConfineTo on: whatever a name
// says, and whatever it becomes between two calls, nothing outside the folder is reached.
//   - A name is taken relative to the folder, or as a full name that starts with the
//     folder's name as ConfineTo was given it (the rest then relative to the folder).
//     Any other full name, a ".." that climbs out, a drive or a device name is refused.
//   - No link is followed, on the way or at the end: symbolic links, the system's magic
//     links (posix /proc), reparse points (win32). A link is refused even when it leads
//     to a plain file of the folder: a link the user made and one swapped in look alike.
//   - What is opened is checked on its handle once open: a plain file, or refused.
//     Opening never waits (a FIFO or a device does not hold the opening).
//   - A file with more than one name (hard links) is opened for reading only: nothing
//     writes through it, so that the other names keep their bytes.
//   - A save's new file is made exclusively beside the old one, written and flushed
//     through the handle it was made with (never opened again by its name) and renamed
//     into place relative to the folder's handle.
// A refusal fails the call as any failure does; LastFileError gives its reason (the texts
// below). Nothing of the library changes: it keeps passing the names it always did.
//
// posix: openat2(RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS) where the
// system has it, else a walk of one component at a time with O_NOFOLLOW; renameat2 and
// unlinkat relative to the folder. win32: names opened relative to the folder's handle,
// reparse points refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace filigra::platform {

// The reasons of the confinement's refusals, as LastFileError gives them.
inline constexpr const char kOutsideFolder[] = "outside the served folder";
inline constexpr const char kLinkRefused[] = "a link (links are not followed)";
inline constexpr const char kHardLinked[] =
    "the file has other names (hard links): nothing is written through it";
inline constexpr const char kTooLargeToRead[] = "larger than the limit";
inline constexpr const char kReadBudgetUsed[] =
    "not read: the files read before it used the bytes this request may read";

// Switches the confinement on for the folder `folder` (a CP932 name, with or without its
// final separator) and, when `privateFolder` is given, also for that folder of the
// process's own (its scratch files; a full name beneath it is resolved beneath its
// handle in the same way, a relative name always beneath `folder`). `stateFolder`, when
// given, is one more folder of the process's own, confined alike (what it keeps between
// its runs), that the programs it starts are not given (RunInFolder). False, with
// LastFileError, when a folder cannot be opened (or is a link) or a confinement is on
// already. Meant to be called once, before other threads open files; ending it is for
// tests and for the end of the program.
bool ConfineTo(const char* folder, const char* privateFolder = nullptr,
               const char* stateFolder = nullptr);
void EndConfinement();
// Whether a confinement is on.
bool Confined();

// The environment variable that switches the confinement on in a program started by
// RunInFolder: the folders' names (system names), separated by a newline.
inline constexpr const char kConfinementVariable[] = "FILIGRA_CONFINED_FOLDERS";
// Switches the confinement on as the environment asks (nothing when it asks nothing).
// False when it asks and the confinement cannot be had: the program must then stop.
bool ConfineAsAsked();

// What a name of the folder is, its link (if any) not followed.
enum class EntryKind { kMissing, kFile, kLink, kFolder, kOther };
struct ConfinedEntry {
    std::string name;  // as listed: the CP932 name (ListConfined); else as given
    EntryKind kind = EntryKind::kMissing;
    std::uint32_t names = 0;   // how many names the file has (more than 1: hard links)
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since 1970
    bool writable = false;      // the permissions let this process write it
    bool cp932 = true;          // the system's name has exactly one CP932 spelling
    std::string systemName;     // the name as the system holds it (posix: UTF-8 bytes)
};

// What `name` is now. False, with LastFileError, when it cannot be examined at all (outside
// the folder, a link on the way); a missing name is true with kind kMissing.
bool ExamineConfined(const char* name, ConfinedEntry* entry);

// The entries of the folder itself (none of its sub-folders), "." and ".." left out, in no
// particular order; with `folder` (the full name of another confined folder, as given to
// ConfineTo), that folder's. A name that has no CP932 spelling, or whose CP932 spelling
// leads to another system name, is listed with `cp932` false and its `name` empty.
bool ListConfined(std::vector<ConfinedEntry>* entries, const char* folder = nullptr);

// The whole of the plain file `name`, at most `limit` bytes (kTooLargeToRead past it). The
// file is not locked.
bool ReadConfined(const char* name, std::size_t limit, std::string* bytes);

// A new file `name` with the bytes, made only when no entry has that name, written and
// flushed through its handle; on a failure nothing of it is left.
bool CreateConfined(const char* name, const std::string& bytes);

// Renames the entry `from` to `to`, never replacing an existing `to`.
bool RenameConfined(const char* from, const char* to);

// A program started for the folder: it gets its standard streams and nothing else of this
// process (no other handle, no other descriptor), the environment `environment` alone
// ("NAME=value" each) and kConfinementVariable naming the confined folders, so that it
// confines itself alike, and the confined folder as its working folder. Standard input is
// empty; its output and its errors are collected, each up to `limit` bytes: past that the
// program is stopped and `overflowed` set. Fails (started false) unless confined.
struct ProgramRun {
    int exitCode = -1;  // -1: it could not be started, or did not end by itself
    bool started = false;
    bool overflowed = false;
    std::string out;
    std::string err;
    std::string failure;  // why it could not be started
};
ProgramRun RunInFolder(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment, std::size_t limit);

// The bytes one piece of work may read through the confinement, decided before it starts:
// while a ReadBudget lives, every plain file this thread opens for reading beneath the
// confined folders is charged its whole size when it is opened (each opening again), and
// an opening that would pass what is left is refused with kReadBudgetUsed, nothing charged.
// Budgets made while another lives (a part of its work) are charged together with it.
class ReadBudget {
public:
    explicit ReadBudget(std::uint64_t bytes);
    ~ReadBudget();
    ReadBudget(const ReadBudget&) = delete;
    ReadBudget& operator=(const ReadBudget&) = delete;

    std::uint64_t Left() const { return left_; }
    std::uint64_t Spent() const { return spent_; }
    // How many openings it has refused so far.
    std::uint64_t Refusals() const { return refusals_; }
    // Takes `size` bytes of this budget and of those it lies within when every one has
    // them left (true); else takes nothing and counts a refusal of each that has not (false).
    bool Charge(std::uint64_t size);

private:
    std::uint64_t left_;
    std::uint64_t spent_ = 0;
    std::uint64_t refusals_ = 0;
    ReadBudget* outer_;
};
// The budget of this thread's work, or nullptr.
ReadBudget* CurrentReadBudget();

namespace testing {
// While set, names are resolved by the walk of one component at a time, as on a system
// without openat2.
void WalkComponents(bool walk);
}  // namespace testing

}  // namespace filigra::platform
