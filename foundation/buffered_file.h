// A file read and written through a 2048-byte buffer.
#pragma once

#include <cstdint>

#include "foundation/file_path.h"
#include "platform/files.h"

namespace filigra {

class BufferedFile {
public:
    static constexpr std::int32_t kBufferSize = 2048;
    // The buffer block is the buffer size plus this much spare.
    static constexpr std::int32_t kBufferSpare = 128;

    BufferedFile();
    ~BufferedFile();
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // Creates the file empty, only when it does not exist, and closes it. 1 or 0.
    int CreateNew(const FilePath& path);
    // Deletes the file; non-zero on success.
    int RemoveFile(const FilePath& path);
    // Opens an existing file: for reading shared with other readers only, for reading and
    // writing shared with nobody (platform::OpenExisting). 1 or 0.
    int Open(const FilePath& path, platform::FileAccess access);
    int OpenRead(const FilePath& path);
    int OpenReadWrite(const FilePath& path);
    // 1 at once when closed; otherwise closes the handle, non-zero when that succeeded.
    // A replacement still pending is abandoned: its target stays as it was.
    int Close();
    int ReadSize();
    std::uint32_t GetSize() const { return size_; }

    int BeginRead();
    // 1 with the next byte, 0 at the end of the data (the size found at opening).
    int ReadByte(unsigned char* out);
    int EndRead();

    int BeginWrite();
    // 1, or 0 when a write to the file failed (the rest of this call's bytes dropped).
    int Write(const void* bytes, std::uint32_t length);
    int WriteChar(char c);
    int WriteText(const char* text);
    int WriteInt(std::int32_t value);
    int WriteReal(double value);
    int WriteNewLine();
    // Writes what waits in the buffer. 1 when that write succeeded or nothing waited;
    // 0 when it failed (the buffer is emptied either way).
    int Flush();

    // Saving without losing the old file. OpenReplacement follows symbolic links to the
    // file they lead to, checks that this file (when it exists) can be opened for writing
    // and holds it so, then creates a new empty file beside it (same folder, its name
    // followed by "~", a number and ".tmp", created only where no file is) with its
    // permissions, owner and group, and opens that for writing; the target is not touched.
    // 1 or 0 (with ReplacementError saying why).
    int OpenReplacement(const FilePath& target);
    // Flushes the written file to the disk, closes it and puts it in the target's place,
    // only when every write since OpenReplacement, the flush and the close succeeded.
    // Where a new file would not be the same file (the target has further names, or its
    // owner cannot be given to a new file) the written bytes are copied into the target
    // itself instead, once they are whole on the disk. On failure the new file is deleted
    // and the target left as it was; only a failure while the target is written in place
    // keeps the new file, whose name ReplacementError then gives. 1 when the target holds
    // the new bytes.
    int CommitReplacement();
    // Closes and deletes the new file; the target stays as it was.
    void AbandonReplacement();
    // True between OpenReplacement and its commit or abandonment.
    bool ReplacementPending() const { return replacing_; }
    // Why the last replacement failed, for people ("cannot open the file for writing:
    // read-only"); the empty text when it did not fail or failed for none of the file's
    // reasons (a record the caller refused).
    const char* ReplacementError() const { return failure_; }
    // True when the last replacement failed while writing the target in place: the target
    // is no longer as it was, and the new bytes wait in the file ReplacementError names.
    bool ReplacementDamagedTarget() const { return damaged_; }
    // True when the last replacement failed because another open of the target (a reader
    // or a writer, here or in another program) stood in the way: ReplacementError then
    // ends in platform::kHeldElsewhereText, and the same save may succeed once it is gone.
    bool ReplacementHeldElsewhere() const { return heldElsewhere_; }

    // Bytes delivered by ReadByte since the file was opened: the reader's position.
    std::uint32_t Consumed() const { return consumed_; }
    bool IsOpen() const { return open_ != 0; }

private:
    int FillBuffer();
    int WriteBuffer(std::uint32_t length);
    int CloseHandle();
    // Keeps "`stage`: the system's reason" as the replacement's error unless one is kept.
    void NoteFailure(const char* stage);
    // Ends a replacement that failed: the new file closed and deleted, the old one let go.
    int FailReplacement(const char* stage);

    platform::FileHandle handle_ = 0;
    std::int32_t open_ = 0;
    unsigned char* buffer_ = nullptr;
    std::int32_t bufferSize_ = kBufferSize;
    std::int32_t position_ = 0;
    std::uint32_t sizeHigh_ = 0;
    std::uint32_t size_ = 0;
    std::uint32_t bytesRead_ = 0;
    std::uint32_t consumed_ = 0;
    std::uint32_t bytesWritten_ = 0;
    // The replacement being written: set by OpenReplacement until it is committed or
    // abandoned. writeFailed_ remembers any failed write since the file was opened.
    bool replacing_ = false;
    bool writeFailed_ = false;
    char replacement_[kPathSize] = {};
    // The file that the replacement takes the place of: links followed.
    char target_[kPathSize] = {};
    platform::ReplacedFile replaced_;
    // Room for a stage, the system's reason and the name of a new file kept.
    static constexpr std::size_t kFailureSize = 192 + kPathSize;
    char failure_[kFailureSize] = {};
    bool damaged_ = false;
    bool heldElsewhere_ = false;
};

// Inline: the readers call it for every byte of a file.
inline int BufferedFile::ReadByte(unsigned char* out) {
    if (out == nullptr || buffer_ == nullptr || open_ == 0) {
        return 0;
    }
    if (size_ <= consumed_) {
        return 0;
    }
    if (consumed_ == 0) {
        FillBuffer();
    }
    *out = buffer_[position_];
    ++position_;
    ++consumed_;
    if (position_ < bufferSize_) {
        return 1;
    }
    if (consumed_ < size_) {
        FillBuffer();
        position_ = 0;
    }
    return 1;
}

// The offset of the first LF byte of the file that does not follow a CR: 1, or 0 when
// there is none or the file cannot be read.
int FindBareLineFeed(const FilePath& path, std::uint32_t* offset);

}  // namespace filigra
