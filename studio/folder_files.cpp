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

namespace {

std::string ReadBytes(const std::string& path, bool* exists) {
    std::ifstream in(path, std::ios::binary);
    *exists = static_cast<bool>(in);
    std::ostringstream all;
    if (in) {
        all << in.rdbuf();
    }
    return all.str();
}

bool FileExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

FolderFiles::FolderFiles(std::string folder, TextCodec codec)
    : folder_(std::move(folder)), codec_(std::move(codec)) {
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
    if (!CheckName(utf8, FileKind::kPattern, folder_, folderCp932_, folderReal_, codec_, &name,
                   &reason) ||
        !FileExists(name.path)) {
        return false;
    }
    if (path != nullptr) {
        *path = name.library;
    }
    return true;
}

std::string FolderFiles::Read(const CheckedName& name, bool* exists) const {
    return ReadBytes(name.path, exists);
}

bool FolderFiles::Exists(const CheckedName& name) const { return FileExists(name.path); }

std::string FolderFiles::SystemPath(const std::string& cp932) const {
    return folder_ + codec_.toUtf8(cp932);
}

void FolderFiles::Replace(const CheckedName& name, FileKind kind, const std::string& bytes) const {
    const CheckedName checked = Name(name.utf8, kind);
    const std::string temp = checked.path + ".saving";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << bytes;
        out.flush();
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
    DIR* dir = ::opendir(folder_.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        std::string cp932;
        if (HasExtension(name, kind) && codec_.toCp932(name, &cp932) &&
            folderCp932_.size() + cp932.size() < kPathSize) {
            struct stat info;
            if (::stat((folder_ + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                names.push_back(cp932);
            }
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace filigra::studio
