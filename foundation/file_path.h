// File names as texts: a full path with its folder and name parts, and a name split
// into folder, base name and extension. All texts are zero-terminated CP932.
#pragma once

#include <cstddef>

namespace filigra {

inline constexpr std::size_t kPathSize = 260;
inline constexpr std::size_t kDescriptionSize = 40;
inline constexpr std::size_t kKindExtensionSize = 4;
inline constexpr std::size_t kPartsExtensionSize = 12;

// A file name split into three texts; a full path is folder + baseName + extension.
// 532 bytes, copied by value.
struct PathParts {
    char folder[kPathSize];               // with its final separator, or empty
    char baseName[kPathSize];             // the name without its extension
    char extension[kPartsExtensionSize];  // with its leading dot, or empty
};
static_assert(sizeof(PathParts) == 532, "PathParts is 532 bytes");

// Moves the extension of a base name (from its last '.', with the dot) into `extension`,
// a field of `size` bytes, and ends the base name before it. An extension too long for
// its field stays in the base name, so that the two still join to the same name; the
// field is then left as it was.
void SplitOffExtension(char* baseName, char* extension, std::size_t size);

class FilePath {
public:
    FilePath();

    void SetFull(const char* text);
    void SetFolder(const char* text);
    void SetName(const char* text);
    void SetDescription(const char* text);
    void SetExtension(const char* text);

    const char* Full() const { return full_; }
    const char* Folder() const { return folder_; }
    const char* Name() const { return name_; }
    const char* Description() const { return description_; }
    const char* Extension() const { return extension_; }

    // name <- name + "." + text.
    void AppendExtension(const char* text);
    // folder and name from full, split after the last '\' (or '/'), else the last ':'.
    void SplitFull();
    // full <- folder + name.
    void JoinFull();
    // full <- folder + "*." + extension.
    void MakeWildcard();
    void SetFolderAndName(const char* folder, const char* name);
    void SplitToParts(PathParts* parts);
    void SetFromParts(const PathParts& parts);

    // True when the full path lost bytes because a text did not fit its field (itself,
    // or a part it was joined from). Such a path names no file: BufferedFile refuses
    // to open, create or delete it.
    bool FullTruncated() const { return fullCut_; }

private:
    char full_[kPathSize];
    char folder_[kPathSize];
    char name_[kPathSize];
    char description_[kDescriptionSize];
    char extension_[kKindExtensionSize];
    bool fullCut_ = false;
    bool folderCut_ = false;
    bool nameCut_ = false;
    bool extensionCut_ = false;
};

}  // namespace filigra
