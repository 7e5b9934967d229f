// Files on posix: open(2) with a flock in place of a Win32 share mode (shared for reading,
// exclusive for writing), and CP932 names converted to UTF-8 for the system.
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/confinement.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/posix/confinement_posix.h"
#include "platform/posix/utf8_to_cp932.h"

namespace filigra::platform {
namespace {

FileCallCounts g_counts;

// Failures armed by the tests (fault_injection.h); a negative count is disarmed.
std::int64_t g_writesBeforeFailure = -1;
bool g_failReplacements = false;
bool g_failSizeQueries = false;
bool g_failSyncs = false;
int g_lockFailure = 0;

// Why the last failing call of this thread failed: a text of this file's own or the
// system's, each thread its own (a studio writes its journal beside its requests: the one
// never gives its reason to the other).
thread_local const char* g_failure = "";

void Failed(const char* text) { g_failure = text; }

void Failed(int error) { Failed(std::strerror(error)); }

const char* const kHeldElsewhere = kHeldElsewhereText;
const char kNotAFile[] = "not a regular file";
const char kReadOnly[] = "read-only";
const char kRefusedByTest[] = "refused (a failure armed by a test)";
const char kNoCp932Name[] = "the file the link leads to has a name without a CP932 form";

// True when an armed write failure is due now; counts the writes until then.
bool WriteFailureDue() {
    if (g_writesBeforeFailure < 0) {
        return false;
    }
    if (g_writesBeforeFailure == 0) {
        return true;
    }
    --g_writesBeforeFailure;
    return false;
}

// Room for a name converted to UTF-8; a longer one cannot be passed to the system.
constexpr std::size_t kSystemNameSize = 4096;

// A CP932 name ready for the system: converted to UTF-8, or its raw bytes when it is
// pure ASCII or not valid CP932. A name whose conversion does not fit becomes the empty
// name, which opens nothing (its raw bytes would name another file).
class SystemName {
public:
    explicit SystemName(const char* name) : text_(name != nullptr ? name : "") {
        const std::size_t length = std::strlen(text_);
        bool ascii = true;
        for (std::size_t i = 0; i < length; ++i) {
            if (static_cast<unsigned char>(text_[i]) >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (ascii) {
            return;
        }
        iconv_t cd = iconv_open("UTF-8", "CP932");
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            return;
        }
        char* in = const_cast<char*>(text_);
        std::size_t inLeft = length;
        char* out = converted_;
        std::size_t outLeft = sizeof converted_ - 1;
        const std::size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
        const int error = errno;
        iconv_close(cd);
        if (r != static_cast<std::size_t>(-1) && inLeft == 0) {
            *out = '\0';
            text_ = converted_;
        } else if (r == static_cast<std::size_t>(-1) && error == E2BIG) {
            text_ = "";
        }
    }
    SystemName(const SystemName&) = delete;
    SystemName& operator=(const SystemName&) = delete;

    const char* c_str() const { return text_; }

private:
    const char* text_;
    char converted_[kSystemNameSize];
};

// The size seen by the last successful open, kept until that descriptor is written or
// closed: the file is locked against every writer (a reader's lock is shared only with
// other readers), so the size query that follows an open needs no second fstat.
struct OpenedSize {
    int fd = -1;
    off_t size = 0;
};
OpenedSize g_openedSize;

// Every open of a name goes through here: beneath the confined folders while a
// confinement is on (confinement.h).
int CountedOpen(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        ++g_counts.opens;
        fd = confined::On() ? confined::Open(path, flags, mode) : ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Failed(confined::On() ? confined::Reason(errno) : std::strerror(errno));
    }
    return fd;
}

bool CountedClose(int fd) {
    ++g_counts.closes;
    // A close interrupted by a signal has still released the descriptor on Linux.
    if (::close(fd) == 0 || errno == EINTR) {
        return true;
    }
    Failed(errno);
    return false;
}

// fsync(2) of `fd`, again when a signal interrupts it. Counted only once the system has
// said that the data is on the disk, so that the count stands for flushes done.
bool CountedFsync(int fd) {
    for (;;) {
        if (::fsync(fd) == 0) {
            ++g_counts.syncs;
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// Closes a descriptor that holds its file's lock, giving the lock up first. A close alone
// ends the lock only with the last reference to the open file, and others take such
// references for a moment (any process that reads /proc/PID/fd, lsof among them): the file
// would still seem held open elsewhere to this process's next open of it.
bool UnlockAndClose(int fd) {
    ::flock(fd, LOCK_UN);
    return CountedClose(fd);
}

// Waits for the data of `fd` to reach the disk.
bool Sync(int fd) {
    if (g_failSyncs) {
        Failed(EIO);
        return false;
    }
    if (!CountedFsync(fd)) {
        Failed(errno);
        return false;
    }
    return true;
}

// The folder part of a system name, with its final '/' (the empty text without one), into
// `out` (kSystemNameSize bytes).
void FolderOf(const char* name, char* out) {
    const char* slash = std::strrchr(name, '/');
    const std::size_t length = slash != nullptr ? static_cast<std::size_t>(slash - name) + 1 : 0;
    std::memcpy(out, name, length);
    out[length] = '\0';
}

// Flushes the folder that holds `name`, so that a name just moved into it survives a power
// cut. A folder that cannot be opened or flushed (some file systems refuse) is let be.
void SyncFolderOf(const char* name) {
    char folder[kSystemNameSize];
    FolderOf(name, folder);
    const int fd = CountedOpen(folder[0] != '\0' ? folder : ".",
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        CountedFsync(fd);
        CountedClose(fd);
    }
}

// A UTF-8 system name as a CP932 library name in `out` (`size` bytes): converted, or its
// raw bytes when it does not convert. False unless the library name leads back to exactly
// this system name.
bool LibraryName(const char* system, char* out, std::size_t size) {
    const std::size_t length = std::strlen(system);
    bool ascii = true;
    for (std::size_t i = 0; i < length; ++i) {
        ascii = ascii && static_cast<unsigned char>(system[i]) < 0x80;
    }
    const bool done = !ascii && Utf8ToCp932(system, length, out, size);
    if (!done) {
        if (length >= size) {
            Failed(ENAMETOOLONG);
            return false;
        }
        std::memcpy(out, system, length + 1);
    }
    const SystemName back(out);
    if (std::strcmp(back.c_str(), system) != 0) {
        Failed(kNoCp932Name);
        return false;
    }
    return true;
}

// How a file is held: LOCK_SH beside other readers, LOCK_EX (for writing) beside nobody.
enum class Hold { kShared, kExclusive };

// Keeps the open `fd` when it is a regular file that no other open stands against, locked
// for this process as `hold` says, with its description in *info; otherwise closes it.
// False when closed. The lock refused with EWOULDBLOCK is another holder; any other
// refusal (no memory for the lock, a file system without locks) is told as the system
// tells it.
bool HoldRegularFile(int fd, Hold hold, struct stat* info) {
    if (::fstat(fd, info) != 0) {
        const int error = errno;
        CountedClose(fd);
        Failed(error);
        return false;
    }
    if (!S_ISREG(info->st_mode)) {
        CountedClose(fd);  // a folder (or anything but a file) is not opened
        Failed(kNotAFile);
        return false;
    }
    int r = -1;
    int error = g_lockFailure;
    if (error == 0) {
        do {
            r = ::flock(fd, (hold == Hold::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB);
        } while (r != 0 && errno == EINTR);
        error = errno;
    }
    if (r != 0) {
        CountedClose(fd);
        if (error == EWOULDBLOCK) {
            Failed(kHeldElsewhere);
        } else {
            Failed(error);
        }
        return false;
    }
    return true;
}

}  // namespace

namespace confined {
void NoteFailure(const char* text) { Failed(text); }
}  // namespace confined

FileHandle OpenExisting(const char* path, FileAccess access) {
    const SystemName name(path);
    // O_NONBLOCK keeps a fifo from blocking the open.
    const int flags =
        (access == FileAccess::kReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // A file this process has just made confined is handed over as it was made.
    const int kept = confined::On() ? confined::TakeKept(name.c_str()) : -1;
    const int fd = kept >= 0 ? kept : CountedOpen(name.c_str(), flags);
    if (fd < 0) {
        return kInvalidFile;
    }
    struct stat info;
    if (!HoldRegularFile(fd, access == FileAccess::kRead ? Hold::kShared : Hold::kExclusive,
                         &info)) {
        return kInvalidFile;
    }
    // O_NONBLOCK stays set: it has no effect on reads and writes of a regular file, and
    // clearing it would cost two more system calls on every open.
    g_openedSize.fd = fd;
    g_openedSize.size = info.st_size;
    return static_cast<FileHandle>(fd);
}

bool CreateExclusive(const char* path) {
    const SystemName name(path);
    if (confined::On()) {
        // Kept open for the open of its name that follows: written through this descriptor.
        const int made = CountedOpen(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        if (made < 0) {
            return false;
        }
        confined::Keep(name.c_str(), made);
        return true;
    }
    const int fd =
        CountedOpen(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        return false;
    }
    return CountedClose(fd);
}

bool DeleteFileAt(const char* path) {
    const SystemName name(path);
    if (confined::On()) {
        if (confined::Unlink(name.c_str()) == 0) {
            return true;
        }
        Failed(confined::Reason(errno));
        return false;
    }
    if (::unlink(name.c_str()) == 0) {
        return true;
    }
    Failed(errno);
    return false;
}

bool ReplaceFileWith(const char* from, const char* to) {
    if (g_failReplacements) {
        Failed(kRefusedByTest);
        return false;
    }
    const SystemName fromName(from);
    const SystemName toName(to);
    if (confined::On()) {
        if (confined::Rename(fromName.c_str(), toName.c_str()) != 0) {
            Failed(confined::Reason(errno));
            return false;
        }
        return true;  // the folder flushed
    }
    if (std::rename(fromName.c_str(), toName.c_str()) != 0) {
        Failed(errno);
        return false;
    }
    SyncFolderOf(toName.c_str());
    return true;
}

bool SyncFile(FileHandle file) {
    if (file < 0) {
        Failed(EBADF);
        return false;
    }
    return Sync(static_cast<int>(file));
}

bool FindSaveTarget(const char* path, char* real, std::size_t size) {
    if (path == nullptr || real == nullptr || size == 0) {
        return false;
    }
    const SystemName name(path);
    if (confined::On()) {
        // Confined, no link is followed: the save writes the name itself, or nothing.
        struct stat info;
        const int examined = confined::Examine(name.c_str(), &info);
        if (examined == 0 && S_ISLNK(info.st_mode)) {
            Failed(kLinkRefused);
            return false;
        }
        if (examined != 0 && errno != ENOENT) {
            Failed(confined::Reason(errno));
            return false;
        }
    }
    // The name itself is the target when no link is followed (confined, or none there).
    const bool follow = !confined::On();
    char current[kSystemNameSize];
    const std::size_t nameLength = std::strlen(name.c_str());
    if (nameLength == 0 || nameLength >= sizeof current) {
        Failed(ENAMETOOLONG);
        return false;
    }
    std::memcpy(current, name.c_str(), nameLength + 1);
    // As many links as the system itself follows in one open.
    constexpr int kMostLinks = 40;
    bool followed = false;
    for (int hop = 0; follow; ++hop) {
        struct stat info;
        if (::lstat(current, &info) != 0 || !S_ISLNK(info.st_mode)) {
            break;  // a file, a folder, or nothing yet: what the save writes
        }
        if (hop == kMostLinks) {
            Failed(ELOOP);
            return false;
        }
        char link[kSystemNameSize];
        const ssize_t length = ::readlink(current, link, sizeof link);
        if (length < 0) {
            Failed(errno);
            return false;
        }
        char folder[kSystemNameSize];
        FolderOf(current, folder);
        const std::size_t folderLength = link[0] == '/' ? 0 : std::strlen(folder);
        if (length == 0 || folderLength + static_cast<std::size_t>(length) >= sizeof current) {
            Failed(length == 0 ? ENOENT : ENAMETOOLONG);
            return false;
        }
        // A relative link leads on from the folder that holds it.
        std::memcpy(current + folderLength, link, static_cast<std::size_t>(length));
        current[folderLength + static_cast<std::size_t>(length)] = '\0';
        followed = true;
    }
    if (!followed) {
        const std::size_t length = std::strlen(path);
        if (length >= size) {
            Failed(ENAMETOOLONG);
            return false;
        }
        std::memcpy(real, path, length + 1);
        return true;
    }
    return LibraryName(current, real, size);
}

bool OpenReplaced(const char* path, ReplacedFile* old) {
    if (old == nullptr) {
        return false;
    }
    *old = ReplacedFile();
    const SystemName name(path);
    // Write access is what the save needs of the old file, and what a save in place uses.
    // The name is no link any more (FindSaveTarget followed them); one put there since is
    // not followed.
    const int fd =
        CountedOpen(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return true;
        }
        struct stat info;
        const int examined = confined::On() ? confined::Examine(name.c_str(), &info)
                                            : ::stat(name.c_str(), &info);
        if (confined::On() && (error == EMLINK || error == ELOOP || error == EXDEV)) {
            Failed(confined::Reason(error));  // other names, a link, outside the folder
        } else if (error == EACCES && examined == 0 && S_ISREG(info.st_mode) &&
                   (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            Failed(kReadOnly);
        } else if (error == EISDIR || error == ENXIO || error == ELOOP) {
            Failed(kNotAFile);  // a folder, a fifo without a reader, a link put in place
        }
        return false;
    }
    struct stat info;
    if (!HoldRegularFile(fd, Hold::kExclusive, &info)) {
        return false;
    }
    old->exists = true;
    old->inPlace = info.st_nlink > 1;
    old->held = static_cast<FileHandle>(fd);
    old->permissions = static_cast<std::uint32_t>(info.st_mode & 07777);
    old->owner = static_cast<std::uint32_t>(info.st_uid);
    old->group = static_cast<std::uint32_t>(info.st_gid);
    return true;
}

bool MatchReplaced(const char* /*name*/, FileHandle file, ReplacedFile* old) {
    if (old == nullptr || !old->exists) {
        return true;
    }
    const int fd = static_cast<int>(file);
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        Failed(errno);
        return false;
    }
    // Owner first: a change of owner clears the set-id bits, which the mode then restores.
    const auto owner = static_cast<uid_t>(old->owner);
    const auto group = static_cast<gid_t>(old->group);
    if ((info.st_uid != owner || info.st_gid != group) && ::fchown(fd, owner, group) != 0) {
        old->inPlace = true;  // not ours to give: the old file itself takes the bytes
    }
    if (::fchmod(fd, static_cast<mode_t>(old->permissions)) != 0) {
        Failed(errno);
        return false;
    }
    return true;
}

bool WriteInPlace(const char* from, const char* /*to*/, ReplacedFile* old, bool* changed) {
    if (changed != nullptr) {
        *changed = false;
    }
    if (old == nullptr || old->held < 0) {
        Failed(EBADF);
        return false;
    }
    const int to = static_cast<int>(old->held);
    const SystemName name(from);
    const int source = CountedOpen(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (source < 0) {
        return false;
    }
    struct stat info;
    bool ok = ::fstat(source, &info) == 0;
    if (!ok) {
        Failed(errno);
    }
    // Room for every byte first, so that a full disk (or the owner's full quota) is found
    // before the old file is touched. A file system without the call goes on without it.
    if (ok && info.st_size > 0) {
        const int r = ::fallocate(to, FALLOC_FL_KEEP_SIZE, 0, info.st_size);
        if (r != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
            Failed(errno);
            ok = false;
        }
    }
    char buffer[8192];
    off_t offset = 0;
    while (ok && offset < info.st_size) {
        ssize_t got;
        do {
            ++g_counts.reads;
            got = ::pread(source, buffer, sizeof buffer, offset);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            Failed(got < 0 ? errno : EIO);  // the new file shrank: it is no longer whole
            ok = false;
            break;
        }
        ssize_t done = 0;
        while (ok && done < got) {
            ++g_counts.writes;
            if (WriteFailureDue()) {
                Failed(ENOSPC);
                ok = false;
                break;
            }
            const ssize_t r =
                ::pwrite(to, buffer + done, static_cast<std::size_t>(got - done), offset + done);
            if (r < 0 && errno == EINTR) {
                continue;
            }
            if (r > 0 && changed != nullptr) {
                *changed = true;
            }
            if (r <= 0) {
                Failed(r < 0 ? errno : EIO);
                ok = false;
                break;
            }
            done += r;
        }
        offset += done;
    }
    if (ok && ::ftruncate(to, info.st_size) != 0) {
        Failed(errno);
        ok = false;
    }
    if (ok && changed != nullptr) {
        *changed = true;  // also when only the length changed
    }
    ok = ok && Sync(to);
    CountedClose(source);
    return ok;
}

void ReleaseReplaced(ReplacedFile* old) {
    if (old == nullptr) {
        return;
    }
    if (old->held >= 0) {
        UnlockAndClose(static_cast<int>(old->held));
    }
    *old = ReplacedFile();
}

std::uint32_t FileSize(FileHandle file, std::uint32_t* high) {
    struct stat info;
    off_t fileSize = 0;
    if (!g_failSizeQueries && file >= 0 && static_cast<int>(file) == g_openedSize.fd) {
        fileSize = g_openedSize.size;
    } else if (g_failSizeQueries || file < 0 || ::fstat(static_cast<int>(file), &info) != 0) {
        fileSize = -1;
    } else {
        fileSize = info.st_size;
    }
    if (fileSize < 0) {
        if (high != nullptr) {
            *high = 0;
        }
        return kInvalidFileSize;
    }
    const auto size = static_cast<std::uint64_t>(fileSize);
    if (high != nullptr) {
        *high = static_cast<std::uint32_t>(size >> 32);
    }
    return static_cast<std::uint32_t>(size & 0xFFFFFFFFu);
}

bool ReadFrom(FileHandle file, void* buffer, std::uint32_t length, std::uint32_t* got) {
    if (got != nullptr) {
        *got = 0;
    }
    if (file < 0 || (buffer == nullptr && length > 0)) {
        return false;
    }
    ssize_t r;
    do {
        ++g_counts.reads;
        r = ::read(static_cast<int>(file), buffer, length);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        Failed(errno);
        return false;
    }
    if (got != nullptr) {
        *got = static_cast<std::uint32_t>(r);
    }
    return true;
}

bool WriteTo(FileHandle file, const void* bytes, std::uint32_t length, std::uint32_t* written) {
    if (written != nullptr) {
        *written = 0;
    }
    if (file < 0 || (bytes == nullptr && length > 0)) {
        return false;
    }
    if (WriteFailureDue()) {
        ++g_counts.writes;
        Failed(ENOSPC);
        return false;
    }
    if (static_cast<int>(file) == g_openedSize.fd) {
        g_openedSize.fd = -1;  // the size may change now
    }
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::uint32_t done = 0;
    while (done < length) {
        ++g_counts.writes;
        const ssize_t r = ::write(static_cast<int>(file), p + done, length - done);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            Failed(errno);
            break;
        }
        if (r == 0) {
            Failed(ENOSPC);
            break;
        }
        done += static_cast<std::uint32_t>(r);
    }
    if (written != nullptr) {
        *written = done;
    }
    return done == length;
}

bool CloseFile(FileHandle file) {
    if (file < 0) {
        return false;
    }
    if (static_cast<int>(file) == g_openedSize.fd) {
        g_openedSize.fd = -1;  // the descriptor may be reused for another file
    }
    return UnlockAndClose(static_cast<int>(file));
}

const FileCallCounts& CallCounts() { return g_counts; }

const char* LastFileError() { return g_failure; }

bool LastFileHeldElsewhere() { return LastFileError() == kHeldElsewhere; }

namespace testing {

void FailWritesAfter(std::int64_t n) { g_writesBeforeFailure = n < 0 ? -1 : n; }

void FailReplacements(bool fail) { g_failReplacements = fail; }

void FailSizeQueries(bool fail) { g_failSizeQueries = fail; }

void FailSyncs(bool fail) { g_failSyncs = fail; }

void FailLocksWith(int error) { g_lockFailure = error; }

void ClearFaults() {
    g_writesBeforeFailure = -1;
    g_failReplacements = false;
    g_failSizeQueries = false;
    g_failSyncs = false;
    g_lockFailure = 0;
}

}  // namespace testing

}  // namespace filigra::platform
