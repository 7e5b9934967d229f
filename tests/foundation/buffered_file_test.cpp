#include "foundation/buffered_file.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "foundation/file_path.h"
#include "platform/fault_injection.h"
#include "tests/platform/temp_folder.h"

namespace {

namespace platform = filigra::platform;
using filigra::BufferedFile;
using filigra::FilePath;
using filigra::testing::Exists;
using filigra::testing::ReadWhole;
using filigra::testing::SizeOnDisk;
using filigra::testing::TempFolder;
using filigra::testing::WriteWhole;

constexpr std::uint32_t kBuffer = BufferedFile::kBufferSize;

// Bytes that differ from their neighbours, so that order and position show.
std::string Bytes(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

class BufferedFileTest : public ::testing::Test {
protected:
    FilePath PathOf(const std::string& name) const {
        FilePath path;
        path.SetFull(folder_.File(name).c_str());
        return path;
    }

    TempFolder folder_;
    BufferedFile file_;
};

class ReadingSizes : public BufferedFileTest,
                     public ::testing::WithParamInterface<std::uint32_t> {};

// Every byte in order, then 0; the buffer is refilled right after its last byte and
// only when bytes remain, so the reads are exactly the buffers that hold data.
TEST_P(ReadingSizes, DeliversEveryByteAndReadsEachBufferOnce) {
    const std::uint32_t length = GetParam();
    const std::string bytes = Bytes(length);
    WriteWhole(folder_.File("in.bin"), bytes);
    ASSERT_EQ(file_.OpenRead(PathOf("in.bin")), 1);
    EXPECT_EQ(file_.GetSize(), length);
    const auto before = platform::CallCounts().reads;
    ASSERT_EQ(file_.BeginRead(), 1);
    std::string got;
    unsigned char c = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        ASSERT_EQ(file_.ReadByte(&c), 1) << i;
        got.push_back(static_cast<char>(c));
        if (i + 1 == kBuffer) {
            // The refill happens as the 2048th byte is delivered.
            EXPECT_EQ(platform::CallCounts().reads - before, length > kBuffer ? 2u : 1u);
        }
    }
    EXPECT_EQ(file_.ReadByte(&c), 0);
    EXPECT_EQ(file_.ReadByte(&c), 0);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(file_.Consumed(), length);
    EXPECT_EQ(platform::CallCounts().reads - before, (length + kBuffer - 1) / kBuffer);
    EXPECT_EQ(file_.EndRead(), 1);
    EXPECT_EQ(file_.Close(), 1);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ReadingSizes,
                         ::testing::Values(0u,               // no read at all
                                           1u, kBuffer - 1,  // one partial buffer
                                           kBuffer,          // read once, no read at the end
                                           kBuffer + 1,      // refilled for one byte
                                           3 * kBuffer));

TEST_F(BufferedFileTest, WritesWholeBuffersAndTheRestAtFlush) {
    const struct {
        std::uint32_t length;
        long long atOnce;  // bytes in the file right after Write
        std::uint64_t flushWrites;
        const char* why;
    } cases[] = {
        {3000, 2048, 1, "2048 at once, 952 at Flush"},
        {2048, 2048, 0, "the last byte copied writes the buffer; Flush writes nothing"},
        {100, 0, 1, "all at Flush"},
        {2 * kBuffer + 5, 2 * 2048, 1, "two buffers, then five bytes"},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.length) + ".bin";
        const FilePath path = PathOf(name);
        file_.RemoveFile(path);
        file_.CreateNew(path);
        ASSERT_EQ(file_.OpenReadWrite(path), 1) << c.why;
        ASSERT_EQ(file_.BeginWrite(), 1);
        const std::string bytes = Bytes(c.length);
        EXPECT_EQ(file_.Write(bytes.data(), c.length), 1) << c.why;
        EXPECT_EQ(SizeOnDisk(folder_.File(name)), c.atOnce) << c.why;
        const auto before = platform::CallCounts().writes;
        EXPECT_EQ(file_.Flush(), 1) << c.why;
        EXPECT_EQ(platform::CallCounts().writes - before, c.flushWrites) << c.why;
        EXPECT_EQ(file_.Close(), 1);
        EXPECT_EQ(ReadWhole(folder_.File(name)), bytes) << c.why;
    }
}

TEST_F(BufferedFileTest, WritesTextsNumbersAndNewLines) {
    const FilePath path = PathOf("out.txt");
    ASSERT_EQ(file_.CreateNew(path), 1);
    ASSERT_EQ(file_.OpenReadWrite(path), 1);
    file_.BeginWrite();
    EXPECT_EQ(file_.WriteText("WIDTH="), 1);
    EXPECT_EQ(file_.WriteInt(-5), 1);
    EXPECT_EQ(file_.WriteChar(','), 1);
    EXPECT_EQ(file_.WriteReal(0.5), 1);
    EXPECT_EQ(file_.WriteChar(','), 1);
    EXPECT_EQ(file_.WriteReal(100.0), 1);
    EXPECT_EQ(file_.WriteNewLine(), 1);
    EXPECT_EQ(file_.WriteText(""), 1);
    EXPECT_EQ(file_.Write(nullptr, 0), 1);
    EXPECT_EQ(file_.Flush(), 1);
    EXPECT_EQ(file_.Flush(), 1);  // nothing waiting
    EXPECT_EQ(file_.Close(), 1);
    EXPECT_EQ(ReadWhole(folder_.File("out.txt")), "WIDTH=-5,0.5,100\r\n");
}

TEST_F(BufferedFileTest, AFailedWriteIsReportedAndTheBufferEmptied) {
    WriteWhole(folder_.File("ro.bin"), "old");
    ASSERT_EQ(file_.OpenRead(PathOf("ro.bin")), 1);  // writes to it fail
    file_.BeginWrite();
    const std::string bytes = Bytes(kBuffer + 10);
    EXPECT_EQ(file_.Write(bytes.data(), kBuffer + 10), 0);  // the last 10 bytes are dropped
    EXPECT_EQ(file_.Flush(), 1);                            // nothing waits
    EXPECT_EQ(file_.Write(bytes.data(), 10), 1);
    EXPECT_EQ(file_.Flush(), 0);
    EXPECT_EQ(file_.Flush(), 1);  // emptied by the failed one
    EXPECT_EQ(file_.Close(), 1);
    EXPECT_EQ(ReadWhole(folder_.File("ro.bin")), "old");
}

TEST_F(BufferedFileTest, CloseTwiceMakesOneSystemCall) {
    WriteWhole(folder_.File("a.txt"), "a");
    EXPECT_EQ(file_.Close(), 1);  // never opened
    ASSERT_EQ(file_.OpenRead(PathOf("a.txt")), 1);
    EXPECT_TRUE(file_.IsOpen());
    const auto before = platform::CallCounts().closes;
    EXPECT_EQ(file_.Close(), 1);
    EXPECT_EQ(file_.Close(), 1);
    EXPECT_EQ(platform::CallCounts().closes - before, 1u);
    EXPECT_FALSE(file_.IsOpen());
    unsigned char c = 0;
    EXPECT_EQ(file_.ReadByte(&c), 0);  // a closed file delivers nothing
}

TEST_F(BufferedFileTest, OpensAreRefusedForMissingHeldAndFolderPaths) {
    WriteWhole(folder_.File("held.txt"), "x");
    BufferedFile holder;
    // Beside a reader another reader, but no writer.
    ASSERT_EQ(holder.OpenRead(PathOf("held.txt")), 1);
    EXPECT_EQ(file_.OpenRead(PathOf("held.txt")), 1);
    EXPECT_EQ(file_.Close(), 1);
    EXPECT_EQ(file_.OpenReadWrite(PathOf("held.txt")), 0);
    EXPECT_EQ(holder.Close(), 1);
    // Beside a writer nobody.
    ASSERT_EQ(holder.OpenReadWrite(PathOf("held.txt")), 1);
    EXPECT_EQ(file_.OpenRead(PathOf("held.txt")), 0);
    EXPECT_EQ(file_.OpenReadWrite(PathOf("held.txt")), 0);
    EXPECT_EQ(file_.OpenRead(PathOf("missing.txt")), 0);
    FilePath folderPath;
    folderPath.SetFull(folder_.Path().c_str());
    EXPECT_EQ(file_.OpenRead(folderPath), 0);
    EXPECT_FALSE(file_.IsOpen());
    EXPECT_EQ(holder.Close(), 1);
    EXPECT_EQ(file_.OpenReadWrite(PathOf("held.txt")), 1);
    EXPECT_EQ(file_.Close(), 1);
}

TEST_F(BufferedFileTest, CreateNewAndRemoveFile) {
    const FilePath path = PathOf("\x94\x67\x90\xFC.KZS");  // 波線.KZS
    EXPECT_EQ(file_.CreateNew(path), 1);
    EXPECT_TRUE(Exists(folder_.File("\xE6\xB3\xA2\xE7\xB7\x9A.KZS")));
    EXPECT_EQ(file_.CreateNew(path), 0);  // exists
    EXPECT_EQ(file_.OpenRead(path), 1);
    EXPECT_EQ(file_.GetSize(), 0u);
    EXPECT_EQ(file_.Close(), 1);
    EXPECT_NE(file_.RemoveFile(path), 0);
    EXPECT_EQ(file_.RemoveFile(path), 0);
    EXPECT_FALSE(Exists(folder_.File("\xE6\xB3\xA2\xE7\xB7\x9A.KZS")));
}

// A path cut to fit its field could name another file: it is never used.
TEST_F(BufferedFileTest, ACutPathOpensCreatesAndRemovesNothing) {
    const std::string folder = folder_.Path() + "/";
    ASSERT_LT(folder.size(), 200u);
    // The first 259 bytes of the long path name a file that exists.
    const std::string shortName(filigra::kPathSize - 1 - folder.size(), 'n');
    WriteWhole(folder + shortName, "other file");
    FilePath cut;
    cut.SetFull((folder + shortName + "X").c_str());
    ASSERT_TRUE(cut.FullTruncated());
    ASSERT_EQ(std::string(cut.Full()), folder + shortName);

    const auto before = platform::CallCounts();
    EXPECT_EQ(file_.OpenRead(cut), 0);
    EXPECT_EQ(file_.OpenReadWrite(cut), 0);
    EXPECT_EQ(file_.Open(cut, platform::FileAccess::kRead), 0);
    EXPECT_EQ(file_.CreateNew(cut), 0);
    EXPECT_EQ(file_.RemoveFile(cut), 0);
    EXPECT_EQ(platform::CallCounts().opens, before.opens);
    EXPECT_TRUE(Exists(folder + shortName));
    EXPECT_FALSE(file_.IsOpen());
}

TEST_F(BufferedFileTest, ReopeningReleasesTheHandleHeldBefore) {
    WriteWhole(folder_.File("a.txt"), "a");
    WriteWhole(folder_.File("b.txt"), "bb");
    ASSERT_EQ(file_.OpenRead(PathOf("a.txt")), 1);
    ASSERT_EQ(file_.OpenRead(PathOf("b.txt")), 1);
    EXPECT_EQ(file_.GetSize(), 2u);
    BufferedFile other;
    EXPECT_EQ(other.OpenReadWrite(PathOf("a.txt")), 1);  // no longer held, not even to read
    EXPECT_EQ(other.Close(), 1);
    EXPECT_EQ(file_.Close(), 1);
}

// A closed file keeps no descriptor number: the system may have given it to another file.
TEST_F(BufferedFileTest, AWriteAfterCloseReachesNoOtherFile) {
    WriteWhole(folder_.File("a.txt"), "a");
    WriteWhole(folder_.File("other.txt"), "other");
    ASSERT_EQ(file_.OpenReadWrite(PathOf("a.txt")), 1);
    ASSERT_EQ(file_.Close(), 1);
    const platform::FileHandle other =
        platform::OpenExisting(folder_.File("other.txt").c_str(), platform::FileAccess::kReadWrite);
    ASSERT_NE(other, platform::kInvalidFile);  // most likely the number a.txt had
    file_.BeginWrite();
    const std::string bytes = Bytes(kBuffer);
    EXPECT_EQ(file_.Write(bytes.data(), kBuffer), 0);
    EXPECT_EQ(file_.Write(bytes.data(), 5), 1);
    EXPECT_EQ(file_.Flush(), 0);
    EXPECT_TRUE(platform::CloseFile(other));
    EXPECT_EQ(ReadWhole(folder_.File("other.txt")), "other");
    EXPECT_EQ(ReadWhole(folder_.File("a.txt")), "a");
}

// Without a size there is no telling where the data ends: the file is not opened for
// reading, and it is not left held.
TEST_F(BufferedFileTest, OpenReadFailsWhenTheSizeCannotBeHad) {
    namespace faults = platform::testing;
    const faults::FaultScope scope;
    WriteWhole(folder_.File("a.txt"), "abc");
    faults::FailSizeQueries(true);
    EXPECT_EQ(file_.OpenRead(PathOf("a.txt")), 0);
    EXPECT_FALSE(file_.IsOpen());
    unsigned char c = 0;
    EXPECT_EQ(file_.ReadByte(&c), 0);
    faults::ClearFaults();
    BufferedFile other;
    EXPECT_EQ(other.OpenReadWrite(PathOf("a.txt")), 1);  // not held by the failed open
    EXPECT_EQ(other.Close(), 1);
    EXPECT_EQ(other.OpenRead(PathOf("a.txt")), 1);
    EXPECT_EQ(other.GetSize(), 3u);
    EXPECT_EQ(other.Close(), 1);
}

// A file cut short (or emptied) after its size was taken reads to that size, the missing
// bytes as 0; nothing of an earlier buffer shows through.
TEST_F(BufferedFileTest, AFileThatShrinksWhileOpenReadsItsMissingBytesAsZero) {
    const std::string path = folder_.File("shrinks.bin");
    const std::string bytes = Bytes(kBuffer + 100);
    WriteWhole(path, bytes);
    ASSERT_EQ(file_.OpenRead(PathOf("shrinks.bin")), 1);
    file_.BeginRead();
    unsigned char c = 0;
    ASSERT_EQ(file_.ReadByte(&c), 1);  // the first buffer is read
    ASSERT_EQ(::truncate(path.c_str(), 10), 0);
    std::string got(1, static_cast<char>(c));
    while (file_.ReadByte(&c) == 1) {
        got.push_back(static_cast<char>(c));
    }
    ASSERT_EQ(got.size(), kBuffer + 100);
    EXPECT_EQ(got.substr(0, kBuffer), bytes.substr(0, kBuffer));  // read before the cut
    EXPECT_EQ(got.substr(kBuffer), std::string(100, '\0'));
    EXPECT_EQ(file_.Close(), 1);
}

}  // namespace
