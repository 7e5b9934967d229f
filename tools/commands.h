// The commands of the filigra tool. A command lives in its own file (cmd_<name>.cpp) and
// is added to the tool by one line in FILIGRA_COMMANDS.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace filigra::tools {

// Exit codes of the tool.
constexpr int kExitOk = 0;
constexpr int kExitCheckFailed = 1;  // kept for the file checks
constexpr int kExitUsage = 2;        // bad usage, or input that cannot be read

// Where a command writes: the trace or other result to `out`, messages to `err`.
struct CommandIo {
    std::ostream& out;
    std::ostream& err;
};

// Runs a command once its arguments are parsed; returns the exit code.
using CommandAction = std::function<int(CommandIo& io)>;

// The commands in the order of the help text: name, summary, and the set-up function that
// adds the command's arguments to its CLI::App and returns its action.
#define FILIGRA_COMMANDS(X)                                                                    \
    X(trace, "Print every drawing call of a scene, one line each", SetUpTraceCommand)          \
    X(render, "Draw a scene onto a PNG, SVG or PDF picture", SetUpRenderCommand)               \
    X(check, "Tell what the library makes of pattern and definition files", SetUpCheckCommand) \
    X(show, "Draw a pattern onto a picture and list its shapes", SetUpShowCommand)             \
    X(list, "List the pattern and definition files of a folder", SetUpListCommand)             \
    X(sheet, "Draw every pattern and definition of a folder in a grid", SetUpSheetCommand)     \
    X(hit, "Find the shape and the point under a pattern point", SetUpHitCommand)              \
    X(edit, "Add, change, move or remove a shape, and save", SetUpEditCommand)                 \
    X(new, "Make a new pattern file or definition file", SetUpNewCommand)                      \
    X(preview, "Draw a definition along a polyline onto a picture", SetUpPreviewCommand)       \
    X(import, "Make a pattern from the paths of an SVG drawing", SetUpImportCommand)           \
    X(export, "Write a pattern as an SVG drawing on its unit", SetUpExportCommand)             \
    X(studio, "Design patterns and decorative lines in the browser", SetUpStudioCommand)

#define FILIGRA_DECLARE_COMMAND(name, summary, setUp) CommandAction setUp(CLI::App& command);
FILIGRA_COMMANDS(FILIGRA_DECLARE_COMMAND)
#undef FILIGRA_DECLARE_COMMAND

// What `filigra check` reports of one pattern or definition file (named as on the
// command line; a definition looks for missing patterns in `folder`, which is CP932 and
// ends in its separator, or is empty): the report to io.out, the exit code of the check.
int CheckFile(const std::string& name, const std::string& folder, CommandIo& io);

// The whole tool on the given arguments and streams; returns the exit code.
int RunFiligra(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace filigra::tools
