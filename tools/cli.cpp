// The tool's command line: the command table and the parsing around it.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "tools/command_messages.h"
#include "tools/commands.h"
#include "tools/nearest_name.h"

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

// The usage line of a command under another that takes arguments of its own ("edit FILE
// translate") names those arguments where they are given.
class ToolFormatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* app, std::string name) const override {
        if (app->get_parent() != nullptr) {
            // The name again from the commands above, each with its own arguments.
            name = app->get_name();
            for (const CLI::App* p = app->get_parent(); p != nullptr; p = p->get_parent()) {
                std::string own;
                for (const CLI::Option* opt :
                     p->get_options([](const CLI::Option* o) { return o->get_positional(); })) {
                    own += ' ' + opt->get_name();
                }
                name = p->get_name() + own + ' ' + name;
            }
        }
        return CLI::Formatter::make_usage(app, name);
    }
};

// "filigra edit translate" for a command's messages.
std::string CommandPath(const CLI::App* app) {
    std::string path = app->get_name();
    for (const CLI::App* p = app->get_parent(); p != nullptr; p = p->get_parent()) {
        path = p->get_name() + ' ' + path;
    }
    return path;
}

std::vector<std::string> OptionNames(const CLI::App* app) {
    std::vector<std::string> names;
    for (const CLI::Option* opt : app->get_options()) {
        for (const std::string& l : opt->get_lnames()) {
            names.push_back("--" + l);
        }
        for (const std::string& s : opt->get_snames()) {
            names.push_back("-" + s);
        }
    }
    return names;
}

std::vector<std::string> CommandNames(const CLI::App* app) {
    std::vector<std::string> names;
    for (const CLI::App* sub : app->get_subcommands([](const CLI::App*) { return true; })) {
        names.push_back(sub->get_name());
    }
    return names;
}

// How many plain arguments the command takes before a command of its own.
std::size_t PositionalRoom(const CLI::App* app) {
    std::size_t room = 0;
    for (const CLI::Option* opt :
         app->get_options([](const CLI::Option* o) { return o->get_positional(); })) {
        const int most = opt->get_items_expected_max();
        room += most < 0 || most >= (1 << 20) ? (1u << 20) : static_cast<std::size_t>(most);
    }
    return room;
}

bool IsNumber(const std::string& text) {
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == '\0';
}

// The deepest command the parser entered.
const CLI::App* ChosenCommand(const CLI::App& app) {
    const CLI::App* at = &app;
    for (;;) {
        const std::vector<CLI::App*> chosen = at->get_subcommands();
        if (chosen.empty()) {
            return at;
        }
        at = chosen.front();
    }
}

// The tool's command that holds the command ("new" for "new scene"); "" for the tool.
std::string TopCommandName(const CLI::App* app) {
    if (app == nullptr || app->get_parent() == nullptr) {
        return "";
    }
    while (app->get_parent()->get_parent() != nullptr) {
        app = app->get_parent();
    }
    return app->get_name();
}

// "filigra: COMMAND: " for a command, "filigra: " for the tool itself.
std::string MessagePrefix(const CLI::App* app) {
    const std::string name = TopCommandName(app);
    return name.empty() ? "filigra: " : "filigra: " + name + ": ";
}

// Walks the arguments as the parser will and names the first command or option that no
// command in reach knows, with the nearest valid name; "" when every name is known. The
// parser itself would report such a name as a missing argument or an unexpected one.
std::string UnknownName(CLI::App& app, const std::vector<std::string>& args,
                        const CLI::App** where) {
    CLI::App* current = &app;
    *where = &app;
    std::size_t room = PositionalRoom(current);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            return "";
        }
        if (arg.size() > 1 && arg[0] == '-' && !IsNumber(arg)) {
            const bool isLong = arg.compare(0, 2, "--") == 0;
            const std::size_t equals = arg.find('=');
            const std::string name = isLong ? arg.substr(0, equals)
                                            : arg.substr(0, std::min<std::size_t>(2, arg.size()));
            const bool attached = isLong ? equals != std::string::npos : arg.size() > 2;
            const CLI::Option* option = nullptr;
            std::vector<std::string> known;
            // A command that falls through also takes the options of the one above it.
            for (CLI::App* a = current; a != nullptr && option == nullptr; a = a->get_parent()) {
                option = a->get_option_no_throw(name);
                const std::vector<std::string> own = OptionNames(a);
                known.insert(known.end(), own.begin(), own.end());
                if (!a->get_fallthrough()) {
                    break;
                }
            }
            if (option == nullptr) {
                *where = current;
                return "unknown option '" + name + "' for '" + CommandPath(current) + "'" +
                       DidYouMean(name, known) + "; see '" + CommandPath(current) + " --help'";
            }
            if (!attached && option->get_items_expected_max() > 0) {
                i += static_cast<std::size_t>(option->get_items_expected_min());
            }
            continue;
        }
        // As the parser does: a command's own arguments first, then a command below it.
        if (room > 0) {
            --room;
            continue;
        }
        CLI::App* sub = nullptr;
        for (CLI::App* candidate : current->get_subcommands([](const CLI::App*) { return true; })) {
            if (candidate->check_name(arg)) {
                sub = candidate;
            }
        }
        if (sub != nullptr) {
            current = sub;
            room = PositionalRoom(current);
            continue;
        }
        const std::vector<std::string> commands = CommandNames(current);
        if (commands.empty()) {
            return "";  // the parser names an extra argument itself
        }
        *where = current;
        const std::string of = current == &app ? "" : " of '" + CommandPath(current) + "'";
        std::string hint = DidYouMean(arg, commands);
        if (hint.empty()) {
            std::string list;
            for (const std::string& c : commands) {
                list += (list.empty() ? "" : ", ") + c;
            }
            hint = " (the commands are " + list + ")";
        }
        return "unknown command '" + arg + "'" + of + hint;
    }
    return "";
}

// "filigra help edit translate" as the arguments that show translate's help: a command that
// takes arguments of its own before its commands ("edit FILE translate") gets their names in
// their place, so that the next word is read as a command again.
std::vector<std::string> HelpArguments(CLI::App& app, const std::vector<std::string>& words) {
    std::vector<std::string> args;
    CLI::App* current = &app;
    for (std::size_t i = 0; i < words.size(); ++i) {
        CLI::App* sub = nullptr;
        for (CLI::App* candidate : current->get_subcommands([](const CLI::App*) { return true; })) {
            if (candidate->check_name(words[i])) {
                sub = candidate;
            }
        }
        if (sub == nullptr) {
            // Not a command: left to the parser and UnknownName as it stands.
            args.insert(args.end(), words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
            break;
        }
        if (current != &app) {
            for (const CLI::Option* opt : current->get_options(
                     [](const CLI::Option* o) { return o->get_positional(); })) {
                for (int n = 0; n < std::max(1, opt->get_items_expected_min()); ++n) {
                    args.push_back(opt->get_name());
                }
            }
        }
        args.push_back(words[i]);
        current = sub;
    }
    args.push_back("--help");
    return args;
}

}  // namespace

int RunFiligra(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app(
        "Runs scenes of hatch fills and decorative lines through the Filigra library,\n"
        "and checks, draws, lists and edits its pattern and definition files.",
        "filigra");
    app.formatter(std::make_shared<ToolFormatter>());
    // Options are written "-x" and "--name" on every system: a name such as /data/x.json is
    // a file, also where the parser would otherwise read "/x" as an option (Windows).
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("filigra ") + FILIGRA_VERSION,
                         "Print the version and exit");
    CommandAction chosen;
    for (const CommandEntry& entry : kCommands) {
        CLI::App* command = app.add_subcommand(entry.name, entry.summary);
        CommandAction action = entry.setUp(*command);
        command->callback([&chosen, action] { chosen = action; });
    }
    // Set after the commands are added: a command made later takes its parent's footer as its
    // own, and the top-level example belongs to no command.
    app.footer(
        "A scene is a JSON list of HatchingDraw and KazariSenDraw calls with their records.\n"
        "Exit codes: 0 done, 1 a checked file has problems, an edit was not saved, or a\n"
        "decorative line's definition cannot be used (render, trace, preview: the picture or\n"
        "trace is still written), 2 bad usage or input that cannot be read.\n"
        "\n"
        "Example:\n"
        "  filigra trace examples/hatch-basic.json\n"
        "\n"
        "Run 'filigra help COMMAND' or 'filigra COMMAND --help' for the arguments of a command.");

    // "filigra help [COMMAND...]" is "filigra [COMMAND...] --help".
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty()) {
        // Bare "filigra": what the commands are, as "filigra --help" lists them.
        err << app.help();
        return kExitUsage;
    }
    if (args[0] == "help") {
        args = HelpArguments(app, std::vector<std::string>(args.begin() + 1, args.end()));
    }
    const CLI::App* where = &app;
    const std::string unknown = UnknownName(app, args, &where);
    if (!unknown.empty()) {
        err << MessagePrefix(where) << unknown << '\n';
        return kExitUsage;
    }

    try {
        // The parser takes the arguments last first.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // Help and the version go to `out` with exit code 0; every other parse error to
        // `err`, under the command's name, with where its help is.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(e, out, err);
            return kExitOk;
        }
        const CLI::App* command = ChosenCommand(app);
        err << MessagePrefix(command) << e.what() << "; see '" << CommandPath(command)
            << " --help'\n";
        return kExitUsage;
    }
    if (!chosen) {
        return kExitUsage;
    }
    // Every message of the command under its name.
    CommandMessages messages(err, TopCommandName(ChosenCommand(app)));
    std::ostream commandErr(&messages);
    try {
        CommandIo io{out, commandErr};
        const int code = chosen(io);
        out.flush();
        commandErr.flush();
        return code;
    } catch (const std::exception& e) {
        commandErr << "filigra: " << e.what() << '\n';
        commandErr.flush();
        return kExitUsage;
    }
}

}  // namespace filigra::tools
