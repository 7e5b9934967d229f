#include "render/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/tool_system.h"

namespace filigra::tools {

namespace {

std::string Reason() { return std::strerror(errno); }

// Writes all of `bytes` to the open descriptor; false with errno set on failure.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

}  // namespace

// Writes the bytes to `path`. Without `replace` the file must not exist: it is created
// only when absent, so nothing is ever overwritten. With `replace` the picture goes to a
// new file beside it that then takes its place, so the old file stays whole until the
// new one is complete. Empty on success, else the reason.
std::string WriteOutputFile(const std::string& path, const std::string& bytes, bool replace) {
    if (!replace) {
        const int fd = platform::OpenByName(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            return errno == EEXIST ? "exists (use --force to replace it)"
                                   : "cannot create: " + Reason();
        }
        const bool written = WriteAll(fd, bytes);
        const std::string reason = Reason();
        if (::close(fd) != 0 || !written) {
            platform::RemoveByName(path);
            return "cannot write: " + (written ? Reason() : reason);
        }
        return "";
    }
    std::string temporary = path + ".XXXXXX";
    const int fd = platform::MakeUniqueFile(&temporary);
    if (fd < 0) {
        return "cannot create a file beside it: " + Reason();
    }
    // mkstemp makes the file private; give it the permissions a new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    const bool written = WriteAll(fd, bytes);
    const std::string reason = Reason();
    if (::close(fd) != 0 || !written) {
        platform::RemoveByName(temporary);
        return "cannot write: " + (written ? Reason() : reason);
    }
    std::string renameReason;
    if (!platform::ReplaceByRename(temporary, path, &renameReason)) {
        platform::RemoveByName(temporary);
        return "cannot replace: " + renameReason;
    }
    return "";
}

}  // namespace filigra::tools
