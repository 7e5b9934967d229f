// The checked files of the served folder: every name from a request is checked here, and
// every read, existence test, listing and change (rename, duplicate, delete) of a file of the
// folder goes through here, checked again when it happens (a name may have become a link out
// of the folder, a FIFO, ... since it was opened). The library's own loads and saves take the checked name's CP932 path
// (`CheckedName::library`), right after `Check`.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "studio/security.h"

namespace filigra::studio {

class FolderFiles {
public:
    // `folder` is the served folder's system path, ending in "/".
    FolderFiles(std::string folder, TextCodec codec);

    // The name checked against the folder; refused (400, with the reason) when it is no
    // plain file name of the kind inside the folder.
    CheckedName Name(const std::string& utf8, FileKind kind) const;

    // The CP932 path of a pattern of the folder named in a definition; false when the
    // name is no pattern file of the folder.
    bool PatternPath(const std::string& utf8, std::string* path) const;

    // The file's bytes; `exists` says whether there was a file to read. A name that is no
    // longer a plain file of the folder is refused (400, with the reason), as by Check.
    std::string Read(const CheckedName& name, bool* exists) const;
    bool Exists(const CheckedName& name) const;
    // Whether an existing plain file may only be read, with the reason (it has other names:
    // hard links).
    bool ReadOnly(const CheckedName& name, std::string* reason) const;
    // Refused (400, with the reason) unless the name is missing or a plain file of the
    // folder now: called right before the library opens the file by its path.
    void Check(const CheckedName& name) const;
    // Writes the file whole by the library's save (a file beside it that takes its place
    // once complete, with the old file's permissions and owner), so that a failed write
    // leaves the old file as it was; the name is checked again here. Refused (409 for a
    // file with other names, 500 otherwise, with the reason) when it cannot be written.
    void Replace(const CheckedName& name, FileKind kind, const std::string& bytes) const;

    // The folder's own changes, each checked when it is made and refused (with the
    // reason) unless `from` is a plain file of the folder now: 404 when it is missing,
    // 409 when `to` exists (nothing is replaced), 400 for a name that is no plain file.
    void Rename(const CheckedName& from, const CheckedName& to) const;
    // A new file `to` with the bytes of `from`, as they are.
    void Duplicate(const CheckedName& from, const CheckedName& to) const;
    // Deletes the entry (a link to a file of the folder: the link) by the library's
    // DeleteFileAt.
    void Delete(const CheckedName& name) const;

    // The plain files of the folder with the kind's extension, by their CP932 names,
    // sorted; names that CP932 cannot hold are left out.
    std::vector<std::string> List(FileKind kind) const;
    // The names with the kind's extension that are no plain files of the folder (links out
    // of it or into a sub-folder, folders, FIFOs, devices), as {UTF-8 name, reason}, sorted.
    std::vector<std::pair<std::string, std::string>> Refused(FileKind kind) const;
    // Whether a listed file (its CP932 name) is still a plain file of the folder.
    bool StillPlain(const std::string& cp932) const;
    // The system path of a listed file (its CP932 name, as List gives it).
    std::string SystemPath(const std::string& cp932) const;

    const std::string& Folder() const { return folder_; }            // system path, "/" at end
    const std::string& FolderCp932() const { return folderCp932_; }  // as the library names it

private:
    // The system names of the folder's entries with the kind's extension.
    std::vector<std::string> Names(FileKind kind) const;

    std::string folder_;
    TextCodec codec_;
    std::string folderCp932_;
    ServedFolder served_;
};

}  // namespace filigra::studio
