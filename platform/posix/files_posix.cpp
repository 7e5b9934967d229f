// Files on posix: open(2) with an exclusive flock in place of a Win32 open without
// sharing, and CP932 names converted to UTF-8 for the system.
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/fault_injection.h"
#include "platform/files.h"

namespace filigra::platform {
namespace {

FileCallCounts g_counts;

// Failures armed by the tests (fault_injection.h); a negative count is disarmed.
std::int64_t g_writesBeforeFailure = -1;
bool g_failReplacements = false;
bool g_failSizeQueries = false;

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
// closed: the file is locked against every other opener, so the size query that follows
// an open needs no second fstat.
struct OpenedSize {
    int fd = -1;
    off_t size = 0;
};
OpenedSize g_openedSize;

int CountedOpen(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        ++g_counts.opens;
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool CountedClose(int fd) {
    ++g_counts.closes;
    // A close interrupted by a signal has still released the descriptor on Linux.
    return ::close(fd) == 0 || errno == EINTR;
}

}  // namespace

FileHandle OpenExisting(const char* path, FileAccess access) {
    const SystemName name(path);
    // O_NONBLOCK keeps a fifo from blocking the open.
    const int flags =
        (access == FileAccess::kReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int fd = CountedOpen(name.c_str(), flags);
    if (fd < 0) {
        return kInvalidFile;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        CountedClose(fd);  // a folder (or anything but a file) is not opened
        return kInvalidFile;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        CountedClose(fd);  // held open elsewhere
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
    const int fd =
        CountedOpen(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        return false;
    }
    return CountedClose(fd);
}

bool DeleteFileAt(const char* path) {
    const SystemName name(path);
    return ::unlink(name.c_str()) == 0;
}

bool ReplaceFileWith(const char* from, const char* to) {
    if (g_failReplacements) {
        return false;
    }
    const SystemName fromName(from);
    const SystemName toName(to);
    return std::rename(fromName.c_str(), toName.c_str()) == 0;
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
        errno = ENOSPC;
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
            break;
        }
        if (r == 0) {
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
    return CountedClose(static_cast<int>(file));
}

const FileCallCounts& CallCounts() { return g_counts; }

namespace testing {

void FailWritesAfter(std::int64_t n) { g_writesBeforeFailure = n < 0 ? -1 : n; }

void FailReplacements(bool fail) { g_failReplacements = fail; }

void FailSizeQueries(bool fail) { g_failSizeQueries = fail; }

void ClearFaults() {
    g_writesBeforeFailure = -1;
    g_failReplacements = false;
    g_failSizeQueries = false;
}

}  // namespace testing

}  // namespace filigra::platform
