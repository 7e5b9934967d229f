// filigra studio [FOLDER] [--port N]: the pattern and definition editor in the browser,
// served on the loopback address with an access token.
#include <CLI/CLI.hpp>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/tool_system.h"
#include "platform/files.h"
#include "studio/journal.h"
#include "studio/security.h"
#include "studio/server.h"
#include "studio/studio_api.h"
#include "studio/web_files.h"
#include "tools/commands.h"
#include "tools/file_report.h"
#include "tools/studio_services.h"
#include "tools/terminal_text.h"

namespace filigra::tools {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr int kHighestPort = 65535;
// The largest request body: a preview of 100 000 vertices fits.
constexpr std::size_t kMaxRequestBody = 4u << 20;

// An hour: a page unheard for longer has gone.
constexpr int kLongestPageTimeout = 3600;
// The documents' memory budget in MiB: at least enough for one scene at the studio's size
// limit with a few steps, at most what a 32-bit size counts.
constexpr int kLeastMemory = 16;
constexpr int kMostMemory = 4095;

struct StudioOptions {
    std::string folder = ".";
    int port = 0;
    std::string address = kLoopback;
    int pageTimeout = 60;  // seconds
    int memory = 256;      // MiB
};

int Studio(const StudioOptions& options, CommandIo& io) {
    auto fail = [&io](const std::string& what, const std::string& reason) {
        io.err << "filigra: " << what << ": " << reason << '\n';
        return kExitUsage;
    };
    const std::string real = platform::FullPath(options.folder);
    struct stat info;
    if (real.empty() || platform::StatByName(real, &info) != 0 || !S_ISDIR(info.st_mode)) {
        const std::string notFolder = NotAFolderReason(options.folder);
        return fail(options.folder, notFolder.empty() ? "is not a folder" : notFolder);
    }
    // The check's findings go to the page, in UTF-8 whatever the terminal's encoding.
    ShowTextsInUtf8();
    studio::StudioConfig config;
    config.folder = real;
    if (config.folder.back() != '/') {
        config.folder += '/';
    }
    if (!studio::MakeToken(&config.token)) {
        return fail("studio", "the system's random source gave no token");
    }
    config.tempFolder = studio::MakePrivateFolder();
    if (config.tempFolder.empty()) {
        return fail("studio", "no private temporary folder could be made");
    }
    // The journal of unsaved documents, in the user's state folder: one folder for each
    // served folder.
    std::string noJournal;
    config.journalFolder = platform::OwnStateFolder(
        {"filigra", "studio", studio::JournalFolderName(real)}, &noJournal);
    if (config.journalFolder.empty()) {
        config.journalProblem = "the journal's folder cannot be made (" + noJournal + ")";
        io.err << "filigra: studio: " << config.journalProblem
               << ": unsaved changes are not kept against a crash\n";
    }
    config.bindAddress = options.address;
    config.webFiles = studio::BuiltInWebFiles();
    config.maxBody = kMaxRequestBody;
    config.pageTimeoutMs = static_cast<std::int64_t>(options.pageTimeout) * 1000;
    config.memoryBudget = static_cast<std::size_t>(options.memory) << 20;

    // Ctrl-C and termination are taken by this thread alone, after the server's threads
    // have started without them.
    platform::StopRequests stopRequests;

    studio::ServerLimits limits;
    limits.maxBody = config.maxBody;
    studio::StudioServer server(limits);
    const int port = server.Bind(options.address, options.port);
    if (port <= 0) {
        studio::RemoveFolder(config.tempFolder);
        return fail(options.address + ":" + std::to_string(options.port),
                    "cannot listen there (is the port taken?)");
    }
    config.port = port;
    studio::StudioServices services = ToolStudioServices();
    // The scene commands run as this program itself.
    const std::string self = platform::OwnProgramPath();
    if (!self.empty()) {
        services.scenes = ToolSceneServices(self);
    }
    studio::StudioApi api(config, std::move(services));
    if (!api.SwitchedConfinementOn()) {
        studio::RemoveFolder(config.tempFolder);
        return fail(options.folder, std::string("the folder's files cannot be confined: ") +
                                        platform::LastFileError());
    }
    const std::string host = options.address.find(':') != std::string::npos
                                 ? "[" + options.address + "]"
                                 : options.address;
    io.out << "http://" << host << ':' << port << "/?" << studio::kTokenName << '=' << config.token
           << std::endl;
    if (options.address != kLoopback) {
        io.err << "filigra: studio: listening on " << options.address
               << ", not only on this computer: the token is still required\n";
    }
    bool served = true;
    std::thread serving([&] { served = server.Serve(api); });
    stopRequests.WaitForStop();
    server.Stop();
    serving.join();
    studio::RemoveFolder(config.tempFolder);
    return served ? kExitOk : kExitUsage;
}

}  // namespace

CommandAction SetUpStudioCommand(CLI::App& command) {
    auto options = std::make_shared<StudioOptions>();
    command.add_option("FOLDER", options->folder, "The folder of patterns and definitions")
        ->capture_default_str();
    command.add_option("--port", options->port, "The port to listen on (0: a free one)")
        ->check(CLI::Range(0, kHighestPort));
    command
        .add_option("--address", options->address,
                    "Listen on this address instead of the loopback address (others on the "
                    "network can then reach the studio; the token is still required)")
        ->capture_default_str();
    command
        .add_option("--page-timeout", options->pageTimeout,
                    "Seconds a page may go unheard (its tab closed) before the documents it "
                    "opened close; the changed ones are kept")
        ->check(CLI::Range(1, kLongestPageTimeout))
        ->capture_default_str();
    command
        .add_option("--memory", options->memory,
                    "MiB the open documents and their undo steps may take together; past it "
                    "the oldest undo steps go first")
        ->check(CLI::Range(kLeastMemory, kMostMemory))
        ->capture_default_str();
    command.footer(
        "Serves the folder's pattern (.KSP) and definition (.KZS) files to a page in the\n"
        "browser, where they are drawn and edited by the library. Prints the address to open,\n"
        "with its access token, on a line of its own; Ctrl-C stops the studio.\n"
        "\n"
        "Example:\n"
        "  filigra studio examples/patterns");
    return [options](CommandIo& io) { return Studio(*options, io); };
}

}  // namespace filigra::tools
