// Several programs drawing decorative lines with the same definition and patterns at once,
// as a batch render on several cores or two host documents beside each other do.
#include <errno.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/drawlib.h"
#include "kazarisen/kazarisen.h"
#include "render/trace_recorder.h"
#include "tests/platform/temp_folder.h"

namespace filigra {
namespace {

using testing::ReadWhole;
using testing::TempFolder;
using testing::WriteWhole;

// Programs that draw at once, and the drawings each makes: a bounded run, long enough that
// the programs' opens of the four files overlap thousands of times.
constexpr int kPrograms = 8;
constexpr int kDrawings = 300;

std::string Draw(KazariSenParams* params, tools::TraceRecorder* recorder) {
    recorder->Clear();
    const int result = KazariSenDraw(params);
    recorder->Add("return " + std::to_string(result));
    return recorder->Text();
}

// Every program's every drawing is the one a program alone makes: no open of the shared
// definition or patterns fails because another program reads them at the same moment.
TEST(SharedFiles, ProgramsReadingTheSameFilesAtOnceAllDrawTheLine) {
    TempFolder temp;
    const std::string folder = temp.Path() + "/";
    const std::string examples = std::string(FILIGRA_SOURCE_DIR) + "/examples/patterns/";
    for (const char* name : {"wave-start.KSP", "wave.KSP", "wave-end.KSP"}) {
        WriteWhole(folder + name, ReadWhole(examples + name));
    }
    WriteWhole(folder + "wave.KZS", "START=\"" + folder + "wave-start.KSP\"\r\nMIDDLE=\"" + folder +
                                        "wave.KSP\"\r\nEND=\"" + folder +
                                        "wave-end.KSP\"\r\nCOMMENT=\"shared\"\r\nHABA=200\r\n");
    IntPoint vertices[] = {{10, 50}, {300, 20}, {500, 60}};
    KazariSenParams params{};
    std::copy(folder.begin(), folder.end(), params.folder);
    params.lineRed = 20;
    params.lineGreen = 70;
    params.lineBlue = 170;
    params.definitionMode = 2;
    params.definitionName = "wave.KZS";
    params.vertexCount = 3;
    params.vertices = vertices;
    params.patternLengthBase = 50;
    params.bandWidthBase = 24;
    Pen() = PenRecord{};
    Brush() = BrushRecord{};
    tools::TraceRecorder recorder;
    recorder.Install();
    const std::string alone = Draw(&params, &recorder);
    ASSERT_NE(alone.find("return 1\n"), std::string::npos) << alone;

    // The programs start together: each waits until the start pipe closes.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> programs;
    for (int i = 0; i < kPrograms; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            char byte;
            while (::read(start[0], &byte, 1) < 0 && errno == EINTR) {
            }
            int differing = 0;
            for (int n = 0; n < kDrawings; ++n) {
                differing += Draw(&params, &recorder) == alone ? 0 : 1;
            }
            ::_exit(std::min(differing, 255));
        }
        if (pid > 0) {
            programs.push_back(pid);
        }
    }
    ::close(start[0]);
    ::close(start[1]);
    recorder.Uninstall();
    ASSERT_EQ(programs.size(), static_cast<std::size_t>(kPrograms));
    for (std::size_t i = 0; i < programs.size(); ++i) {
        int status = 0;
        pid_t done;
        do {
            done = ::waitpid(programs[i], &status, 0);
        } while (done < 0 && errno == EINTR);
        ASSERT_EQ(done, programs[i]);
        ASSERT_TRUE(WIFEXITED(status)) << "program " << i << " did not end normally";
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "program " << i << ": drawings unlike the one drawn alone (of " << kDrawings
            << ", 255 standing for more)";
    }
}

}  // namespace
}  // namespace filigra
