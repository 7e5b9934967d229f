// A file read and written through a 2048-byte buffer.
#include "foundation/buffered_file.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/file_path.h"
#include "foundation/toolbox.h"

namespace filigra {
namespace {

const char kNewLine[] = {'\r', '\n'};

// A replacement is named after its target: the target's name, "~", a number and ".tmp".
// The extension of its own keeps it out of every listing of the target's kind, the 8.3
// names of a Windows folder included (there "a.KSP~1" could read as a file of kind KSP).
const char kReplacementMark[] = "~";
const char kReplacementExtension[] = ".tmp";
// Names tried before OpenReplacement gives up (each try creates only where no file is).
constexpr int kReplacementAttempts = 64;
// Numbers the replacements of this process, so that each try names a new file.
std::uint32_t g_replacementNumber = 0;

// `out` (kPathSize bytes) <- prefix + "~" + number + ".tmp"; false when that does not fit.
bool ReplacementName(const char* prefix, std::uint32_t number, char* out) {
    const int length = std::snprintf(out, kPathSize, "%s%s%lu%s", prefix, kReplacementMark,
                                     static_cast<unsigned long>(number), kReplacementExtension);
    return length > 0 && static_cast<std::size_t>(length) < kPathSize;
}

}  // namespace

BufferedFile::BufferedFile()
    : buffer_(new (std::nothrow) unsigned char[kBufferSize + kBufferSpare]()) {}

BufferedFile::~BufferedFile() {
    Close();
    delete[] buffer_;
}

int BufferedFile::CreateNew(const FilePath& path) {
    if (path.FullTruncated()) {
        return 0;
    }
    return platform::CreateExclusive(path.Full()) ? 1 : 0;
}

int BufferedFile::RemoveFile(const FilePath& path) {
    if (path.FullTruncated()) {
        return 0;
    }
    return platform::DeleteFileAt(path.Full()) ? 1 : 0;
}

int BufferedFile::Open(const FilePath& path, platform::FileAccess access) {
    if (path.FullTruncated()) {
        return 0;
    }
    Close();  // a handle still open would keep its file locked
    handle_ = platform::OpenExisting(path.Full(), access);
    if (handle_ == platform::kInvalidFile) {
        return 0;
    }
    open_ = 1;
    writeFailed_ = false;
    position_ = 0;
    consumed_ = 0;
    // Nothing is read until a size has been taken from this file.
    size_ = 0;
    sizeHigh_ = 0;
    bytesRead_ = 0;
    return 1;
}

int BufferedFile::OpenRead(const FilePath& path) {
    if (Open(path, platform::FileAccess::kRead) == 0) {
        return 0;
    }
    if (ReadSize() == 0) {
        Close();  // without a size there is no telling where the data ends
        return 0;
    }
    return 1;
}

int BufferedFile::OpenReadWrite(const FilePath& path) {
    return Open(path, platform::FileAccess::kReadWrite);
}

int BufferedFile::Close() {
    if (replacing_) {
        const int closed = open_ != 0 ? CloseHandle() : 1;
        AbandonReplacement();
        return closed;
    }
    return CloseHandle();
}

int BufferedFile::CloseHandle() {
    if (open_ == 0) {
        return 1;
    }
    open_ = 0;
    const bool closed = platform::CloseFile(handle_);
    // The number may soon name another file of this process: it is not kept.
    handle_ = platform::kInvalidFile;
    return closed ? 1 : 0;
}

int BufferedFile::OpenReplacement(const FilePath& target) {
    Close();
    failure_[0] = '\0';
    damaged_ = false;
    heldElsewhere_ = false;
    if (target.FullTruncated() || target.Full()[0] == '\0') {
        return 0;
    }
    if (!platform::FindSaveTarget(target.Full(), target_, sizeof target_)) {
        return FailReplacement("cannot follow the link to the file");
    }
    if (!platform::OpenReplaced(target_, &replaced_)) {
        return FailReplacement("cannot open the file for writing");
    }
    // Beside the target, so that putting it in the target's place moves no data; when the
    // target's own name leaves no room for the mark, the folder alone names it.
    FilePath real;
    real.SetFull(target_);
    FilePath folderOnly = real;
    folderOnly.SplitFull();
    for (int attempt = 0; attempt < kReplacementAttempts; ++attempt) {
        const std::uint32_t number = ++g_replacementNumber;
        if (!ReplacementName(target_, number, replacement_) &&
            !ReplacementName(folderOnly.Folder(), number, replacement_)) {
            return FailReplacement("the file's name leaves no room for a new file beside it");
        }
        if (!platform::CreateExclusive(replacement_)) {
            continue;  // taken (or the folder cannot hold a new file)
        }
        FilePath created;
        created.SetFull(replacement_);
        if (Open(created, platform::FileAccess::kReadWrite) == 0) {
            NoteFailure("cannot open the new file beside it");
            platform::DeleteFileAt(replacement_);
            return FailReplacement("");
        }
        replacing_ = true;
        if (!platform::MatchReplaced(replacement_, handle_, &replaced_)) {
            return FailReplacement("cannot give the new file the old one's permissions");
        }
        position_ = 0;
        return 1;
    }
    return FailReplacement("cannot create a new file beside it");
}

void BufferedFile::NoteFailure(const char* stage) {
    if (failure_[0] != '\0' || stage[0] == '\0') {
        return;
    }
    std::snprintf(failure_, sizeof failure_, "%s: %s", stage, platform::LastFileError());
    heldElsewhere_ = platform::LastFileHeldElsewhere();
}

int BufferedFile::FailReplacement(const char* stage) {
    NoteFailure(stage);
    if (replacing_) {
        CloseHandle();
        replacing_ = false;
        position_ = 0;
        platform::DeleteFileAt(replacement_);
    }
    platform::ReleaseReplaced(&replaced_);
    return 0;
}

int BufferedFile::CommitReplacement() {
    if (!replacing_) {
        return 0;
    }
    const int flushed = open_ != 0 ? Flush() : 0;
    if (flushed != 1 || writeFailed_) {
        return FailReplacement("cannot write the new file");
    }
    // The new bytes reach the disk before any name leads to them.
    if (!platform::SyncFile(handle_)) {
        return FailReplacement("cannot flush the new file to the disk");
    }
    if (CloseHandle() == 0) {
        return FailReplacement("cannot close the new file");
    }
    replacing_ = false;
    if (!replaced_.inPlace) {
        if (!platform::ReplaceFileWith(replacement_, target_)) {
            NoteFailure("cannot put the new file in the old one's place");
            platform::DeleteFileAt(replacement_);
            platform::ReleaseReplaced(&replaced_);
            return 0;
        }
        platform::ReleaseReplaced(&replaced_);
        return 1;
    }
    bool changed = false;
    const bool written = platform::WriteInPlace(replacement_, target_, &replaced_, &changed);
    platform::ReleaseReplaced(&replaced_);
    if (written) {
        platform::DeleteFileAt(replacement_);
        return 1;
    }
    if (!changed) {
        NoteFailure("cannot write the file in place");
        platform::DeleteFileAt(replacement_);
        return 0;
    }
    // The old bytes are partly gone: the new ones, whole on the disk, are all there is.
    damaged_ = true;
    std::snprintf(failure_, sizeof failure_,
                  "writing the file in place failed (%s): it is damaged; its new contents are "
                  "kept in %s",
                  platform::LastFileError(), replacement_);
    return 0;
}

void BufferedFile::AbandonReplacement() {
    if (!replacing_) {
        return;
    }
    CloseHandle();
    replacing_ = false;
    position_ = 0;
    platform::DeleteFileAt(replacement_);
    platform::ReleaseReplaced(&replaced_);
}

int BufferedFile::ReadSize() {
    std::uint32_t high = 0;
    const std::uint32_t low =
        open_ != 0 ? platform::FileSize(handle_, &high) : platform::kInvalidFileSize;
    if (low == platform::kInvalidFileSize) {
        size_ = 0;
        sizeHigh_ = 0;
        return 0;
    }
    size_ = low;
    sizeHigh_ = high;
    return 1;
}

int BufferedFile::BeginRead() {
    position_ = 0;
    consumed_ = 0;
    return 1;
}

int BufferedFile::EndRead() { return 1; }

int BufferedFile::BeginWrite() {
    position_ = 0;
    return 1;
}

int BufferedFile::Write(const void* bytes, std::uint32_t length) {
    if (length == 0) {
        return 1;
    }
    if (bytes == nullptr || buffer_ == nullptr) {
        return 0;
    }
    const auto* source = static_cast<const unsigned char*>(bytes);
    int result = 1;
    std::uint32_t i = 0;
    while (result == 1 && i < length && position_ < bufferSize_) {
        std::uint32_t room = static_cast<std::uint32_t>(bufferSize_ - position_);
        const std::uint32_t chunk = length - i < room ? length - i : room;
        std::memcpy(buffer_ + position_, source + i, chunk);
        position_ += static_cast<std::int32_t>(chunk);
        i += chunk;
        if (position_ >= bufferSize_) {
            result = WriteBuffer(static_cast<std::uint32_t>(bufferSize_));
            position_ = 0;
        }
    }
    return result;
}

int BufferedFile::WriteChar(char c) { return Write(&c, 1); }

int BufferedFile::WriteText(const char* text) {
    if (text == nullptr) {
        return 1;
    }
    return Write(text, static_cast<std::uint32_t>(std::strlen(text)));
}

int BufferedFile::WriteInt(std::int32_t value) {
    char text[ToolBox::kIntTextSize];
    return WriteText(ToolBox::Current().FormatInt(value, text));
}

int BufferedFile::WriteReal(double value) {
    char text[ToolBox::kRealTextSize];
    return WriteText(ToolBox::Current().FormatReal(value, text));
}

int BufferedFile::WriteNewLine() { return Write(kNewLine, sizeof kNewLine); }

int BufferedFile::Flush() {
    if (position_ <= 0) {
        position_ = 0;
        return 1;
    }
    const int result = WriteBuffer(static_cast<std::uint32_t>(position_));
    position_ = 0;
    return result;
}

int BufferedFile::FillBuffer() {
    bytesRead_ = 0;
    const bool ok =
        open_ != 0 &&
        platform::ReadFrom(handle_, buffer_, static_cast<std::uint32_t>(bufferSize_), &bytesRead_);
    // A file that shrank after its size was taken reads as zeros, never as old bytes.
    if (bytesRead_ < static_cast<std::uint32_t>(bufferSize_)) {
        std::memset(buffer_ + bytesRead_, 0, static_cast<std::size_t>(bufferSize_) - bytesRead_);
    }
    return ok ? 1 : 0;
}

int BufferedFile::WriteBuffer(std::uint32_t length) {
    bytesWritten_ = 0;
    // A closed file has no handle to write to (its old number may be another file's).
    const bool ok = open_ != 0 && platform::WriteTo(handle_, buffer_, length, &bytesWritten_) &&
                    bytesWritten_ == length;
    if (!ok) {
        writeFailed_ = true;
        if (replacing_) {
            NoteFailure("cannot write the new file");
        }
    }
    return ok ? 1 : 0;
}

int FindBareLineFeed(const FilePath& path, std::uint32_t* offset) {
    BufferedFile file;
    if (offset == nullptr || !file.OpenRead(path)) {
        return 0;
    }
    file.BeginRead();
    unsigned char previous = 0;
    unsigned char c = 0;
    int found = 0;
    for (std::uint32_t i = 0; !found && file.ReadByte(&c); ++i) {
        if (c == '\n' && previous != '\r') {
            *offset = i;
            found = 1;
        }
        previous = c;
    }
    file.EndRead();
    file.Close();
    return found;
}

}  // namespace filigra
