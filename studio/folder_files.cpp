/*
 * Turns names from requests into checked ones and does the reading, listing and changing of the
 * folder's files with them. CheckName gives a name its UTF-8, CP932 and library spellings once;
 * the operations then ask the served folder about the CP932 name again at the moment they act. A
 * negative answer has two meanings throughout: with an empty reason the file is simply missing,
 * with a reason the name is refused. Most methods throw such a refusal with an HTTP status, while
 * the listings and the yes-or-no lookups return it as data or as false.
 */
#include "studio/folder_files.h"

#include <dirent.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include "foundation/buffered_file.h"
#include "foundation/file_path.h"
#include "platform/confinement.h"
#include "platform/files.h"
#include "studio/json_helpers.h"

namespace filigra::studio {

// The parameter has been moved from by the time served_ is built, so it takes the member; this
// needs folder_ to stay declared before served_.
FolderFiles::FolderFiles(std::string folder, TextCodec codec)
    : folder_(std::move(folder)), codec_(std::move(codec)), served_(folder_) {
    // A failed conversion leaves an empty string, not a partly converted path.
    if (!codec_.toCp932(folder_, &folderCp932_)) {
        folderCp932_.clear();
    }
}

CheckedName FolderFiles::Name(const std::string& utf8, FileKind kind) const {
    CheckedName name;
    std::string reason;
    if (!CheckName(utf8, kind, folder_, folderCp932_, codec_, &name, &reason)) {
        throw Refusal(400, "\"" + utf8 + "\": " + reason);
    }
    return name;
}

// Does not throw: a bad name, a refused file and a missing one all give false, and the path is
// then left as it was. A null `path` asks only for the answer.
bool FolderFiles::PatternPath(const std::string& utf8, std::string* path) const {
    CheckedName name;
    std::string reason;
    std::string entry;
    if (!CheckName(utf8, FileKind::kPattern, folder_, folderCp932_, codec_, &name, &reason) ||
        !served_.Resolve(name.cp932, &entry, &reason)) {
        return false;
    }
    if (path != nullptr) {
        *path = name.library;
    }
    return true;
}

// A missing file and an empty one both give no bytes, so callers must look at `exists` to tell
// them apart.
std::string FolderFiles::Read(const CheckedName& name, bool* exists) const {
    std::string bytes;
    std::string reason;
    *exists = served_.Read(name.cp932, &bytes, &reason);
    if (!reason.empty()) {
        throw Refusal(400, "\"" + name.utf8 + "\": " + reason);
    }
    return bytes;
}

bool FolderFiles::Exists(const CheckedName& name) const {
    std::string entry;
    std::string reason;
    const bool exists = served_.Resolve(name.cp932, &entry, &reason);
    if (!reason.empty()) {
        throw Refusal(400, "\"" + name.utf8 + "\": " + reason);
    }
    return exists;
}

// The answer is dropped on purpose: a missing file is fine here, and only the exception counts.
void FolderFiles::Check(const CheckedName& name) const { Exists(name); }

namespace {

[[noreturn]] void Refuse(int status, const CheckedName& name, const std::string& reason) {
    throw Refusal(status, "\"" + name.utf8 + "\": " + reason);
}

}  // namespace

void FolderFiles::Rename(const CheckedName& from, const CheckedName& to) const {
    std::string reason;
    if (Exists(to)) {
        Refuse(409, to, "a file of that name exists; it is not replaced");
    }
    // Zero means success; any other value is the status to answer with. A 409 concerns the target
    // name, so the message names `to` and not the source.
    if (const int status = served_.Rename(from.cp932, to.cp932, &reason)) {
        Refuse(status, status == 409 ? to : from, reason);
    }
}

void FolderFiles::Duplicate(const CheckedName& from, const CheckedName& to) const {
    bool exists = false;
    // The source is read before the target is tested, so a missing source gives 404 even when the
    // target exists as well.
    const std::string bytes = Read(from, &exists);
    if (!exists) {
        Refuse(404, from, "no such file in the folder");
    }
    std::string reason;
    if (Exists(to)) {
        Refuse(409, to, "a file of that name exists; it is not replaced");
    }
    if (const int status = served_.Create(to.cp932, bytes, &reason)) {
        Refuse(status, to, reason);
    }
}

void FolderFiles::Delete(const CheckedName& name) const {
    // Testing first lets a missing file answer 404, apart from the 500 of a deletion that failed.
    if (!Exists(name)) {
        Refuse(404, name, "no such file in the folder");
    }
    // Unlinking removes the entry itself, never what a link leads to.
    if (!platform::DeleteFileAt(name.library.c_str())) {
        Refuse(500, name, "the library could not delete the file");
    }
}

bool FolderFiles::StillPlain(const std::string& cp932) const {
    std::string entry;
    std::string reason;
    return served_.Resolve(cp932, &entry, &reason);
}

std::string FolderFiles::SystemPath(const std::string& cp932) const {
    // The folder ends in "/", so joining is enough. Converting back gives the real name only for
    // names that survive the round trip, which List makes sure of.
    return folder_ + codec_.toUtf8(cp932);
}

bool FolderFiles::ReadOnly(const CheckedName& name, std::string* reason) const {
    return served_.ReadOnlyReason(name.cp932, reason);
}

void FolderFiles::Replace(const CheckedName& name, FileKind kind, const std::string& bytes) const {
    // The name is checked afresh from its UTF-8 text, and the path opened below comes from this
    // new result, not from the caller's.
    const CheckedName checked = Name(name.utf8, kind);
    Check(checked);
    // The library's save, as for every other file: a new file beside the old one, made
    // and written through the confinement, given the old one's permissions and owner, and
    // put in its place; a file with other names is not written.
    FilePath path;
    path.SetFull(checked.library.c_str());
    BufferedFile file;
    bool written = file.OpenReplacement(path) == 1;
    if (written) {
        file.BeginWrite();
        // The chain stops at the first step that does not return 1, so the old file is replaced
        // only after all the bytes were written and flushed.
        written = file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())) == 1 &&
                  file.Flush() == 1 && file.CommitReplacement() == 1;
    }
    if (!written) {
        // The reason is fetched while the failed replacement is still there, before it is
        // abandoned.
        const std::string why = file.ReplacementError();
        file.AbandonReplacement();
        if (why.find(platform::kHeldElsewhereText) != std::string::npos) {
            // Another program reads or writes the file: nothing changed, and a later save may do.
            throw Refusal(409, "\"" + name.utf8 + "\": not saved: " + platform::kHeldElsewhereText);
        }
        // The status is chosen by searching the error text: a file held elsewhere or with hard
        // links gives 409, anything else 500. Both constants must therefore keep appearing in that
        // text.
        throw Refusal(why.find(platform::kHardLinked) != std::string::npos ? 409 : 500,
                      "\"" + name.utf8 + "\": cannot be saved (it is left as it was): " + why);
    }
}

std::vector<std::string> FolderFiles::List(FileKind kind) const {
    std::vector<std::string> names;
    for (const std::string& name : Names(kind)) {
        std::string cp932;
        std::string entry;
        std::string reason;
        // The order matters, as the first test fills `cp932` for the others. The round trip drops
        // names that CP932 would turn into a different one, and the strict length test leaves a
        // byte over: a folder of 20 bytes and a name of 10 need kPathSize to be at least 31.
        if (codec_.toCp932(name, &cp932) && codec_.toUtf8(cp932) == name &&
            folderCp932_.size() + cp932.size() < kPathSize &&
            served_.Resolve(cp932, &entry, &reason)) {
            names.push_back(cp932);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::pair<std::string, std::string>> FolderFiles::Refused(FileKind kind) const {
    std::vector<std::pair<std::string, std::string>> refused;
    for (const std::string& name : Names(kind)) {
        std::string entry;
        std::string reason;
        std::string cp932;
        if (!codec_.toCp932(name, &cp932)) {
            refused.emplace_back(name, "the name has characters that the library's code page "
                                       "(CP932) cannot hold");
        } else if (codec_.toUtf8(cp932) != name) {
            refused.emplace_back(name, "the name has a character that the library's code page "
                                       "(CP932) spells like another one");
        } else if (!served_.Resolve(cp932, &entry, &reason) && !reason.empty()) {
            // An entry that has vanished since the listing has no reason and is left out, being
            // missing rather than refused.
            refused.emplace_back(name, reason);
        }
    }
    std::sort(refused.begin(), refused.end());
    return refused;
}

std::vector<std::string> FolderFiles::Names(FileKind kind) const {
    std::vector<std::string> names;
    std::vector<platform::ConfinedEntry> entries;
    // A folder that cannot be listed gives no names, so List and Refused come back empty instead
    // of throwing.
    if (!platform::ListConfined(&entries)) {
        return names;
    }
    for (const platform::ConfinedEntry& entry : entries) {
        // Only the extension is judged here, so links and sub-folders with a fitting name pass
        // too; the callers sort them out with Resolve.
        if (HasExtension(entry.systemName, kind)) {
            names.push_back(entry.systemName);
        }
    }
    return names;
}

}  // namespace filigra::studio
