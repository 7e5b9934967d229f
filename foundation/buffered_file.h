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
    // Opens an existing file shared with nobody. 1 or 0.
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

    // Saving without losing the old file. OpenReplacement creates a new empty file beside
    // the target (same folder, the target's name followed by "~", a number and ".tmp",
    // created only where no file is) and opens it for writing; the target is not touched.
    // 1 or 0.
    int OpenReplacement(const FilePath& target);
    // Flushes, closes and puts the written file in the target's place, only when every
    // write since OpenReplacement, the flush and the close succeeded. Otherwise the new
    // file is deleted and the target left as it was. 1 when the target was replaced.
    int CommitReplacement();
    // Closes and deletes the new file; the target stays as it was.
    void AbandonReplacement();
    // True between OpenReplacement and its commit or abandonment.
    bool ReplacementPending() const { return replacing_; }

    // Bytes delivered by ReadByte since the file was opened: the reader's position.
    std::uint32_t Consumed() const { return consumed_; }
    bool IsOpen() const { return open_ != 0; }

private:
    int FillBuffer();
    int WriteBuffer(std::uint32_t length);
    int CloseHandle();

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
    char target_[kPathSize] = {};
};

}  // namespace filigra
