/*
 * Makes random tokens, compares secrets, matches Host and Origin headers against a fixed list, and
 * keeps file names inside one folder. A name meets two separate gates: CheckName judges its text,
 * its CP932 form and what the path holds at that moment; ServedFolder judges a name again when the
 * bytes are wanted, Read going through OpenChecked and that through Resolve. Both take a link only
 * when its real target lies directly in the folder, and both need the folder's real path to end in
 * "/". A refusal is false with a sentence in `reason`.
 */
#include "studio/security.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/file_path.h"

namespace filigra::studio {

namespace {

// Both sources may hand over fewer bytes than asked for, so each loop asks for the rest until
// `size` is reached. A call broken off by a signal (EINTR) is repeated; another error, or 0 bytes,
// ends that source.
bool FillRandom(unsigned char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::getrandom(buffer + done, size - done, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (done == size) {
        return true;
    }
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The file starts over at byte 0, so the whole buffer comes from one source even when
    // getrandom had filled part of it.
    done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == size;
}

// Folds A to Z alone, whatever the locale; bytes from 0x80 up must match exactly.
bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y) {
            return false;
        }
    }
    return true;
}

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

// Reads errno, so it must run before anything that may change it: the callers build the reason
// first and close the descriptor after.
std::string SystemReason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// The trail range overlaps ASCII: 0x5C, the backslash, is also the second half of some characters,
// as in 0x95 0x5C. What a byte means thus depends on the one before it.
bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

}  // namespace

bool MakeToken(std::string* token) {
    unsigned char bytes[kTokenBytes];
    if (!FillRandom(bytes, sizeof bytes)) {
        return false;
    }
    static const char kHex[] = "0123456789abcdef";
    token->clear();
    // The high half goes first: the byte 0xA7 becomes "a7".
    for (const unsigned char b : bytes) {
        token->push_back(kHex[b >> 4]);
        token->push_back(kHex[b & 0xF]);
    }
    return true;
}

// Differences are gathered with OR instead of ending the loop at the first one. Unequal lengths
// set `diff` beforehand, and only the shorter length is walked, so neither text is read past its
// end.
bool SameSecret(const std::string& a, const std::string& b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    // Two empty texts give false, so a secret that was never set matches nothing.
    return diff == 0 && !a.empty();
}

HostGuard::HostGuard(std::string bindAddress, int port) : port_(port) {
    const std::string p = ":" + std::to_string(port);
    hosts_ = {"127.0.0.1" + p, "localhost" + p};
    if (!bindAddress.empty() && bindAddress != "127.0.0.1" && bindAddress != "localhost") {
        // An address with a colon is IPv6 and needs brackets to set it apart from the port: "::1"
        // with port 8080 becomes "[::1]:8080".
        hosts_.push_back(bindAddress.find(':') != std::string::npos ? "[" + bindAddress + "]" + p
                                                                    : bindAddress + p);
    }
}

// The whole text must match, port included: with port 8080, "LOCALHOST:8080" passes and
// "localhost" alone does not.
bool HostGuard::HostAllowed(const std::string& host) const {
    for (const std::string& allowed : hosts_) {
        if (EqualsIgnoringAsciiCase(host, allowed)) {
            return true;
        }
    }
    return false;
}

bool HostGuard::OriginAllowed(const std::string& origin) const {
    for (const std::string& allowed : hosts_) {
        if (EqualsIgnoringAsciiCase(origin, "http://" + allowed)) {
            return true;
        }
    }
    return false;
}

bool IsValidCp932(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (IsLeadByte(b)) {
            if (i + 1 >= bytes.size() || !IsTrailByte(static_cast<unsigned char>(bytes[i + 1]))) {
                return false;
            }
            // The trail byte is stepped over; judged as the start of a character it could pass for
            // a lead byte and shift the pairs after it.
            ++i;
        } else if (b == 0x80 || b == 0xA0 || b >= 0xFD) {
            return false;
        }
    }
    return true;
}

ServedFolder::ServedFolder(const std::string& folder) {
    // O_DIRECTORY makes the open fail on anything but a folder; fd_ is then negative and Resolve
    // refuses each name.
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr),
                                                     &std::free);
    // The closing "/" matters to the prefix test in Resolve: without it "/srv/art" would also
    // match "/srv/art2/a.KSP".
    real_ = real ? std::string(real.get()) + "/" : folder;
}

ServedFolder::~ServedFolder() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool ServedFolder::Resolve(const std::string& name, std::string* entry, std::string* reason) const {
    reason->clear();
    if (fd_ < 0) {
        *reason = "the served folder cannot be opened";
        return false;
    }
    struct stat info;
    // AT_SYMLINK_NOFOLLOW reports a link as a link, so that its target can be judged below. ENOENT
    // alone leaves the reason empty, which tells a missing file from a refused one.
    if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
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
        if (target.compare(0, real_.size(), real_) != 0) {
            *reason = "the name is a link that leads out of the served folder";
            return false;
        }
        // What follows the real path must be one bare name. With real_ "/srv/art/", the target
        // "/srv/art/b.KSP" gives the entry "b.KSP", while "/srv/art/old/b.KSP" has a further "/"
        // and is refused.
        if (target.find('/', real_.size()) != std::string::npos) {
            *reason =
                "the name is a link to a file in a sub-folder: only files of the served folder "
                "itself can be opened";
            return false;
        }
        *entry = target.substr(real_.size());
        // `info` still describes the link; it is filled again so that the kind test below judges
        // the target.
        if (::fstatat(fd_, entry->c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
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

// The descriptor returned belongs to the caller, who must close it; -1 stands for a missing or
// refused file.
int ServedFolder::OpenChecked(const std::string& name, std::string* reason) const {
    std::string entry;
    if (!Resolve(name, &entry, reason)) {
        return -1;
    }
    // The entry is opened as it is now: a link swapped in since is refused, and a FIFO
    // does not hold the opening.
    const int fd =
        ::openat(fd_, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *reason = errno == ELOOP ? std::string("the name became a link while it was opened")
                                 : SystemReason("the file cannot be opened");
        return -1;
    }
    struct stat info;
    // The kind is tested once more on the descriptor, since the name may have come to hold
    // something else between Resolve and the opening.
    if (::fstat(fd, &info) != 0) {
        *reason = SystemReason("the file cannot be examined");
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        *reason = KindReason(info.st_mode);
        ::close(fd);
        return -1;
    }
    return fd;
}

// A missing or refused file leaves `bytes` empty; a read that fails midway leaves the part that
// came before.
bool ServedFolder::Read(const std::string& name, std::string* bytes, std::string* reason) const {
    bytes->clear();
    const int fd = OpenChecked(name, reason);
    if (fd < 0) {
        return false;
    }
    char buffer[1 << 16];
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

const char* ExtensionOf(FileKind kind) {
    return kind == FileKind::kPattern ? ".KSP" : kind == FileKind::kScene ? ".json" : ".KZS";
}

bool HasExtension(const std::string& name, FileKind kind) {
    const std::string ext = ExtensionOf(kind);
    // The name must be longer than the extension, so ".KSP" alone is refused and the substr cannot
    // start before the text.
    return name.size() > ext.size() &&
           EqualsIgnoringAsciiCase(name.substr(name.size() - ext.size()), ext);
}

// The tests of the text come first and the disk is asked last. `out` is written only when they
// have all passed, so a refusal leaves it as it was.
bool CheckName(const std::string& utf8, FileKind kind, const std::string& folder,
               const std::string& folderCp932, const std::string& folderReal,
               const TextCodec& codec, CheckedName* out, std::string* reason) {
    const char* what = kind == FileKind::kPattern ? "pattern"
                       : kind == FileKind::kScene ? "scene"
                                                  : "definition";
    if (utf8.empty()) {
        *reason = "the name is empty";
        return false;
    }
    // Testing single bytes suits UTF-8, where each byte of a multi-byte character is 0x80 or more.
    // On the CP932 form the same test would mistake a trail byte 0x5C for a backslash.
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0) {
            *reason = "the name holds a NUL byte";
            return false;
        }
        if (b < 0x20 || b == 0x7F) {
            *reason = "the name holds a control character";
            return false;
        }
        if (c == '/' || c == '\\') {
            *reason =
                "the name holds a folder separator: only files of the served folder "
                "itself can be opened";
            return false;
        }
        if (c == ':') {
            *reason =
                "the name holds a ':' (a drive letter or stream): only files of the "
                "served folder can be opened";
            return false;
        }
    }
    if (utf8.find("..") != std::string::npos) {
        *reason = "the name holds '..': only files of the served folder can be opened";
        return false;
    }
    if (!HasExtension(utf8, kind)) {
        *reason = std::string("a ") + what + " file's name ends in " + ExtensionOf(kind);
        return false;
    }
    std::string cp932;
    if (!codec.toCp932(utf8, &cp932) || !IsValidCp932(cp932)) {
        *reason =
            "the name is not valid UTF-8 or has characters that the library's code "
            "page (CP932) cannot hold";
        return false;
    }
    const std::string path = folder + utf8;
    const std::string library = folderCp932 + cp932;
    // The CP932 path is measured, not the UTF-8 one: a kanji takes 2 bytes there against 3.
    // Equality is refused too, so the longest path taken has kPathSize - 1 bytes.
    if (library.size() >= kPathSize) {
        *reason = "the name is too long: the folder and the name must fit the library's " +
                  std::to_string(kPathSize - 1) + " bytes";
        return false;
    }
    struct stat info;
    // A name that the folder does not hold yet passes on its text alone.
    if (::lstat(path.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                             &std::free);
            const std::string target = real ? std::string(real.get()) : std::string();
            if (target.empty() || target.compare(0, folderReal.size(), folderReal) != 0 ||
                target.find('/', folderReal.size()) != std::string::npos) {
                *reason = "the name is a link that leads out of the served folder";
                return false;
            }
            // stat follows the link, so `info` now describes the target and the plain-file test
            // below applies to it.
            if (::stat(path.c_str(), &info) != 0) {
                *reason = "the name is a broken link";
                return false;
            }
        }
        if (!S_ISREG(info.st_mode)) {
            *reason = "the name is not a plain file";
            return false;
        }
    }
    out->utf8 = utf8;
    out->cp932 = cp932;
    out->path = path;
    out->library = library;
    return true;
}

}  // namespace filigra::studio
