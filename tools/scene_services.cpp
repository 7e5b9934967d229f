/*
 * Reads scene text and runs its calls inside this process, or runs a command of the tool as a
 * child process. RunSceneText parses first, then hands the calls to RunScene, whose callback
 * gathers results and messages as the calls go by. RunToolProcess waits for the child to end
 * before ReadAndRemove collects its two output files.
 */
#include "tools/scene_services.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/commands.h"
#include "tools/definition_search.h"
#include "tools/scene.h"
#include "tools/scene_runner.h"

extern char** environ;

namespace filigra::tools {

std::string ReadSceneText(const std::string& text, const std::string& name) {
    try {
        ParseScene(text, name);
    } catch (const SceneError& e) {
        return e.what();
    }
    return "";
}

SceneTextRun RunSceneText(const std::string& text, const std::string& name,
                          const std::string& folder) {
    SceneTextRun run;
    Scene scene;
    try {
        scene = ParseScene(text, name);
    } catch (const SceneError& e) {
        run.error = e.what();
        return run;
    }
    run.read = true;
    scene.folder = folder;
    std::ostringstream messages;
    for (const std::string& note : scene.notes) {
        messages << "filigra: " << note << '\n';
    }
    // Taken before the run, because RunScene gets the scene as non-const and a record may differ
    // by the time its report is made. The list is indexed by a call's place among all calls, so
    // index also moves on for calls without a report.
    const std::vector<std::string> folders = GivenFolders(scene);
    try {
        std::size_t index = 0;
        RunScene(scene, [&](const SceneCall& call, std::int32_t result) {
            run.results.push_back(result);
            if (call.Kind() == CallKind::kKazariSenDraw) {
                ReportDefinitionSearch(name, index, folders[index], call.KazariSen(), result,
                                       messages);
            }
            ++index;
        });
    } catch (const SceneError& e) {
        // The text did parse, so this failure goes to the messages and leaves read true and error
        // empty.
        messages << "filigra: " << e.what() << '\n';
    }
    run.messages = messages.str();
    return run;
}

namespace {

std::string ReadAndRemove(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    ::unlink(path.c_str());
    return all.str();
}

}  // namespace

int RunToolProcess(const std::string& tool, const std::string& scratch,
                   const std::vector<std::string>& args, std::string* out, std::string* err) {
    std::vector<char*> argv = {const_cast<char*>(tool.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // The names are fixed, so runs that overlap in time need different scratch folders. Files,
    // unlike pipes, let the child write any amount before anyone reads.
    const std::string outPath = scratch + "tool.out";
    const std::string errPath = scratch + "tool.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads its input gets end of file at once instead of waiting.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    // posix_spawn returns the error number itself, hence strerror on the result and not on errno.
    const int spawned =
        posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        *out = "";
        *err = "cannot run " + tool + ": " + std::strerror(spawned);
        return -1;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    *out = ReadAndRemove(outPath);
    *err = ReadAndRemove(errPath);
    // A child ended by a signal has no exit code and gives -1, as one that never started does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace filigra::tools
