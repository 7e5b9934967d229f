// The served folder on posix: names opened relative to the folder's descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "studio/security.h"

namespace filigra::studio {

namespace {

// The folder's descriptor as the system calls take it.
int Dir(std::intptr_t fd) { return static_cast<int>(fd); }

// Why what the name holds is not a plain file.
std::string KindReason(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "the name is a folder, not a plain file";
    }
    if (S_ISFIFO(mode)) {
        return "the name is a FIFO (a named pipe), not a plain file";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "the name is a device, not a plain file";
    }
    return "the name is not a plain file";
}

// Reads errno when called, so it belongs right after the failing call, before another one can
// change the value.
std::string SystemReason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

ServedFolder::ServedFolder(const std::string& folder) {
    // A failed opening is not reported here: fd_ stays negative, and Resolve and Create refuse on
    // it later.
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr),
                                                     &std::free);
    // The resolved path ends in "/" so that Resolve can compare link targets with it as a prefix.
    // realpath allocates the text itself, hence the release with free.
    real_ = real ? std::string(real.get()) + "/" : folder;
}

ServedFolder::~ServedFolder() {
    if (fd_ >= 0) {
        ::close(Dir(fd_));
    }
}

// For a plain file `entry` is the name itself; for a link it is the name of the file in the folder
// where the link finally ends.
bool ServedFolder::Resolve(const std::string& name, std::string* entry, std::string* reason) const {
    reason->clear();
    if (fd_ < 0) {
        *reason = "the served folder cannot be opened";
        return false;
    }
    struct stat info;
    if (::fstatat(Dir(fd_), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // A missing name is the one failure that leaves the reason empty, which Rename turns into
        // 404.
        if (errno != ENOENT) {
            *reason = SystemReason("the file cannot be examined");
        }
        return false;
    }
    *entry = name;
    if (S_ISLNK(info.st_mode)) {
        // Where the link leads now, every link on the way followed.
        std::unique_ptr<char, decltype(&std::free)> real(
            ::realpath((real_ + name).c_str(), nullptr), &std::free);
        if (!real) {
            *reason = "the name is a broken link";
            return false;
        }
        const std::string target = real.get();
        // The closing "/" of real_ matters: for "/srv/a/", the target "/srv/ab/x.json" does not
        // match, while "/srv/a/x.json" does and gives the entry "x.json".
        if (target.compare(0, real_.size(), real_) != 0) {
            *reason = "the name is a link that leads out of the served folder";
            return false;
        }
        // A further "/" after the prefix means a sub-folder, as in "/srv/a/sub/x.json".
        if (target.find('/', real_.size()) != std::string::npos) {
            *reason =
                "the name is a link to a file in a sub-folder: only files of the served folder "
                "itself can be opened";
            return false;
        }
        *entry = target.substr(real_.size());
        // Fills `info` again, so that the test below judges the target and not the link.
        if (::fstatat(Dir(fd_), entry->c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            *reason = "the name is a broken link";
            return false;
        }
    }
    if (!S_ISREG(info.st_mode)) {
        *reason = KindReason(info.st_mode);
        return false;
    }
    return true;
}

// Gives a descriptor that the caller must close, or -1 with the reason, which is empty for a
// missing file.
std::intptr_t ServedFolder::OpenChecked(const std::string& name, std::string* reason) const {
    std::string entry;
    if (!Resolve(name, &entry, reason)) {
        return -1;
    }
    // The entry is opened as it is now: a link swapped in since is refused, and a FIFO
    // does not hold the opening.
    const int fd = ::openat(Dir(fd_), entry.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *reason = errno == ELOOP ? std::string("the name became a link while it was opened")
                                 : SystemReason("the file cannot be opened");
        return -1;
    }
    struct stat info;
    // Asks about the open descriptor, not the name, so the answer holds for the very file that
    // will be read.
    if (::fstat(fd, &info) != 0) {
        *reason = SystemReason("the file cannot be examined");
        ::close(fd);
        return -1;
    }
    // Repeated after Resolve because the entry may have been replaced in between, and a
    // non-blocking opening of a FIFO succeeds.
    if (!S_ISREG(info.st_mode)) {
        *reason = KindReason(info.st_mode);
        ::close(fd);
        return -1;
    }
    return fd;
}

// `bytes` is the whole file only when the result is true: a read that fails midway leaves the part
// already read.
bool ServedFolder::Read(const std::string& name, std::string* bytes, std::string* reason) const {
    bytes->clear();
    const int fd = static_cast<int>(OpenChecked(name, reason));
    if (fd < 0) {
        return false;
    }
    char buffer[1 << 16];
    // A read may give less than the buffer holds, so only 0 marks the end. A file of 150000 bytes
    // takes at least three reads, then the one that gives 0.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *reason = SystemReason("the file cannot be read");
            ::close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        bytes->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

int ServedFolder::Rename(const std::string& from, const std::string& to,
                         std::string* reason) const {
    std::string entry;
    if (!Resolve(from, &entry, reason)) {
        if (reason->empty()) {
            *reason = "no such file in the folder";
            return 404;
        }
        return 400;
    }
    // Uses `from` and not `entry`, so a link is renamed itself and its target keeps its name. The
    // flag makes the system refuse an existing `to` in the same step as the rename.
    if (::renameat2(Dir(fd_), from.c_str(), Dir(fd_), to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) {
            *reason = "a file of that name exists";
            return 409;
        }
        *reason = SystemReason("the file cannot be renamed");
        return 500;
    }
    ::fsync(Dir(fd_));
    return 0;
}

int ServedFolder::Create(const std::string& name, const std::string& bytes,
                         std::string* reason) const {
    if (fd_ < 0) {
        *reason = "the served folder cannot be opened";
        return 500;
    }
    // O_EXCL makes the check and the creation one step: any existing name, even a dangling link,
    // fails with EEXIST.
    const int fd = ::openat(Dir(fd_), name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) {
            *reason = "a file of that name exists";
            return 409;
        }
        *reason = SystemReason("the file cannot be made");
        return 500;
    }
    std::size_t written = 0;
    // A write may take only part of the bytes, so each round goes on from `written`. Empty content
    // skips the loop and leaves an empty file.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The unfinished file is removed again, so that a failed call does not leave the name
        // taken by partial content.
        if (n <= 0) {
            *reason = SystemReason("the file cannot be written");
            ::close(fd);
            ::unlinkat(Dir(fd_), name.c_str(), 0);
            return 500;
        }
        written += static_cast<std::size_t>(n);
    }
    // Writes can succeed while the data is only in memory; this call brings out a late storage
    // failure, which removes the file as well.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced) {
        *reason = SystemReason("the file cannot be written");
        ::unlinkat(Dir(fd_), name.c_str(), 0);
        return 500;
    }
    ::fsync(Dir(fd_));
    return 0;
}

}  // namespace filigra::studio
