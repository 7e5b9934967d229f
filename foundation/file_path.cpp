// File names as full path, folder and name, and split into folder, base name and
// extension. Every text is kept within its field; a text cut to fit is remembered, so
// that a path formed from it names no file.
#include "foundation/file_path.h"

#include <cstring>

#include "foundation/toolbox.h"
#include "platform/text.h"

namespace filigra {
namespace {

const char kNoDescription[] = "????";
const char kNoExtension[] = "???";

// Fills a field of `size` bytes with texts one after the other, whole CP932 characters
// only, always terminated; Cut() tells that something did not fit.
class FieldWriter {
public:
    FieldWriter(char* field, std::size_t size) : field_(field), size_(size) { field_[0] = '\0'; }

    // Appends the text, or its first `limit` bytes when it is longer.
    FieldWriter& Append(const char* text, std::size_t limit = static_cast<std::size_t>(-1)) {
        if (text == nullptr) {
            return *this;
        }
        std::size_t i = 0;
        while (i < limit && text[i] != '\0') {
            const bool twoBytes = platform::IsLeadByte(static_cast<unsigned char>(text[i])) &&
                                  i + 1 < limit && text[i + 1] != '\0';
            const std::size_t width = twoBytes ? 2 : 1;
            // used_ stays below size_, so the room left for bytes before the terminator
            // is size_ - 1 - used_.
            if (cut_ || width > size_ - 1 - used_) {
                cut_ = true;
                break;
            }
            field_[used_] = text[i];
            if (width == 2) {
                field_[used_ + 1] = text[i + 1];
            }
            used_ += width;
            i += width;
        }
        field_[used_] = '\0';
        return *this;
    }

    bool Cut() const { return cut_; }

private:
    char* field_;
    std::size_t size_;
    std::size_t used_ = 0;
    bool cut_ = false;
};

// True when the field holds its terminator.
template <std::size_t N>
bool Terminated(const char (&field)[N]) {
    return std::memchr(field, '\0', N) != nullptr;
}

// Copies text into the field; true when it was cut.
bool CopyInto(char* field, std::size_t size, const char* text) {
    return FieldWriter(field, size).Append(text).Cut();
}

// The last separator of the folder part: '\' or '/', else ':'.
const char* LastSeparator(const char* text) {
    const ToolBox& tools = ToolBox::Current();
    const char* backslash = tools.FindLastChar(text, '\\');
    const char* slash = tools.FindLastChar(text, '/');
    const char* last = backslash;
    if (slash != nullptr && (last == nullptr || slash > last)) {
        last = slash;
    }
    if (last == nullptr) {
        last = tools.FindLastChar(text, ':');
    }
    return last;
}

}  // namespace

void SplitOffExtension(char* baseName, char* extension, std::size_t size) {
    char* dot = ToolBox::Current().FindLastChar(baseName, '.');
    if (dot == nullptr) {
        return;
    }
    const std::size_t length = std::strlen(dot);
    if (length < size) {
        std::memcpy(extension, dot, length + 1);
        *dot = '\0';
    }
}

FilePath::FilePath() {
    full_[0] = '\0';
    folder_[0] = '\0';
    name_[0] = '\0';
    CopyInto(description_, sizeof description_, kNoDescription);
    CopyInto(extension_, sizeof extension_, kNoExtension);
}

void FilePath::SetFull(const char* text) { fullCut_ = CopyInto(full_, sizeof full_, text); }

void FilePath::SetFolder(const char* text) { folderCut_ = CopyInto(folder_, sizeof folder_, text); }

void FilePath::SetName(const char* text) { nameCut_ = CopyInto(name_, sizeof name_, text); }

void FilePath::SetDescription(const char* text) {
    CopyInto(description_, sizeof description_, text);
}

void FilePath::SetExtension(const char* text) {
    extensionCut_ = CopyInto(extension_, sizeof extension_, text);
}

void FilePath::AppendExtension(const char* text) {
    char name[kPathSize];
    std::memcpy(name, name_, sizeof name);
    FieldWriter writer(name_, sizeof name_);
    writer.Append(name).Append(".").Append(text);
    if (writer.Cut()) {
        nameCut_ = true;
        fullCut_ = true;  // what this object names is no longer a whole file name
    }
}

void FilePath::SplitFull() {
    char full[kPathSize];
    std::memcpy(full, full_, sizeof full);
    const char* separator = LastSeparator(full);
    if (separator != nullptr) {
        const std::size_t folderLength = static_cast<std::size_t>(separator - full) + 1;
        FieldWriter(name_, sizeof name_).Append(separator + 1);
        FieldWriter(folder_, sizeof folder_).Append(full, folderLength);
    } else {
        FieldWriter(name_, sizeof name_).Append(full);
        folder_[0] = '\0';
    }
    // Parts of a cut path are cut too.
    folderCut_ = fullCut_;
    nameCut_ = fullCut_;
}

void FilePath::JoinFull() {
    char folder[kPathSize];
    char name[kPathSize];
    std::memcpy(folder, folder_, sizeof folder);
    std::memcpy(name, name_, sizeof name);
    FieldWriter writer(full_, sizeof full_);
    writer.Append(folder).Append(name);
    fullCut_ = folderCut_ || nameCut_ || writer.Cut();
}

void FilePath::MakeWildcard() {
    char folder[kPathSize];
    std::memcpy(folder, folder_, sizeof folder);
    FieldWriter writer(full_, sizeof full_);
    writer.Append(folder).Append("*.").Append(extension_);
    fullCut_ = folderCut_ || extensionCut_ || writer.Cut();
}

void FilePath::SetFolderAndName(const char* folder, const char* name) {
    SetFolder(folder);
    SetName(name);
    JoinFull();
}

void FilePath::SplitToParts(PathParts* parts) {
    if (parts == nullptr) {
        return;
    }
    std::memset(parts, 0, sizeof *parts);
    SplitFull();
    if (fullCut_) {
        return;  // a cut path gives empty parts: they name no file
    }
    CopyInto(parts->folder, sizeof parts->folder, folder_);
    CopyInto(parts->baseName, sizeof parts->baseName, name_);
    SplitOffExtension(parts->baseName, parts->extension, sizeof parts->extension);
}

void FilePath::SetFromParts(const PathParts& parts) {
    folderCut_ =
        FieldWriter(folder_, sizeof folder_).Append(parts.folder, sizeof parts.folder).Cut() ||
        !Terminated(parts.folder);
    FieldWriter writer(name_, sizeof name_);
    writer.Append(parts.baseName, sizeof parts.baseName)
        .Append(parts.extension, sizeof parts.extension);
    nameCut_ = writer.Cut() || !Terminated(parts.baseName) || !Terminated(parts.extension);
    JoinFull();
}

}  // namespace filigra
