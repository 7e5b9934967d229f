/*
 * Judges what a request brings (its secret, Host, Origin and file name) and carries out the served
 * folder's file operations. HostGuard builds its list of hosts once, and both header checks
 * compare against it. CheckName stops at the first rule a name breaks and fills its result only at
 * the end. ServedFolder hands names to the process's confinement and turns its failures, read
 * through LastFileError right after the failed call, into reasons and HTTP statuses.
 */
#include "studio/security.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/file_path.h"
#include "platform/confinement.h"
#include "platform/files.h"
#include "platform/tool_system.h"

namespace filigra::studio {

namespace {

// Folds only A to Z, so the result does not depend on the locale; other bytes must match exactly.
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
bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// A trail byte may have an ASCII value, such as 0x5C (the backslash), so a CP932 text cannot be
// searched for ASCII characters byte by byte.
bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

}  // namespace

bool MakeToken(std::string* token) {
    unsigned char bytes[kTokenBytes];
    // The token is touched only after this succeeds, so a failure leaves the caller's string as it
    // was.
    if (!platform::RandomBytes(bytes, sizeof bytes)) {
        return false;
    }
    static const char kHex[] = "0123456789abcdef";
    token->clear();
    for (const unsigned char b : bytes) {
        // The high half goes first: the byte 0xA3 becomes "a3".
        token->push_back(kHex[b >> 4]);
        token->push_back(kHex[b & 0xF]);
    }
    return true;
}

bool SameSecret(const std::string& a, const std::string& b) {
    // Different lengths set a bit at the start, and the loop only ORs bits in, so nothing later
    // can clear it. The loop has no early exit: its length depends on the shorter text, not on
    // where the first difference lies.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    // Two empty texts do not count as equal, so a secret that was never set matches nothing.
    return diff == 0 && !a.empty();
}

HostGuard::HostGuard(std::string bindAddress, int port) : port_(port) {
    const std::string p = ":" + std::to_string(port);
    hosts_ = {"127.0.0.1" + p, "localhost" + p};
    // An IPv6 address needs brackets to keep its colons apart from the port's: "::1" with port
    // 8080 is listed as "[::1]:8080". The two loopback names are already listed.
    if (!bindAddress.empty() && bindAddress != "127.0.0.1" && bindAddress != "localhost") {
        hosts_.push_back(bindAddress.find(':') != std::string::npos ? "[" + bindAddress + "]" + p
                                                                    : bindAddress + p);
    }
}

bool HostGuard::HostAllowed(const std::string& host) const {
    for (const std::string& allowed : hosts_) {
        // The whole text must match, port included: with port 8080, "LOCALHOST:8080" passes and
        // "localhost" alone does not.
        if (EqualsIgnoringAsciiCase(host, allowed)) {
            return true;
        }
    }
    return false;
}

bool HostGuard::OriginAllowed(const std::string& origin) const {
    for (const std::string& allowed : hosts_) {
        // Only the http scheme is accepted, so an https origin, an empty one or the text "null" is
        // refused.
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
            // A lead byte at the very end has no partner and fails. For 0x83 0x5C the second byte
            // is accepted as a trail, and the extra step keeps it from being judged as a character
            // of its own.
            if (i + 1 >= bytes.size() || !IsTrailByte(static_cast<unsigned char>(bytes[i + 1]))) {
                return false;
            }
            ++i;
        } else if (b == 0x80 || b == 0xA0 || b >= 0xFD) {
            return false;
        }
    }
    return true;
}

ServedFolder::ServedFolder(const std::string& folder) : folder_(folder) {}

ServedFolder::~ServedFolder() = default;

// This is the state of the process, not of this object.
bool ServedFolder::Opened() const { return platform::Confined(); }

bool ServedFolder::Resolve(const std::string& name, std::string* entry, std::string* reason) const {
    reason->clear();
    platform::ConfinedEntry found;
    if (!platform::ExamineConfined(name.c_str(), &found)) {
        *reason = std::string("the file cannot be examined: ") + platform::LastFileError();
        return false;
    }
    switch (found.kind) {
        case platform::EntryKind::kMissing:
            // The reason stays empty for a missing name alone; Rename relies on that to tell 404
            // from 400.
            return false;
        case platform::EntryKind::kFile:
            *entry = name;
            return true;
        case platform::EntryKind::kLink:
            *reason = kLinkReason;
            return false;
        case platform::EntryKind::kFolder:
            *reason = "the name is a folder, not a plain file";
            return false;
        case platform::EntryKind::kOther:
            break;
    }
    *reason = "the name is not a plain file (a FIFO, a device or a socket)";
    return false;
}

bool ServedFolder::ReadOnlyReason(const std::string& name, std::string* reason) const {
    platform::ConfinedEntry found;
    if (!platform::ExamineConfined(name.c_str(), &found) ||
        found.kind != platform::EntryKind::kFile) {
        // False also covers a name that is missing, cannot be examined or is no plain file, so it
        // does not mean that the file may be written. The reason is then left untouched.
        return false;
    }
    if (found.names > 1) {
        *reason = kHardLinkReason;
        return true;
    }
    return false;
}

bool ServedFolder::Read(const std::string& name, std::string* bytes, std::string* reason,
                        std::size_t limit) const {
    bytes->clear();
    std::string entry;
    if (!Resolve(name, &entry, reason)) {
        return false;
    }
    // Resolve only gave the reasons: the read itself is confined, and refuses whatever the
    // name has become since.
    if (!platform::ReadConfined(name.c_str(), limit, bytes)) {
        // Links and oversized files are recognised by comparing the platform's error text. A file
        // that disappears after Resolve ends here too, with a reason, unlike one that was missing
        // from the start.
        const std::string why = platform::LastFileError();
        *reason = why == platform::kLinkRefused ? std::string(kLinkReason)
                  : why == platform::kTooLargeToRead
                      ? "the file is larger than " + std::to_string(limit) + " bytes"
                      : "the file cannot be read: " + why;
        return false;
    }
    return true;
}

int ServedFolder::Rename(const std::string& from, const std::string& to,
                         std::string* reason) const {
    std::string entry;
    if (!Resolve(from, &entry, reason)) {
        // An empty reason means the name is missing. A link, a folder or a failed examination
        // carries a reason and gives 400.
        if (reason->empty()) {
            *reason = "no such file in the folder";
            return 404;
        }
        return 400;
    }
    if (!platform::RenameConfined(from.c_str(), to.c_str())) {
        const std::string why = platform::LastFileError();
        // The conflict is known only by this wording, so it must stay the same as the platform's
        // text; otherwise an existing target would be reported as 500.
        if (why == "a file of that name exists") {
            *reason = why;
            return 409;
        }
        *reason = "the file cannot be renamed: " + why;
        return 500;
    }
    return 0;
}

int ServedFolder::Create(const std::string& name, const std::string& bytes,
                         std::string* reason) const {
    // Nothing is examined beforehand: the creation itself reports a name already taken, which
    // leaves no gap between a check and the making.
    if (!platform::CreateConfined(name.c_str(), bytes)) {
        const std::string why = platform::LastFileError();
        // A link under the name also counts as a name taken, hence the same 409.
        if (why == std::strerror(EEXIST) || why == platform::kLinkRefused) {
            *reason = "a file of that name exists";
            return 409;
        }
        *reason = "the file cannot be made: " + why;
        return 500;
    }
    return 0;
}

const char* ExtensionOf(FileKind kind) {
    return kind == FileKind::kPattern ? ".KSP" : kind == FileKind::kScene ? ".json" : ".KZS";
}

bool HasExtension(const std::string& name, FileKind kind) {
    const std::string ext = ExtensionOf(kind);
    // Strictly longer, so an extension alone is no name: for a pattern "a.ksp" passes and ".ksp"
    // does not.
    return name.size() > ext.size() &&
           EqualsIgnoringAsciiCase(name.substr(name.size() - ext.size()), ext);
}

bool CheckName(const std::string& utf8, FileKind kind, const std::string& folder,
               const std::string& folderCp932, const TextCodec& codec, CheckedName* out,
               std::string* reason) {
    const char* what = kind == FileKind::kPattern ? "pattern"
                       : kind == FileKind::kScene ? "scene"
                                                  : "definition";
    if (utf8.empty()) {
        *reason = "the name is empty";
        return false;
    }
    // Going byte by byte is sound for UTF-8, where every byte of a multi-byte character is 0x80 or
    // above and cannot look like a separator or a control character.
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
    // Two dots are refused anywhere, so "a..json" fails as well.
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
    // One spelling: the CP932 name is what the library opens, and it must lead back to
    // exactly the name checked (U+301C and U+FF5E are both CP932's 0x8160, which opens
    // the U+FF5E name: another file).
    if (codec.toUtf8(cp932) != utf8) {
        *reason = "the name has a character that the library's code page (CP932) spells like "
                  "another one (it would open \"" + codec.toUtf8(cp932) + "\", another file)";
        return false;
    }
    // The parts are joined without a separator, so both folder texts must already end in "/".
    const std::string path = folder + utf8;
    const std::string library = folderCp932 + cp932;
    // The limit applies to the CP932 path, whose length can differ from the UTF-8 one: a
    // full-width kana takes two bytes there and three in UTF-8. A path of exactly kPathSize bytes
    // is already too long.
    if (library.size() >= kPathSize) {
        *reason = "the name is too long: the folder and the name must fit the library's " +
                  std::to_string(kPathSize - 1) + " bytes";
        return false;
    }
    // Written only once every check has passed, so a refused name leaves `out` unchanged.
    out->utf8 = utf8;
    out->cp932 = cp932;
    out->path = path;
    out->library = library;
    return true;
}

}  // namespace filigra::studio
