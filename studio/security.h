// The studio's guards: the access token, the Host and Origin checks of a server that
// every page of the user's browser can reach, and file names kept inside the served
// folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace filigra::studio {

// Bytes of randomness in an access token (256 bits, shown as 64 hex digits).
constexpr std::size_t kTokenBytes = 32;

// A fresh token from the system's secure random source (getrandom, else /dev/urandom);
// false when neither gives enough bytes.
bool MakeToken(std::string* token);

// Equal texts, compared in a time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b);

// The hosts a request may name in its Host header: the loopback address and localhost
// with the server's port, and the listening address when it is another.
class HostGuard {
public:
    HostGuard(std::string bindAddress, int port);
    bool HostAllowed(const std::string& host) const;
    // An Origin header of the server's own page.
    bool OriginAllowed(const std::string& origin) const;
    int Port() const { return port_; }

private:
    std::vector<std::string> hosts_;
    int port_;
};

// The kinds of file the studio opens.
enum class FileKind { kPattern, kDefinition, kScene };

// A name from a request, checked: its CP932 bytes and the full path of the file in the
// served folder, as the system names it (UTF-8) and as the library names it (CP932; the
// library's posix files convert it back).
struct CheckedName {
    std::string utf8;
    std::string cp932;
    std::string path;     // the folder's system path + utf8
    std::string library;  // the folder's CP932 path + cp932
};

// Conversions between the page's UTF-8 and the library's CP932.
struct TextCodec {
    // False when the text is not valid UTF-8 or holds a character CP932 cannot hold.
    std::function<bool(const std::string& utf8, std::string* cp932)> toCp932;
    // Bytes that do not convert are shown escaped.
    std::function<std::string(const std::string& cp932)> toUtf8;
};

// Whether the CP932 bytes are well formed (lead bytes followed by a valid trail byte).
bool IsValidCp932(const std::string& bytes);

// Checks a file name from a request against the served folder (its system path and its
// CP932 path, both ending in "/"): a plain name of the given kind, no folder parts, no
// "..", no drive letter, no control byte, representable in CP932 with one spelling (the
// CP932 name leads back to exactly this name), short enough for the library's paths.
// False with a reason for a person. What the name is on the disk is the confinement's to
// judge when the file is used.
bool CheckName(const std::string& utf8, FileKind kind, const std::string& folder,
               const std::string& folderCp932, const TextCodec& codec, CheckedName* out,
               std::string* reason);

// Why a link is refused, and why a file with other names is only read.
inline constexpr const char kLinkReason[] =
    "the name is a link: the studio follows no link, not even one to a file of the folder "
    "(a link the user made and one another program swapped in look alike)";
inline constexpr const char kHardLinkReason[] =
    "read-only: the file has other names (hard links), which a save would change too";

// The served folder's files through the process's confinement (platform/confinement.h),
// which the studio switches on for the folder: every name is resolved by the system beneath
// the folder, no link is followed, and what is opened must be a plain file. A folder, a
// FIFO or a device under the name is refused without blocking; nothing outside the folder
// is read or written. The names are CP932 names of the folder (as the library opens them).
class ServedFolder {
public:
    // `folder` is the folder's system path.
    explicit ServedFolder(const std::string& folder);
    ~ServedFolder();
    ServedFolder(const ServedFolder&) = delete;
    ServedFolder& operator=(const ServedFolder&) = delete;
    // Whether the confinement is on (without it nothing is read).
    bool Opened() const;

    // What a name is now: missing (false, with `reason` empty), a plain file (true), or
    // refused (false, with the reason). `entry` receives the name.
    bool Resolve(const std::string& name, std::string* entry, std::string* reason) const;
    // Whether a plain file may only be read, with the reason (it has other names).
    bool ReadOnlyReason(const std::string& name, std::string* reason) const;
    // The file's bytes, at most `limit`; false when it is missing (reason empty) or refused.
    bool Read(const std::string& name, std::string* bytes, std::string* reason,
              std::size_t limit = kMaxReadBytes) const;
    // The folder's changes, each judged at the moment it is made; 0, or the status of the
    // refusal with its reason (404 a missing file, 409 an existing target, 400 a name
    // that is no plain file of the folder, 500 the system's failure).
    // Renames the entry `from` (a plain file, or a link to one of the folder: the link
    // itself) to `to`, which must not exist: the system refuses to replace it, even a file
    // made between the check and the rename.
    int Rename(const std::string& from, const std::string& to, std::string* reason) const;
    // Makes the new file `name` with the bytes; never over an existing name or a link.
    int Create(const std::string& name, const std::string& bytes, std::string* reason) const;

    // The most of a file read at once: far above the largest pattern, definition or scene.
    static constexpr std::size_t kMaxReadBytes = 64u << 20;

private:
    std::string folder_;
};

// The extension of the kind, with its dot (".KSP", ".KZS").
const char* ExtensionOf(FileKind kind);
// Whether the name ends in the kind's extension, any letter case.
bool HasExtension(const std::string& name, FileKind kind);

}  // namespace filigra::studio
