// Checks of the win32 platform layer and the foundation on it, run under Wine by
// run_wine_tests.sh. Usage: platform_check FOLDER (an empty folder to work in).
// Prints "ok NAME" or "FAIL NAME: what" for each check and "checks: N passed, M failed".
// With --no-display (under Wine without a display) the overwrite question is asked too: no
// box can be shown, and that must answer Cancel.
//
// Two more uses serve the checks with two programs at once:
//   platform_check --hold read|write FILE...  opens the files as the library reads or
//       writes them, prints "held" (or "refused FILE: why") and keeps them open until a
//       line (or the end) of its input comes;
//   platform_check --save FILE TEXT  saves TEXT as the file's bytes as the library's saves
//       do and prints "1", or "refused: why" / "0: why".
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/buffered_file.h"
#include "foundation/file_path.h"
#include "foundation/toolbox.h"
#include "host/host_records.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/process.h"

namespace {

// Only Check raises the two counters. main prints both at the end and derives the exit status from
// g_failed alone.
int g_passed = 0;
int g_failed = 0;

// A failed check is printed and counted but does not stop the run, so the checks after it work on
// whatever files and handles it left behind. The reason in `what` is printed only on failure.
void Check(bool ok, const std::string& name, const std::string& what = "") {
    if (ok) {
        ++g_passed;
        std::printf("ok %s\n", name.c_str());
    } else {
        ++g_failed;
        std::printf("FAIL %s: %s\n", name.c_str(), what.c_str());
    }
}

// Builds the reason from both texts, so a FAIL line shows what was read next to what was expected.
void CheckText(const std::string& got, const std::string& expected, const std::string& name) {
    Check(got == expected, name, "got \"" + got + "\", expected \"" + expected + "\"");
}

// CP932 names: 和名 (a folder), 波線.KZS, and 表.KSP whose second byte is 0x5C, the
// backslash, which the system must read as part of the character.
const char kFolder[] = "\x98\x61\x96\xbc";                          // 和名
// The names are relative to the folder main makes current, and kFolder must exist before either
// file can be written. The doubled backslash is the separator; the bytes around it are hex
// escapes, each ended by the next backslash or by the dot, which is no hex digit.
const char kWaveName[] = "\x98\x61\x96\xbc\\\x94\x67\x90\xfc.KZS";  // 和名\波線.KZS
const char kTableName[] = "\x98\x61\x96\xbc\\\x95\x5c.KSP";         // 和名\表.KSP
// The same names in UTF-16, written out by hand rather than converted, so comparing against them
// does not depend on a code page conversion in the test itself.
const wchar_t kWaveWide[] = L"\u548c\u540d\\\u6ce2\u7dda.KZS";
const wchar_t kTableWide[] = L"\u548c\u540d\\\u8868.KSP";

filigra::FilePath PathOf(const char* name) {
    filigra::FilePath path;
    path.SetFull(name);
    return path;
}

// The file's bytes, read through the buffered file; "<closed>" when it cannot be opened.
std::string ReadAll(const char* name) {
    // An empty file gives an empty string, which keeps it apart from "<closed>". Because a file
    // held open refuses a second open, every other holder must be closed before this is called.
    filigra::BufferedFile file;
    if (!file.OpenRead(PathOf(name))) {
        return "<closed>";
    }
    std::string bytes;
    unsigned char c = 0;
    file.BeginRead();
    while (file.ReadByte(&c)) {
        bytes += static_cast<char>(c);
    }
    file.EndRead();
    file.Close();
    return bytes;
}

bool WriteAll(const char* name, const std::string& bytes) {
    filigra::BufferedFile file;
    const filigra::FilePath path = PathOf(name);
    // The old file goes first because CreateNew fails on an existing one. Neither result is looked
    // at: the OpenReadWrite that follows decides whether there is a file to write.
    file.RemoveFile(path);
    file.CreateNew(path);
    if (!file.OpenReadWrite(path)) {
        return false;
    }
    file.BeginWrite();
    const bool ok =
        file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())) && file.Flush();
    // Close stands before `ok` so that it runs even after a failed write; with the operands
    // swapped, && would skip it and leave the file open for the checks that follow.
    return file.Close() && ok;
}

// True when the Unicode name exists as a file: the CP932 name reached the system as it.
bool WideFileExists(const wchar_t* name) {
    // The wide call takes no part in the CP932 translation, so it shows which name really reached
    // the disk. A folder of that name does not count.
    const DWORD attributes = ::GetFileAttributesW(name);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Covers both directions of the number conversions: values formatted into caller buffers of the
// toolbox's own sizes, and texts parsed back with their limits and leftovers.
void CheckNumberTexts() {
    const filigra::ToolBox& tools = filigra::ToolBox::Current();
    char text[filigra::ToolBox::kRealTextSize];
    struct Row {
        double value;
        const char* expected;
        const char* comment;
    };
    // Each row pins one trait of the format. 1.0 / 3 * 100 is 33.33333..., cut to six significant
    // digits as 33.3333, while 1e20 needs more than six digits before the point and so takes the
    // exponent form.
    const Row rows[] = {
        {1.0 / 3 * 100, "33.3333", "six significant digits through long double"},
        {0.5, "0.5", "a short fraction"},
        {100.0, "100", "no trailing zeros"},
        {1e20, "1e+20", "the exponent form of MinGW's own stdio"},
        {-0.000125, "-0.000125", "a small negative value"},
    };
    for (const Row& row : rows) {
        CheckText(tools.FormatReal(row.value, text), row.expected,
                  std::string("%Lg: ") + row.comment);
    }
    char intText[filigra::ToolBox::kIntTextSize];
    CheckText(tools.FormatInt(-5, intText), "-5", "%ld: a negative value");
    // The longest 32-bit value: 11 characters with the sign, 12 bytes with the terminator, all of
    // which intText must hold.
    CheckText(tools.FormatInt(INT32_MIN, intText), "-2147483648", "%ld: the lowest value");
    // 99999999999 lies above 2147483647, and the parser has to stop at that limit instead of
    // wrapping round.
    Check(tools.ParseInt("99999999999") == INT32_MAX, "%ld: a large text reads as the limit");
    // 0x1p-2 is 1 times 2 to the power -2, that is 0.25.
    Check(tools.ParseReal("0x1p-2") == 0.25, "%Lg: a hexadecimal text reads as strtold does");
    Check(tools.ParseReal(" 2.5e1xyz") == 25.0, "%Lg: what follows the number is ignored");
}

// Must run before CheckSharing and CheckFolderAndMissing, which use the file and the folder made
// here. CreateDirectoryA fails on an existing folder, hence the need for an empty working folder.
void CheckJapaneseNames() {
    Check(::CreateDirectoryA(kFolder, nullptr) != 0, "a CP932 folder is made");
    Check(WriteAll(kWaveName, "START=a\r\n"), "a file under a CP932 name is written");
    Check(WideFileExists(kWaveWide), "the CP932 name is the Unicode name on disk");
    CheckText(ReadAll(kWaveName), "START=a\r\n", "the CP932 name reads the file back");
    Check(WriteAll(kTableName, "x"), "a name with 0x5C as a second byte is written");
    // Were the 0x5C byte taken for a separator, the system would look for a folder named by the
    // first byte alone, and the wide name would not exist.
    Check(WideFileExists(kTableWide), "0x5C as a second byte does not split the name");
    CheckText(ReadAll(kTableName), "x", "0x5C as a second byte reads the file back");

    filigra::BufferedFile file;
    Check(file.CreateNew(PathOf(kWaveName)) == 0, "CreateNew on an existing file fails");
    // The return value alone would not show a file that was emptied before the failure was
    // reported, so the bytes are read again.
    CheckText(ReadAll(kWaveName), "START=a\r\n", "a failed CreateNew changes nothing");
}

void CheckSharing() {
    namespace platform = filigra::platform;
    filigra::BufferedFile first;
    Check(first.OpenRead(PathOf(kWaveName)) == 1, "a file opens for reading");
    filigra::BufferedFile second;
    Check(second.OpenRead(PathOf(kWaveName)) == 1, "a file being read opens for reading again");
    second.Close();
    Check(platform::OpenExisting(kWaveName, platform::FileAccess::kReadWrite) ==
              platform::kInvalidFile,
          "a file being read cannot be opened for writing");
    Check(platform::LastFileHeldElsewhere(), "a writer refused beside a reader is told held");
    first.Close();
    Check(first.OpenReadWrite(PathOf(kWaveName)) == 1,
          "the file opens for writing once it is closed");
    Check(second.OpenRead(PathOf(kWaveName)) == 0, "a file being written cannot be read");
    CheckText(platform::LastFileError(), "held open by another program; try again",
              "a reader refused beside a writer is told held");
    Check(platform::OpenExisting(kWaveName, platform::FileAccess::kReadWrite) ==
              platform::kInvalidFile,
          "a file being written cannot be opened for writing again");
    // Nor by a program that reads it and lets others write beside it.
    const HANDLE lenient =
        ::CreateFileA(kWaveName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    Check(lenient == INVALID_HANDLE_VALUE,
          "a file being written cannot be read by a program that shares writing");
    if (lenient != INVALID_HANDLE_VALUE) {
        ::CloseHandle(lenient);
    }
    first.Close();
    Check(second.OpenRead(PathOf(kWaveName)) == 1, "the file opens again once it is closed");
    second.Close();
}

void CheckFolderAndMissing() {
    using filigra::platform::FileAccess;
    using filigra::platform::kInvalidFile;
    using filigra::platform::OpenExisting;
    Check(OpenExisting(kFolder, FileAccess::kRead) == kInvalidFile,
          "a folder does not open as a file for reading");
    Check(OpenExisting(kFolder, FileAccess::kReadWrite) == kInvalidFile,
          "a folder does not open as a file for writing");
    Check(OpenExisting("missing.KZS", FileAccess::kRead) == kInvalidFile,
          "a missing file does not open");
    CheckText(ReadAll("missing.KZS"), "<closed>", "a missing file gives no load");
    Check(!filigra::platform::DeleteFileAt("missing.KZS"), "deleting a missing file fails");
}

void CheckCallsAndSizes() {
    namespace platform = filigra::platform;
    Check(WriteAll("sized.dat", std::string(3000, 'q')), "a file of 3000 bytes is written");
    // A copy taken by value, and only after WriteAll, so that the calls made to create the file
    // stay out of the comparison.
    const platform::FileCallCounts before = platform::CallCounts();
    const platform::FileHandle file =
        platform::OpenExisting("sized.dat", platform::FileAccess::kRead);
    // Starts at a value the query must overwrite; with 0 here, a call that never set the high half
    // would pass.
    std::uint32_t high = 99;
    Check(platform::FileSize(file, &high) == 3000 && high == 0, "the size query gives 3000");
    char buffer[4096];
    std::uint32_t got = 0;
    Check(platform::ReadFrom(file, buffer, sizeof buffer, &got) && got == 3000,
          "one read delivers the whole file");
    // The end of the file is a successful read of 0 bytes, not a failure. Callers that loop over
    // reads depend on telling the two apart.
    Check(platform::ReadFrom(file, buffer, sizeof buffer, &got) && got == 0,
          "a read at the end delivers nothing");
    Check(platform::CloseFile(file), "the file closes");
    const platform::FileCallCounts& after = platform::CallCounts();
    // Expected from the calls above: one open, two reads (the empty one counts as well), one close
    // and no write. The size query is in none of these four counters.
    Check(after.opens == before.opens + 1 && after.reads == before.reads + 2 &&
              after.closes == before.closes + 1 && after.writes == before.writes,
          "every system call is counted once");

    Check(WriteAll("old.dat", "old") && WriteAll("new.dat", "new"), "two files to replace");
    // The new file comes first and the one to be replaced second. Afterwards only the second name
    // exists, holding the first one's bytes.
    Check(platform::ReplaceFileWith("new.dat", "old.dat"), "a file replaces an existing one");
    CheckText(ReadAll("old.dat"), "new", "the replaced file holds the new bytes");
    CheckText(ReadAll("new.dat"), "<closed>", "the replacing file is gone");
    Check(platform::DeleteFileAt("old.dat"), "an existing file is deleted");
}

// Saves `bytes` to `name` through a replacement: "1", or "0" / "refused" with the reason.
std::string SaveText(const char* name, const std::string& bytes) {
    filigra::BufferedFile file;
    // A refusal comes before any byte is written, so its text differs from that of a failed
    // commit: "refused: " here, "0: " below.
    if (!file.OpenReplacement(PathOf(name))) {
        return std::string("refused: ") + file.ReplacementError();
    }
    file.BeginWrite();
    file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    const int committed = file.CommitReplacement();
    return committed == 1 ? "1" : std::string("0: ") + file.ReplacementError();
}

// True when no new file of a save of `name` was left beside it.
bool NothingBeside(const char* name) {
    // New files are looked for as the name followed by a tilde and anything, for example ro.dat~1.
    // If the save names its new files differently, this pattern has to follow, or the check passes
    // without looking at them.
    WIN32_FIND_DATAA found;
    const HANDLE search = ::FindFirstFileA((std::string(name) + "~*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return true;
    }
    ::FindClose(search);
    return false;
}

void CheckSafeSave() {
    namespace platform = filigra::platform;
    // A read-only attribute stops the save as it stops CreateFileA for writing.
    Check(WriteAll("ro.dat", "old") && ::SetFileAttributesA("ro.dat", FILE_ATTRIBUTE_READONLY),
          "a read-only file to save");
    CheckText(SaveText("ro.dat", "new"), "refused: cannot open the file for writing: read-only",
              "a read-only file is not replaced, and the save says why");
    CheckText(ReadAll("ro.dat"), "old", "the read-only file keeps its bytes");
    Check((::GetFileAttributesA("ro.dat") & FILE_ATTRIBUTE_READONLY) != 0,
          "the read-only file keeps its attribute");
    Check(NothingBeside("ro.dat"), "no new file is left beside the read-only file");
    ::SetFileAttributesA("ro.dat", FILE_ATTRIBUTE_NORMAL);

    // The new file takes the old one's attributes, and reaches the disk before the move.
    Check(WriteAll("hidden.dat", "old") &&
              ::SetFileAttributesA("hidden.dat", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
          "a hidden file to save");
    const std::uint64_t syncs = platform::CallCounts().syncs;
    CheckText(SaveText("hidden.dat", "new"), "1", "a hidden file is saved");
    Check(platform::CallCounts().syncs > syncs, "the save flushes the new file to the disk");
    CheckText(ReadAll("hidden.dat"), "new", "the saved file holds the new bytes");
    Check((::GetFileAttributesA("hidden.dat") & FILE_ATTRIBUTE_HIDDEN) != 0,
          "the saved file is still hidden");
    Check(NothingBeside("hidden.dat"), "no new file is left beside the saved file");

    // A file with a second name is written in place: both names show the new bytes.
    Check(WriteAll("linked.dat", "old, and longer") &&
              ::CreateHardLinkA("second.dat", "linked.dat", nullptr) != 0,
          "a file with a second name");
    CheckText(SaveText("linked.dat", "new"), "1", "a file with a second name is saved");
    CheckText(ReadAll("second.dat"), "new", "its second name shows the new bytes");
    CheckText(ReadAll("linked.dat"), "new", "its first name shows the new bytes");
    Check(NothingBeside("linked.dat"), "no new file is left beside the file saved in place");

    // A file that someone reads is not replaced, neither when the save begins nor when a
    // reader has come since (the move over it is refused); the save says to try again.
    filigra::BufferedFile holder;
    Check(holder.OpenRead(PathOf("hidden.dat")) == 1, "a file held open");
    CheckText(SaveText("hidden.dat", "newer"),
              "refused: cannot open the file for writing: held open by another program; try "
              "again",
              "a file held open elsewhere is not replaced");
    holder.Close();
    CheckText(ReadAll("hidden.dat"), "new", "the file held open keeps its bytes");
    {
        filigra::BufferedFile saving;
        Check(saving.OpenReplacement(PathOf("hidden.dat")) == 1, "a save begins");
        Check(holder.OpenRead(PathOf("hidden.dat")) == 1, "a reader comes while it writes");
        saving.BeginWrite();
        saving.Write("newer", 5);
        Check(saving.CommitReplacement() == 0, "the save does not replace the file being read");
        CheckText(saving.ReplacementError(),
                  "cannot put the new file in the old one's place: held open by another "
                  "program; try again",
                  "the save says the file is held");
        Check(saving.ReplacementHeldElsewhere(), "the save tells that the file is held");
        holder.Close();
        CheckText(ReadAll("hidden.dat"), "new", "the file read meanwhile keeps its bytes");
        Check(NothingBeside("hidden.dat"), "no new file is left beside the file read meanwhile");
    }

    // run_wine_tests.sh puts a symbolic link of the host system here (link.dat leading to
    // link-target.dat), which Wine shows as a plain file; it checks afterwards that the link
    // is still a link.
    if (::GetFileAttributesA("link-target.dat") != INVALID_FILE_ATTRIBUTES) {
        CheckText(SaveText("link.dat", "through the link"), "1", "a save through a link");
        CheckText(ReadAll("link-target.dat"), "through the link",
                  "the file the link leads to holds the new bytes");
        Check(NothingBeside("link-target.dat") && NothingBeside("link.dat"),
              "no new file is left beside the link or its file");
    }
}

void CheckHostFolder() {
    char module[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, module, sizeof module);
    std::string expected(module, length);
    // Keeps the last backslash: Z:\work\platform_check.exe becomes Z:\work\. The expected text
    // thus comes from the module's path, a source independent of the command line.
    expected.erase(expected.find_last_of('\\') + 1);

    char folder[FILIGRA_FOLDER_SIZE];
    filigra::platform::HostFolder(folder, sizeof folder);
    CheckText(folder, expected, "the host folder comes from the command line");

    const filigra::ToolBox& tools = filigra::ToolBox::Current();
    struct Row {
        const char* before;
        std::string after;
        const char* comment;
    };
    // The limit lies between 2 and 3 characters, so the rows stand on both sides of it. "a:\" is
    // the shortest folder that is kept.
    const Row rows[] = {
        {"", expected, "an empty folder becomes the host folder"},
        {"ab", expected, "a folder of 2 characters becomes the host folder"},
        {"a:\\", "a:\\", "a folder of 3 characters is kept"},
    };
    for (const Row& row : rows) {
        char field[FILIGRA_FOLDER_SIZE];
        // Only the text and its terminator are set; the rest of the field is left uninitialised,
        // as the length must be taken from the terminator.
        std::strcpy(field, row.before);
        tools.DefaultFolder(field, sizeof field);
        CheckText(field, row.after, row.comment);
    }
}

void CheckMemoryAndKeys() {
    namespace platform = filigra::platform;
    platform::BlockHandle block = platform::AllocateBlock(16);
    Check(block != nullptr, "a movable block is allocated");
    if (block == nullptr) {
        return;
    }
    std::memcpy(platform::LockBlock(block), "0123456789abcdef", 16);
    platform::UnlockBlock(block);
    Check(platform::ResizeBlock(block, static_cast<std::size_t>(-16)) == nullptr,
          "an impossible resize fails");
    Check(std::memcmp(platform::LockBlock(block), "0123456789abcdef", 16) == 0,
          "a failed resize leaves the block as it was");
    platform::UnlockBlock(block);
    platform::BlockHandle grown = platform::ResizeBlock(block, 1 << 20);
    Check(grown != nullptr, "a block grows to 1 MiB");
    if (grown != nullptr) {
        block = grown;
        Check(std::memcmp(platform::LockBlock(block), "0123456789abcdef", 16) == 0,
              "a grown block keeps its contents");
        platform::UnlockBlock(block);
    }
    Check(platform::FreeBlock(block), "the block is released");

    unsigned char keys[256];
    std::memset(keys, 0xAA, sizeof keys);
    platform::KeyboardState(keys);
    bool filled = true;
    for (unsigned char key : keys) {
        filled = filled && key != 0xAA;
    }
    Check(filled, "the key state fills all 256 bytes");

    // The environment: a value that fits with its terminator, one that does not, an empty
    // one and a variable not set.
    char value[8] = "xxxxxxx";
    ::SetEnvironmentVariableA("FILIGRA_TEST_VALUE", "sse2");
    Check(platform::EnvironmentValue("FILIGRA_TEST_VALUE", value, 5) &&
              std::strcmp(value, "sse2") == 0,
          "an environment value that fits is read");
    Check(!platform::EnvironmentValue("FILIGRA_TEST_VALUE", value, 4) && value[0] == '\0',
          "an environment value too long for its room gives the empty text");
    ::SetEnvironmentVariableA("FILIGRA_TEST_VALUE", "");
    std::strcpy(value, "xxxxxxx");
    Check(platform::EnvironmentValue("FILIGRA_TEST_VALUE", value, 1) && value[0] == '\0',
          "an empty environment value is set and empty");
    ::SetEnvironmentVariableA("FILIGRA_TEST_VALUE", nullptr);
    std::strcpy(value, "xxxxxxx");
    Check(
        !platform::EnvironmentValue("FILIGRA_TEST_VALUE", value, sizeof value) && value[0] == '\0',
        "a variable not set has no value");
}

void CheckQuestionWithoutDisplay() {
    // "上書きしますか？" (overwrite?) and "飾り線" (decorative line), as the library asks.
    const int answer = filigra::platform::AskOkCancel(
        "\x8f\xe3\x8f\x91\x82\xab\x82\xb5\x82\xdc"
        "\x82\xb7\x82\xa9\x81\x48",
        "\x8f\xfc\x82\xe8\x90\xfc");
    // Runs only with --no-display, since a box that did appear would wait for someone to answer
    // it. Zero stands for Cancel, the answer that overwrites nothing.
    Check(answer == 0, "a question that cannot be shown answers Cancel");
}

}  // namespace

// Holds the files open as `mode` ("read" or "write") says until a line of standard input
// comes or the input ends.
int HoldFiles(const char* mode, int count, char** names) {
    const bool write = std::strcmp(mode, "write") == 0;
    if (!write && std::strcmp(mode, "read") != 0) {
        std::fprintf(stderr, "usage: platform_check --hold read|write FILE...\n");
        return 2;
    }
    filigra::BufferedFile files[8];
    if (count < 1 || count > 8) {
        std::fprintf(stderr, "platform_check: --hold takes 1 to 8 files\n");
        return 2;
    }
    for (int i = 0; i < count; ++i) {
        const filigra::FilePath path = PathOf(names[i]);
        if ((write ? files[i].OpenReadWrite(path) : files[i].OpenRead(path)) == 0) {
            std::printf("refused %s: %s\n", names[i], filigra::platform::LastFileError());
            std::fflush(stdout);
            return 1;
        }
    }
    std::printf("held\n");
    std::fflush(stdout);
    for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin)) {
    }
    for (int i = 0; i < count; ++i) {
        files[i].Close();
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--hold") == 0) {
        return HoldFiles(argv[2], argc - 3, argv + 3);
    }
    if (argc == 4 && std::strcmp(argv[1], "--save") == 0) {
        std::printf("%s\n", SaveText(argv[2], argv[3]).c_str());
        return 0;
    }
    const bool noDisplay = argc == 3 && std::strcmp(argv[1], "--no-display") == 0;
    const char* folder = argc == 2 ? argv[1] : noDisplay ? argv[2] : nullptr;
    if (folder == nullptr || !::SetCurrentDirectoryA(folder)) {
        std::fprintf(stderr, "usage: platform_check [--no-display] FOLDER (an existing folder)\n");
        return 2;
    }
    const filigra::ToolBox tools;
    CheckNumberTexts();
    CheckJapaneseNames();
    CheckSharing();
    CheckFolderAndMissing();
    CheckCallsAndSizes();
    CheckSafeSave();
    CheckHostFolder();
    CheckMemoryAndKeys();
    if (noDisplay) {
        CheckQuestionWithoutDisplay();
    }
    std::printf("checks: %d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
