// The confinement on posix: names resolved beneath the folders' descriptors by openat2
// (RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS), or where the system
// lacks it by a walk of one component at a time with O_NOFOLLOW; deletions and renames by
// unlinkat and renameat2 relative to the folder that holds the name.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <linux/openat2.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/confinement.h"
#include "platform/files.h"
#include "platform/posix/confinement_posix.h"
#include "platform/posix/utf8_to_cp932.h"

namespace filigra::platform {
namespace {

// The longest name the system takes in one call (PATH_MAX with its terminator); the walk
// keeps the same limit, so that both ways refuse alike.
constexpr std::size_t kLongestName = PATH_MAX - 1;

const char kNotAFile[] = "not a regular file";
const char kReplacedMeanwhile[] =
    "the new file was replaced by another program while it was written";

// A confined folder: its descriptor and the names that lead to it (as given and real,
// each ending in '/').
struct Root {
    int fd = -1;
    std::string given;
    std::string real;
    bool own = false;  // this process's alone: not passed on to the programs it starts
};

struct State {
    std::mutex mutex;  // guards the kept and made files
    // Read without the mutex: ConfineSystem fills it before g_on turns true, and it stays as it is
    // until EndConfinement. Confinement must therefore end only when no other call is still using
    // a root.
    std::vector<Root> roots;
    // Files made by CreateExclusive: kept open until their name is opened, and known by
    // their identity until they are renamed or deleted.
    struct Made {
        std::string name;
        // -1 once TakeKept has handed the descriptor out; the entry itself stays, because Rename
        // still needs the identity. While the descriptor is open, the system cannot give the inode
        // number to another file.
        int fd;
        dev_t device;
        ino_t inode;
    };
    std::vector<Made> made;
};

State& Confinement() {
    static State* state = new State;  // never destroyed: other threads' calls may outlive main
    return *state;
}

std::atomic<bool> g_on{false};
// Set by the tests to force the walk, even where openat2 works.
std::atomic<bool> g_walk{false};
// Latched by the first ENOSYS, so that later calls go straight to the walk instead of asking the
// kernel again.
std::atomic<bool> g_noOpenat2{false};

// The CP932 name as the system's (UTF-8) name, as the posix files convert it: ASCII and
// invalid CP932 as they are.
std::string SystemOf(const char* cp932) {
    const std::string text = cp932 != nullptr ? cp932 : "";
    bool ascii = true;
    // The cast matters: where char is signed, a byte such as 0x83 is negative and would pass as
    // ASCII.
    for (const char c : text) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    if (ascii) {
        return text;
    }
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return text;
    }
    // Three output bytes for each input byte is the worst case: a one-byte half-width katakana
    // becomes three bytes of UTF-8, while a two-byte character also becomes three.
    std::string out(text.size() * 3 + 1, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* dest = out.data();
    std::size_t destLeft = out.size() - 1;
    const std::size_t r = iconv(cd, &in, &inLeft, &dest, &destLeft);
    iconv_close(cd);
    // A conversion that fails or leaves input behind gives the name back unchanged, never a
    // half-converted one, which would name a different file.
    if (r == static_cast<std::size_t>(-1) || inLeft != 0) {
        return text;
    }
    out.resize(static_cast<std::size_t>(dest - out.data()));
    return out;
}

// The closing '/' makes Split's prefix test end at a whole component: "/data/" matches "/data/a"
// but not "/database/a".
std::string WithSlash(std::string name) {
    if (name.empty() || name.back() != '/') {
        name += '/';
    }
    return name;
}

// The root and the name relative to it; false (errno EXDEV) for a full name outside every
// root, ENAMETOOLONG for one the system would not take.
bool Split(const char* name, const Root** root, std::string* relative) {
    const std::vector<Root>& roots = Confinement().roots;
    const std::string text = name != nullptr ? name : "";
    const Root* found = nullptr;
    std::size_t skip = 0;
    // The longest match wins, so a root inside another root gets its own names. With the root
    // "/data/", the name "/data/a.txt" gives skip 6 and "a.txt"; "/data" matches the bare form,
    // gives skip 5 and leaves nothing, which becomes "." below.
    for (const Root& r : roots) {
        for (const std::string* prefix : {&r.given, &r.real}) {
            const std::string bare = prefix->substr(0, prefix->size() - 1);
            if (text.compare(0, prefix->size(), *prefix) == 0 && prefix->size() > skip) {
                found = &r;
                skip = prefix->size();
            } else if (text == bare && bare.size() + 1 > skip) {
                found = &r;
                skip = text.size();
            }
        }
    }
    if (found == nullptr) {
        if (!text.empty() && text[0] == '/') {
            errno = EXDEV;
            return false;
        }
        // A relative name that starts with no root's spelling belongs to the first folder, which
        // is why the order of the folders given to ConfineTo matters.
        found = &roots.front();
    }
    *root = found;
    *relative = text.substr(skip);
    if (relative->empty()) {
        *relative = ".";
    }
    if (relative->size() > kLongestName) {
        errno = ENAMETOOLONG;
        return false;
    }
    if ((*relative)[0] == '/') {
        errno = EXDEV;  // "folder//name": a full name once the folder is taken off
        return false;
    }
    return true;
}

// openat2 as the kernel offers it (no wrapper in every C library); ENOSYS where missing.
int OpenBeneath(int root, const std::string& relative, int flags, mode_t mode) {
    open_how how;
    std::memset(&how, 0, sizeof how);
    how.flags = static_cast<std::uint64_t>(flags);
    // openat2 answers EINVAL to a mode without O_CREAT, where openat would ignore it; callers may
    // thus pass a mode either way.
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
        fd = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    return static_cast<int>(fd);
}

// The same by hand: each folder of the way opened with O_NOFOLLOW relative to the last,
// ".." refused, the last component opened with O_NOFOLLOW.
int Walk(int root, const std::string& relative, int flags, mode_t mode) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= relative.size()) {
        std::size_t end = relative.find('/', at);
        if (end == std::string::npos) {
            end = relative.size();
        }
        const std::string part = relative.substr(at, end - at);
        // All components are looked at before the first folder is opened, so a ".." anywhere
        // refuses the name without touching the disk, even in "a/../b".
        if (part == "..") {
            errno = EXDEV;
            return -1;
        }
        // Empty parts and "." are dropped, so "a//b", "a/./b" and "a/b/" all walk as a, then b. A
        // name with no parts left opens the starting folder itself.
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    int dir = root;
    auto release = [&dir, root] {
        if (dir != root) {
            ::close(dir);
        }
    };
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        int next;
        do {
            // O_PATH needs no right to read the folder, just to pass through it, as an ordinary
            // path lookup would.
            next = ::openat(dir, parts[i].c_str(),
                            O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        } while (next < 0 && errno == EINTR);
        if (next < 0) {
            int error = errno;
            struct stat info;
            // With O_DIRECTORY and O_NOFOLLOW together, a symbolic link is reported as ENOTDIR.
            // This look turns it into ELOOP, the error openat2 gives, so that Reason names the
            // link as the cause either way.
            if (::fstatat(dir, parts[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(info.st_mode)) {
                error = ELOOP;
            }
            release();
            errno = error;
            return -1;
        }
        release();
        dir = next;
    }
    const char* last = parts.empty() ? "." : parts.back().c_str();
    int fd;
    do {
        fd = ::openat(dir, last, flags | O_NOFOLLOW, mode);
    } while (fd < 0 && errno == EINTR);
    // Closing the last folder may change errno, and callers decide by it, so it is saved across
    // the release.
    const int error = errno;
    release();
    errno = error;
    return fd;
}

// Chooses between the two ways. Only ENOSYS leads on to the walk; any other error from openat2 is
// a verdict on the name and is returned as it stands.
int Resolve(int root, const std::string& relative, int flags, mode_t mode) {
    if (!g_walk.load() && !g_noOpenat2.load()) {
        const int fd = OpenBeneath(root, relative, flags, mode);
        if (fd >= 0 || errno != ENOSYS) {
            return fd;
        }
        g_noOpenat2.store(true);
    }
    return Walk(root, relative, flags, mode);
}

// The folder that holds `name` (opened O_PATH beneath its root) and its last component;
// -1 with errno when there is none to act on ("", ".", "..", a name ending in '/').
int OpenParent(const char* name, std::string* leaf) {
    const Root* root = nullptr;
    std::string relative;
    if (!Split(name, &root, &relative)) {
        return -1;
    }
    const std::size_t slash = relative.rfind('/');
    *leaf = slash == std::string::npos ? relative : relative.substr(slash + 1);
    if (leaf->empty() || *leaf == "." || *leaf == "..") {
        errno = leaf->empty() || *leaf == "." ? EINVAL : EXDEV;
        return -1;
    }
    const std::string folder = slash == std::string::npos ? "." : relative.substr(0, slash + 1);
    return Resolve(root->fd, folder, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
}

// Makes a rename or a creation in the folder durable. It reports nothing: by the time it runs the
// change has been made, and a folder that cannot be flushed does not undo it. It may change errno.
void FlushFolderOf(const char* name) {
    std::string leaf;
    const int parent = OpenParent(name, &leaf);
    if (parent < 0) {
        return;
    }
    // An O_PATH descriptor cannot be flushed: the folder itself, read-only.
    const int fd = ::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    ::close(parent);
}

void Fail(const char* reason) { confined::NoteFailure(reason); }

bool Close(int fd) {
    // On Linux the descriptor is gone even when close is interrupted, so EINTR counts as closed;
    // trying again could close a descriptor that another thread has just been given.
    return ::close(fd) == 0 || errno == EINTR;
}

// `own`: how many of the last folders are this process's alone.
bool ConfineSystem(const std::vector<std::string>& folders, std::size_t own = 0) {
    State& state = Confinement();
    if (g_on.load()) {
        Fail("a confinement is on already");
        return false;
    }
    std::vector<Root> roots;
    for (const std::string& folder : folders) {
        Root root;
        // A trailing '/' would make the system follow a link in the last component in spite of
        // O_NOFOLLOW, so one is taken off before opening. "/" alone is kept.
        const std::string bare = folder.size() > 1 && folder.back() == '/'
                                     ? folder.substr(0, folder.size() - 1)
                                     : folder;
        root.fd = ::open(bare.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (root.fd < 0) {
            Fail(confined::Reason(errno));
            for (const Root& r : roots) {
                ::close(r.fd);
            }
            return false;
        }
        root.given = WithSlash(folder);
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(bare.c_str(), nullptr),
                                                         &std::free);
        root.real = real ? WithSlash(real.get()) : root.given;
        // roots.size() is still this folder's index here, as it is added below. With three folders
        // and own = 1, index 1 gives 2 >= 3, false, and index 2 gives 3 >= 3, true: just the last
        // is marked.
        root.own = roots.size() + own >= folders.size();
        roots.push_back(std::move(root));
    }
    // Split, ListConfined and RunInFolder take the first root without asking whether there is one,
    // so an empty list must not turn the confinement on.
    if (roots.empty()) {
        Fail(kOutsideFolder);
        return false;
    }
    state.roots = std::move(roots);
    // Last on purpose: a thread that sees true in On() then also sees the finished list of roots.
    g_on.store(true);
    return true;
}

}  // namespace

namespace confined {

bool On() { return g_on.load(std::memory_order_acquire); }

// Some of these errors are set by this code itself to carry a verdict through errno: EMLINK, ENXIO
// and EFBIG by Open, ESTALE by Rename, EXDEV by Split, Walk and OpenParent. A change to one of
// them there must be matched here.
const char* Reason(int error) {
    switch (error) {
        case ELOOP:
            return kLinkRefused;
        case EXDEV:
            return kOutsideFolder;
        case EMLINK:
            return kHardLinked;
        case ENXIO:
        case ENODEV:
        case EISDIR:
        case ENOTDIR:
            return kNotAFile;
        case ESTALE:
            return kReplacedMeanwhile;
        case EFBIG:
            return kReadBudgetUsed;
        default:
            return std::strerror(error);
    }
}

// Opens a name beneath its root and then judges what was opened. For anything but a folder, a
// returned descriptor is a regular file, and one open for writing had no second name when it was
// checked. On failure the result is -1 with errno set for Reason.
int Open(const char* name, int flags, mode_t mode) {
    const Root* root = nullptr;
    std::string relative;
    if (!Split(name, &root, &relative)) {
        return -1;
    }
    const bool folder = (flags & (O_DIRECTORY | O_PATH)) != 0;
    const bool truncate = (flags & O_TRUNC) != 0;
    // O_TRUNC is held back because the system would empty the file during the open, before the
    // checks below could refuse it. The ftruncate at the end of the checks does it instead.
    int wanted = (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    if (!folder) {
        wanted |= O_NONBLOCK;  // a FIFO or a device must not hold the opening
    }
    const int fd = Resolve(root->fd, relative, wanted, mode);
    if (fd < 0 || folder) {
        return fd;
    }
    // What was opened, on its descriptor: the name may have changed since any look at it.
    struct stat info;
    int error = 0;
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        error = ENXIO;
    } else if ((flags & O_ACCMODE) != O_RDONLY && info.st_nlink > 1) {
        error = EMLINK;
    } else if ((flags & O_ACCMODE) == O_RDONLY && CurrentReadBudget() != nullptr &&
               !CurrentReadBudget()->Charge(static_cast<std::uint64_t>(info.st_size))) {
        error = EFBIG;  // the bytes of this thread's work are used
    } else if (truncate && ::ftruncate(fd, 0) != 0) {
        error = errno;
    }
    if (error != 0) {
        Close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int Examine(const char* name, struct stat* info) {
    std::string leaf;
    const Root* root = nullptr;
    std::string relative;
    if (!Split(name, &root, &relative)) {
        return -1;
    }
    // A root itself has no parent to look in, and OpenParent would refuse it, so its own
    // descriptor is examined.
    if (relative == ".") {
        return ::fstat(root->fd, info);
    }
    const int parent = OpenParent(name, &leaf);
    if (parent < 0) {
        return -1;
    }
    // A symbolic link is described as the link itself, not as what it leads to; ExamineConfined
    // relies on this to report links.
    const int r = ::fstatat(parent, leaf.c_str(), info, AT_SYMLINK_NOFOLLOW);
    const int error = errno;
    ::close(parent);
    errno = error;
    return r;
}

int Unlink(const char* name) {
    std::string leaf;
    const int parent = OpenParent(name, &leaf);
    if (parent < 0) {
        return -1;
    }
    const int r = ::unlinkat(parent, leaf.c_str(), 0);
    const int error = errno;
    ::close(parent);
    if (r == 0) {
        State& state = Confinement();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Entries are matched by the exact text of the name, so a file must be deleted under the
        // spelling it was made with for its entry to go too.
        for (auto it = state.made.begin(); it != state.made.end();) {
            if (it->name == name) {
                if (it->fd >= 0) {
                    ::close(it->fd);
                }
                it = state.made.erase(it);
            } else {
                ++it;
            }
        }
    }
    errno = error;
    return r;
}

// Moves `from` over `to`, replacing a file already there. Both parent folders are opened first, so
// a bad target name is refused before any entry is touched.
int Rename(const char* from, const char* to) {
    std::string fromLeaf;
    std::string toLeaf;
    const int fromParent = OpenParent(from, &fromLeaf);
    if (fromParent < 0) {
        return -1;
    }
    const int toParent = OpenParent(to, &toLeaf);
    if (toParent < 0) {
        const int error = errno;
        ::close(fromParent);
        errno = error;
        return -1;
    }
    int error = 0;
    {
        // A file this process made must still be the one under its name.
        State& state = Confinement();
        std::lock_guard<std::mutex> lock(state.mutex);
        for (auto it = state.made.begin(); it != state.made.end(); ++it) {
            if (it->name != from) {
                continue;
            }
            struct stat info;
            // The file now under the name is compared by device and inode with the one recorded by
            // Keep. If another has taken the name, nothing is moved and ESTALE tells why.
            if (::fstatat(fromParent, fromLeaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                info.st_dev != it->device || info.st_ino != it->inode) {
                error = ESTALE;
            }
            if (it->fd >= 0) {
                ::close(it->fd);
            }
            // The entry goes whether or not the identity matched, and before the move is tried:
            // one made file is checked for one rename.
            state.made.erase(it);
            break;
        }
    }
    int r = -1;
    if (error == 0) {
        r = ::renameat(fromParent, fromLeaf.c_str(), toParent, toLeaf.c_str());
        error = r == 0 ? 0 : errno;
    }
    ::close(fromParent);
    ::close(toParent);
    if (r == 0) {
        FlushFolderOf(to);
    }
    // The flush may have changed errno, so it is set last: 0 after a move, otherwise the reason
    // for the failure.
    errno = error;
    return r;
}

// Takes ownership of `fd`: it is stored until TakeKept hands it out, or closed here when the file
// cannot be identified.
void Keep(const char* name, int fd) {
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return;
    }
    State& state = Confinement();
    std::lock_guard<std::mutex> lock(state.mutex);
    // A name made again is the new file (the old one has gone, or the making would fail).
    for (auto it = state.made.begin(); it != state.made.end(); ++it) {
        if (it->name == name) {
            if (it->fd >= 0) {
                ::close(it->fd);
            }
            state.made.erase(it);
            break;
        }
    }
    // A few at a time: a save opens its new file right after making it.
    constexpr std::size_t kMostKept = 32;
    // New entries go to the end, so the front is the oldest; a 33rd file pushes out the first.
    if (state.made.size() >= kMostKept) {
        if (state.made.front().fd >= 0) {
            ::close(state.made.front().fd);
        }
        state.made.erase(state.made.begin());
    }
    state.made.push_back({name, fd, info.st_dev, info.st_ino});
}

// Hands the descriptor made with the file to the first open of that name, which then needs no
// second lookup. The caller owns it from then on; a second call for the same name gets -1.
int TakeKept(const char* name) {
    State& state = Confinement();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (auto& made : state.made) {
        if (made.name == name && made.fd >= 0) {
            const int fd = made.fd;
            made.fd = -1;
            return fd;
        }
    }
    return -1;
}

}  // namespace confined

bool ConfineTo(const char* folder, const char* privateFolder, const char* stateFolder) {
    // The main folder comes first because relative names resolve there, and the state folder last
    // because ConfineSystem counts this process's own folders from the end.
    std::vector<std::string> folders = {SystemOf(folder)};
    if (privateFolder != nullptr) {
        folders.push_back(SystemOf(privateFolder));
    }
    if (stateFolder != nullptr) {
        folders.push_back(SystemOf(stateFolder));
    }
    return ConfineSystem(folders, stateFolder != nullptr ? 1 : 0);
}

void EndConfinement() {
    State& state = Confinement();
    // Turned off before the descriptors are closed, so that a call starting now sees no
    // confinement rather than a closed root.
    g_on.store(false);
    std::lock_guard<std::mutex> lock(state.mutex);
    for (const Root& root : state.roots) {
        ::close(root.fd);
    }
    state.roots.clear();
    for (const auto& made : state.made) {
        if (made.fd >= 0) {
            ::close(made.fd);
        }
    }
    state.made.clear();
}

bool Confined() { return confined::On(); }

// The receiving side of what RunInFolder puts into the environment. Without the variable there is
// nothing to do and the answer is true; a variable that is set but names no folder fails, instead
// of running unconfined.
bool ConfineAsAsked() {
    const char* asked = std::getenv(kConfinementVariable);
    if (asked == nullptr) {
        return true;
    }
    std::vector<std::string> folders;
    std::string text = asked;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        // Empty lines are skipped: "/a/\n\n/b/" gives two folders. The names are taken as system
        // names, with no conversion from CP932.
        if (end > at) {
            folders.push_back(text.substr(at, end - at));
        }
        at = end + 1;
    }
    return ConfineSystem(folders);
}

namespace {

void Fill(const struct stat& info, EntryKind* kind, ConfinedEntry* entry) {
    *kind = S_ISREG(info.st_mode)   ? EntryKind::kFile
            : S_ISLNK(info.st_mode) ? EntryKind::kLink
            : S_ISDIR(info.st_mode) ? EntryKind::kFolder
                                    : EntryKind::kOther;
    entry->names = static_cast<std::uint32_t>(info.st_nlink);
    entry->size = static_cast<std::uint64_t>(info.st_size);
    // Nanoseconds since the epoch in one number: 2 s and 5 ns become 2000000005.
    entry->modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                      info.st_mtim.tv_nsec;
}

// Returns false so that a caller can record the reason and leave in one statement. Its argument
// must be the errno of the failed call, saved first if a close comes between.
bool Refuse(int error) {
    Fail(confined::Reason(error));
    return false;
}

}  // namespace

// True means that the question was answered, which includes "there is no such file" (kMissing).
// Any other failure is false with the reason noted; the two names in *entry are filled in even
// then.
bool ExamineConfined(const char* name, ConfinedEntry* entry) {
    *entry = ConfinedEntry();
    entry->name = name != nullptr ? name : "";
    entry->systemName = SystemOf(name);
    if (!Confined()) {
        return Refuse(EXDEV);
    }
    struct stat info;
    if (confined::Examine(entry->systemName.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            entry->kind = EntryKind::kMissing;
            return true;
        }
        return Refuse(errno);
    }
    Fill(info, &entry->kind, entry);
    if (entry->kind == EntryKind::kFile) {
        std::string leaf;
        const int parent = OpenParent(entry->systemName.c_str(), &leaf);
        // Asks with the effective user and group, the ones an open would be judged by; plain
        // access rules would use the real ones.
        entry->writable =
            parent >= 0 && ::faccessat(parent, leaf.c_str(), W_OK, AT_EACCESS) == 0;
        if (parent >= 0) {
            ::close(parent);
        }
    }
    return true;
}

bool ListConfined(std::vector<ConfinedEntry>* entries, const char* folder) {
    entries->clear();
    if (!Confined()) {
        return Refuse(EXDEV);
    }
    int root = Confinement().roots.front().fd;
    if (folder != nullptr) {
        const std::string system = SystemOf(folder);
        const Root* found = nullptr;
        std::string relative;
        // `folder` must be a root itself, given by its full name; a folder below a root is
        // refused. The test for '/' is needed because Split also turns an empty or "." name into
        // the first root.
        if (!Split(system.c_str(), &found, &relative) || relative != "." || system.empty() ||
            system[0] != '/') {
            return Refuse(EXDEV);
        }
        root = found->fd;
    }
    // A fresh open rather than a duplicate: a duplicate would share its reading position with the
    // root's descriptor, and a second listing would start where the first had stopped.
    const int fd = ::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return Refuse(errno);
    }
    // From here on the stream owns `fd`, and closedir closes it; the calls in the loop may still
    // use it until then.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(fd);
        return Refuse(error);
    }
    while (const dirent* found = ::readdir(dir)) {
        const std::string system = found->d_name;
        if (system == "." || system == "..") {
            continue;
        }
        ConfinedEntry entry;
        entry.systemName = system;
        struct stat info;
        if (::fstatat(fd, system.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;  // gone since it was listed
        }
        Fill(info, &entry.kind, &entry);
        if (entry.kind == EntryKind::kFile) {
            entry.writable = ::faccessat(fd, system.c_str(), W_OK, AT_EACCESS) == 0;
        }
        // One spelling: the CP932 name must lead back to exactly this system name.
        bool ascii = true;
        for (const char c : system) {
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        }
        char cp932[NAME_MAX * 2 + 2];
        if (ascii) {
            entry.name = system;
        } else if (Utf8ToCp932(system.data(), system.size(), cp932, sizeof cp932) &&
                   SystemOf(cp932) == system) {
            entry.name = cp932;
        } else {
            // The entry is still listed, with an empty `name` and its systemName, so that the
            // caller learns of a file it cannot address in CP932.
            entry.cp932 = false;
        }
        entries->push_back(std::move(entry));
    }
    ::closedir(dir);
    return true;
}

// Gives the whole file or nothing: on each failure *bytes is left empty.
bool ReadConfined(const char* name, std::size_t limit, std::string* bytes) {
    bytes->clear();
    if (!Confined()) {
        return Refuse(EXDEV);
    }
    const int fd = confined::Open(SystemOf(name).c_str(), O_RDONLY, 0);
    if (fd < 0) {
        return Refuse(errno);
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            Close(fd);
            bytes->clear();
            return Refuse(error);
        }
        if (n == 0) {
            break;
        }
        // Checked before the bytes are added, so *bytes never grows past the limit. With a limit
        // of 10, a file of 10 bytes passes and one of 11 is refused.
        if (bytes->size() + static_cast<std::size_t>(n) > limit) {
            Close(fd);
            bytes->clear();
            Fail(kTooLargeToRead);
            return false;
        }
        bytes->append(buffer, static_cast<std::size_t>(n));
    }
    Close(fd);
    return true;
}

bool CreateConfined(const char* name, const std::string& bytes) {
    if (!Confined()) {
        return Refuse(EXDEV);
    }
    const std::string system = SystemOf(name);
    // O_EXCL makes an existing name fail here, before the clean-up below, so a file that was there
    // already is neither overwritten nor deleted.
    const int fd = confined::Open(system.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
        return Refuse(errno);
    }
    std::size_t written = 0;
    int error = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that takes nothing and reports no error is made an EIO; trying again could
            // loop for ever.
            error = n < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // The data is flushed before the folder's entry is, so that success means both the contents
    // and the name are on the disk.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    Close(fd);
    if (error != 0) {
        confined::Unlink(system.c_str());
        return Refuse(error);
    }
    FlushFolderOf(system.c_str());
    return true;
}

bool RenameConfined(const char* from, const char* to) {
    if (!Confined()) {
        return Refuse(EXDEV);
    }
    const std::string fromName = SystemOf(from);
    const std::string toName = SystemOf(to);
    std::string fromLeaf;
    std::string toLeaf;
    const int fromParent = OpenParent(fromName.c_str(), &fromLeaf);
    if (fromParent < 0) {
        return Refuse(errno);
    }
    const int toParent = OpenParent(toName.c_str(), &toLeaf);
    if (toParent < 0) {
        const int error = errno;
        ::close(fromParent);
        return Refuse(error);
    }
    // RENAME_NOREPLACE lets the kernel test for the target and move in one step. A look beforehand
    // would leave a gap in which another program could create the target and lose it.
    const int r =
        ::renameat2(fromParent, fromLeaf.c_str(), toParent, toLeaf.c_str(), RENAME_NOREPLACE);
    const int error = errno;
    ::close(fromParent);
    ::close(toParent);
    if (r != 0) {
        if (error == EEXIST) {
            Fail("a file of that name exists");
            return false;
        }
        return Refuse(error);
    }
    FlushFolderOf(toName.c_str());
    return true;
}

// Runs a program with the first root as its working folder and collects its output and errors, up
// to `limit` bytes for each stream. `started` stays false, with `failure` set, when it could not
// be launched.
ProgramRun RunInFolder(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment, std::size_t limit) {
    ProgramRun run;
    if (!Confined()) {
        run.failure = kOutsideFolder;
        return run;
    }
    std::vector<std::string> names;
    {
        std::string folders;
        // The other process gets the real names, one to a line, as ConfineAsAsked reads them:
        // "/srv/a/" and "/srv/b/" become "/srv/a/\n/srv/b/". This process's own folders are left
        // out.
        for (const Root& root : Confinement().roots) {
            if (!root.own) {
                folders += (folders.empty() ? "" : "\n") + root.real;
            }
        }
        names = environment;
        names.push_back(std::string(kConfinementVariable) + "=" + folders);
    }
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // envp holds pointers into `names`, as argv does into `program` and `args`, so none of these
    // strings may change before the spawn. The program sees just these variables and nothing else
    // of this process's environment.
    for (const std::string& name : names) {
        envp.push_back(const_cast<char*>(name.c_str()));
    }
    envp.push_back(nullptr);

    int out[2];
    int err[2];
    // The close-on-exec flag keeps the pipes out of programs started by other threads meanwhile;
    // the copies made by dup2 for the child do not carry it.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        run.failure = std::strerror(errno);
        return run;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        run.failure = std::strerror(errno);
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child. The change of folder must come before closefrom,
    // which closes the root's descriptor along with the pipe ends already copied to 1 and 2.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addfchdir_np(&actions, Confinement().roots.front().fd);
    // Nothing else of this process: every other descriptor, whatever its flags.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        run.failure = "cannot run " + program + ": " + std::strerror(spawned);
        return run;
    }
    run.started = true;
    // Both pipes are watched at once. Reading one to its end first could hang: the program would
    // block on the other once that pipe was full, and never close the first.
    pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&run.out, &run.err};
    int open = 2;
    char buffer[1 << 16];
    while (open > 0 && !run.overflowed) {
        if (::poll(streams, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, a hang-up included: the read then returns 0 and the
            // stream is closed. Setting its fd to -1 makes poll pass over it from then on.
            if (streams[i].fd < 0 || streams[i].revents == 0) {
                continue;
            }
            const ssize_t n = ::read(streams[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                ::close(streams[i].fd);
                streams[i].fd = -1;
                --open;
                continue;
            }
            // The chunk that would cross the limit is dropped whole, and the program is killed
            // below, since nobody would read the rest of its output.
            if (into[i]->size() + static_cast<std::size_t>(n) > limit) {
                run.overflowed = true;
                break;
            }
            into[i]->append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (run.overflowed) {
        ::kill(child, SIGKILL);
    }
    for (const pollfd& stream : streams) {
        if (stream.fd >= 0) {
            ::close(stream.fd);
        }
    }
    int status = 0;
    // Waiting after the streams are closed collects the child, so that it does not stay behind as
    // a zombie.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // -1 stands for "no exit code": the program was stopped for too much output or ended by a
    // signal.
    run.exitCode = !run.overflowed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

namespace testing {
// Passing false gives openat2 its turn again, unless an earlier call has found the system without
// it.
void WalkComponents(bool walk) { g_walk.store(walk); }
}  // namespace testing

}  // namespace filigra::platform
