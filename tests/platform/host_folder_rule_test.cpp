/*
 * Checks how the host's folder is cut out of a command line: the text ends at the first ".exe",
 * and what remains is kept up to its last backslash, with two-byte characters stepped over whole.
 * One table covers that rule, and a second test covers the limits of the input and output buffers.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace {

using filigra::platform::HostFolderFromCommandLine;
using filigra::platform::kCommandLineBufferSize;

// The string starts full of '#' and is 8 bytes longer than the size the function is told; those
// bytes must still be '#' afterwards, which shows an overrun without a crash. Returning through
// c_str() cuts the result at its terminator.
std::string FolderOf(const std::string& commandLine, std::size_t size = 260) {
    std::string out(size + 8, '#');  // guard bytes after the buffer
    HostFolderFromCommandLine(commandLine.c_str(), out.data(), size);
    EXPECT_EQ(out.substr(size), std::string(8, '#')) << "overran for " << commandLine;
    return std::string(out.c_str());
}

struct RuleCase {
    std::string commandLine;
    std::string expected;
    const char* why;
};

TEST(HostFolderFromCommandLine, FollowsTheCommandLineRule) {
    const std::string longFolder = std::string(100, 'a');
    const RuleCase cases[] = {
        {"\"C:\\Prog\\Host.exe\" /x", "C:\\Prog\\", "quoted path with an argument"},
        {"C:\\Prog\\Host.exe /x", "C:\\Prog\\", "unquoted path with an argument"},
        {"C:\\Prog\\HOST.ExE", "C:\\Prog\\", "the extension in any case"},
        {"Host.exe /x", "", "no backslash at all"},
        {"C:\\my.exe.dir\\Host.exe", "C:\\", "a folder name holding .exe ends the text"},
        {"C:\\a.ex\\b.exe", "C:\\a.ex\\", "an incomplete .ex does not count"},
        // 表 (CP932 0x95 0x5C): its second byte is not a separator.
        {"C:\\Dir\\\x95\x5C.exe", "C:\\Dir\\", "two-byte character with second byte 0x5C"},
        {"\"C:\\Dir\\\x95\x5C.exe\" a\\b", "C:\\Dir\\", "the same, quoted, with arguments"},
        {"C:\\" + std::string(300, 'a') + "\\Host.exe", "C:\\",
         "the cut command line keeps only the backslashes before the cut"},
        {"C:\\" + longFolder + "\\" + std::string(300, 'b') + "\\Host.exe",
         "C:\\" + longFolder + "\\", "the last backslash inside the working buffer"},
    };
    for (const RuleCase& c : cases) {
        EXPECT_EQ(FolderOf(c.commandLine), c.expected) << c.why;
    }
}

TEST(HostFolderFromCommandLine, NeverWritesPastItsBuffers) {
    // A command line of exactly the buffer's size less its terminator, and one more.
    const std::string fits = std::string(kCommandLineBufferSize - 2, 'a') + "\\";
    EXPECT_EQ(FolderOf(fits, 300), fits);
    // The added "b\" lies beyond the cut, so its backslash is not seen and the folder is the same
    // as before.
    EXPECT_EQ(FolderOf(fits + "b\\", 300), fits);

    // An output too small for the folder is left empty rather than cut.
    EXPECT_EQ(FolderOf("C:\\Prog\\Host.exe", 8), "");
    // "C:\Prog\" has 8 characters and needs 9 bytes with its terminator.
    EXPECT_EQ(FolderOf("C:\\Prog\\Host.exe", 9), "C:\\Prog\\");

    char untouched[4] = {'x', 'x', 'x', 'x'};
    // With a size of 0 there is no room even for the terminator, so nothing is written.
    HostFolderFromCommandLine("C:\\Prog\\Host.exe", untouched, 0);
    EXPECT_EQ(untouched[0], 'x');
    char out[16] = "stale";
    HostFolderFromCommandLine(nullptr, out, sizeof out);
    EXPECT_STREQ(out, "");
}

}  // namespace
