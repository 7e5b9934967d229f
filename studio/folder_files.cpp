/*
 * Checks names against the served folder and reads, lists, tests and replaces its files. CheckName
 * judges the text of a name, and `served_` judges what the folder holds under it at the moment of
 * the call. Nothing is cached between calls, so a name checked earlier is judged again when it is
 * used. Failures a request must hear about are thrown as Refusal, while the listing methods just
 * leave the entry out.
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

#include "foundation/file_path.h"
#include "studio/json_helpers.h"

namespace filigra::studio {

FolderFiles::FolderFiles(std::string folder, TextCodec codec)
    : folder_(std::move(folder)), codec_(std::move(codec)), served_(folder_) {
    // The buffer from realpath is allocated with malloc, so it is released with free. The result
    // has no slash at its end, so one is added; if the call fails, the folder is used as given.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder_.c_str(), nullptr),
                                                     &std::free);
    folderReal_ = real ? std::string(real.get()) + "/" : folder_;
    if (!codec_.toCp932(folder_, &folderCp932_)) {
        folderCp932_.clear();
    }
}

CheckedName FolderFiles::Name(const std::string& utf8, FileKind kind) const {
    CheckedName name;
    std::string reason;
    if (!CheckName(utf8, kind, folder_, folderCp932_, folderReal_, codec_, &name, &reason)) {
        throw Refusal(400, "\"" + utf8 + "\": " + reason);
    }
    return name;
}

bool FolderFiles::PatternPath(const std::string& utf8, std::string* path) const {
    CheckedName name;
    std::string reason;
    std::string entry;
    // Both tests are needed: the name must be well formed, and a plain file must be there now. The
    // reason is dropped, as the caller only learns yes or no.
    if (!CheckName(utf8, FileKind::kPattern, folder_, folderCp932_, folderReal_, codec_, &name,
                   &reason) ||
        !served_.Resolve(name.utf8, &entry, &reason)) {
        return false;
    }
    if (path != nullptr) {
        *path = name.library;
    }
    return true;
}

std::string FolderFiles::Read(const CheckedName& name, bool* exists) const {
    std::string bytes;
    std::string reason;
    *exists = served_.Read(name.utf8, &bytes, &reason);
    if (!reason.empty()) {
        throw Refusal(400, "\"" + name.utf8 + "\": " + reason);
    }
    return bytes;
}

bool FolderFiles::Exists(const CheckedName& name) const {
    std::string entry;
    std::string reason;
    const bool exists = served_.Resolve(name.utf8, &entry, &reason);
    // False from Resolve has two meanings: with an empty reason the name is just missing, with a
    // filled one something is there that may not be used.
    if (!reason.empty()) {
        throw Refusal(400, "\"" + name.utf8 + "\": " + reason);
    }
    return exists;
}

// Exists throws for an entry that is no plain file, so its result can be dropped; a missing name
// passes.
void FolderFiles::Check(const CheckedName& name) const { Exists(name); }

bool FolderFiles::StillPlain(const std::string& cp932) const {
    std::string entry;
    std::string reason;
    return served_.Resolve(codec_.toUtf8(cp932), &entry, &reason);
}

std::string FolderFiles::SystemPath(const std::string& cp932) const {
    return folder_ + codec_.toUtf8(cp932);
}

void FolderFiles::Replace(const CheckedName& name, FileKind kind, const std::string& bytes) const {
    const CheckedName checked = Name(name.utf8, kind);
    // The temporary file lies in the same folder because rename replaces a file in one step only
    // within one file system.
    const std::string temp = checked.path + ".saving";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << bytes;
        out.flush();
        // Tested after the flush, so that a write error held back by the buffer, such as a full
        // disk, is seen before the old file is replaced.
        if (!out) {
            ::unlink(temp.c_str());
            throw Refusal(500, "\"" + name.utf8 + "\": cannot be written (it is left as it was)");
        }
    }
    if (std::rename(temp.c_str(), checked.path.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw Refusal(500, "\"" + name.utf8 + "\": cannot be replaced (it is left as it was)");
    }
}

std::vector<std::string> FolderFiles::List(FileKind kind) const {
    std::vector<std::string> names;
    for (const std::string& name : Names(kind)) {
        std::string cp932;
        std::string entry;
        std::string reason;
        // The joined path must be shorter than kPathSize; one of exactly that many bytes is left
        // out.
        if (codec_.toCp932(name, &cp932) && folderCp932_.size() + cp932.size() < kPathSize &&
            served_.Resolve(name, &entry, &reason)) {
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
        // An entry that vanished since the folder was read has no reason and is skipped.
        if (!served_.Resolve(name, &entry, &reason) && !reason.empty()) {
            refused.emplace_back(name, reason);
        }
    }
    std::sort(refused.begin(), refused.end());
    return refused;
}

std::vector<std::string> FolderFiles::Names(FileKind kind) const {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder_.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Only the name is looked at here; links and folders with the extension pass and are
        // judged by the callers.
        if (HasExtension(name, kind)) {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

}  // namespace filigra::studio
