#include "tools/record_folder.h"

#include <filesystem>
#include <system_error>

namespace filigra::tools {

namespace {

namespace fs = std::filesystem;

// A record's folder shorter than this is replaced by the host program's folder.
constexpr std::size_t kShortestKeptFolder = 3;

}  // namespace

std::string FolderOfTyped(const std::string& typed) {
    return fs::u8path(typed).parent_path().u8string();
}

bool RecordFolderFor(const std::string& typed, const std::string& base, std::string* folder,
                     std::string* reason) {
    const fs::path given = fs::u8path(typed.empty() ? "." : typed).lexically_normal();
    std::string text;
    // A rooted name (on Windows also one without its drive) leads to one folder from anywhere.
    if (given.is_absolute() || given.has_root_directory()) {
        text = given.generic_u8string();
        while (text.size() > 1 && text.back() == '/') {
            text.pop_back();
        }
        if (text.empty() || text.back() != '/') {
            text += '/';
        }
        if (text.size() < kShortestKeptFolder) {
            text += "./";  // the root as "/./"
        }
        *folder = text;
        return true;
    }
    std::error_code error;
    const fs::path here = fs::current_path(error);
    if (error) {
        *reason = "the current folder cannot be named: " + error.message();
        return false;
    }
    const fs::path from = (here / fs::u8path(base.empty() ? "." : base)).lexically_normal();
    const fs::path to = (here / given).lexically_normal();
    fs::path relative = to.lexically_relative(from);
    if (relative.empty()) {
        *reason = "no relative path leads from " + from.u8string() + " to " + to.u8string();
        return false;
    }
    text = relative.generic_u8string();  // with / between components on every system
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    if (text == ".") {
        text = "././";
    } else if (text.compare(0, 2, "..") == 0) {
        text += '/';
    } else {
        text = "./" + text + '/';
    }
    *folder = text;
    return true;
}

}  // namespace filigra::tools
