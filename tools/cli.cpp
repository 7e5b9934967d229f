// The tool's command line: the command table and the parsing around it.
#include <CLI/CLI.hpp>

#include <exception>
#include <string>

#include "tools/commands.h"

namespace filigra::tools {

namespace {

struct CommandEntry {
    const char* name;
    const char* summary;
    CommandAction (*setUp)(CLI::App& command);
};

#define FILIGRA_COMMAND_ENTRY(name, summary, setUp) {#name, summary, &(setUp)},
const CommandEntry kCommands[] = {FILIGRA_COMMANDS(FILIGRA_COMMAND_ENTRY)};
#undef FILIGRA_COMMAND_ENTRY

}  // namespace

int RunFiligra(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app(
        "Runs scenes of hatch fills and decorative lines through the Filigra library,\n"
        "and checks, draws, lists and edits its pattern and definition files.",
        "filigra");
    app.require_subcommand(1);
    app.footer(
        "A scene is a JSON list of HatchingDraw and KazariSenDraw calls with their records.\n"
        "Exit codes: 0 done, 1 a checked file has problems or an edit was not saved,\n"
        "2 bad usage or input that cannot be read.\n"
        "\n"
        "Example:\n"
        "  filigra trace examples/hatch-basic.json\n"
        "\n"
        "Run 'filigra COMMAND --help' for the arguments of a command.");

    CommandAction chosen;
    for (const CommandEntry& entry : kCommands) {
        CLI::App* command = app.add_subcommand(entry.name, entry.summary);
        CommandAction action = entry.setUp(*command);
        command->callback([&chosen, action] { chosen = action; });
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help goes to `out` with exit code 0; every other parse error to `err`.
        const int code = app.exit(e, out, err);
        return code == static_cast<int>(CLI::ExitCodes::Success) ? kExitOk : kExitUsage;
    }
    if (!chosen) {
        return kExitUsage;
    }
    try {
        CommandIo io{out, err};
        const int code = chosen(io);
        out.flush();
        return code;
    } catch (const std::exception& e) {
        err << "filigra: " << e.what() << '\n';
        return kExitUsage;
    }
}

}  // namespace filigra::tools
