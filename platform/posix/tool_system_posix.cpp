// The tool's system calls on posix.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pwd.h>

#include "platform/tool_system.h"

// posix_spawn takes the environment as an argument; RunProgram passes this one, so that a started
// program gets the tool's own environment.
extern char** environ;

namespace filigra::platform {
namespace {

// The constructor of StopRequests blocks this set and WaitForStop waits on it. Both need the same
// signals: one waited for but not blocked could end the process by its default action.
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void PrepareStandardStreams() {}

bool InputIsTerminal() { return ::isatty(STDIN_FILENO) != 0; }

// Both loops add up short results: for size 32, a first result of 20 leaves done at 20 and the
// next call asks for 12. EINTR means that a signal interrupted the call, so it is made again.
bool RandomBytes(unsigned char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::getrandom(buffer + done, size - done, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (done == size) {
        return true;
    }
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The fallback fills the buffer from its start again, whatever getrandom left in it.
    done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == size;
}

std::string OwnProgramPath() { return FullPath("/proc/self/exe"); }

std::string FullPath(const std::string& name) {
    // With no buffer given, realpath allocates its result, so the pointer's deleter is free. A
    // null result becomes the empty text.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(name.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

std::string MakePrivateFolder(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp writes the random part over the final XXXXXX in place, so the pattern has to be a
    // writable text of our own.
    std::string pattern =
        std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/" + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return "";
    }
    // By its real name: a confinement of the folder and the programs it starts know it so.
    const std::string real = FullPath(pattern);
    return (real.empty() ? pattern : real) + "/";
}

std::string OwnStateFolder(const std::vector<std::string>& parts, std::string* reason) {
    std::string folder;
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative value counts as not set, and so does a relative HOME below, which falls back to
    // the user database.
    if (state != nullptr && state[0] == '/') {
        folder = state;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            const passwd* user = ::getpwuid(::getuid());
            home = user != nullptr ? user->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] != '/') {
            *reason = "no home folder is known (HOME)";
            return "";
        }
        folder = std::string(home) + "/.local/state";
    }
    // The folders up to the state folder as the user has them; from there on ours alone.
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        // Each leading part is made in turn: /home/u/.local/state gives /home, /home/u,
        // /home/u/.local and then the whole. Starting at 1 skips the root's own slash; EEXIST is
        // the usual answer for a folder already there.
        if (at == folder.size() || folder[at] == '/') {
            const std::string part = folder.substr(0, at);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                *reason = part + ": " + std::strerror(errno);
                return "";
            }
        }
    }
    for (const std::string& name : parts) {
        folder += "/" + name;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            *reason = folder + ": " + std::strerror(errno);
            return "";
        }
        struct stat info;
        // EEXIST above tells only that something has this name. lstat looks at the entry itself,
        // so a link fails S_ISDIR even when it leads to a folder.
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::getuid()) {
            *reason = folder + ": not a folder of this user's own";
            return "";
        }
        // An older folder may be open to others: mode 0750 leaves 050 under the mask 077, so it is
        // set to 0700.
        if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
            *reason = folder + ": " + std::strerror(errno);
            return "";
        }
    }
    const std::string real = FullPath(folder);
    if (real.empty()) {
        *reason = folder + ": " + std::strerror(errno);
        return "";
    }
    return real + "/";
}

bool ReplaceByRename(const std::string& from, const std::string& to, std::string* reason) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        *reason = std::strerror(errno);
        return false;
    }
    return true;
}

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& outPath, const std::string& errPath, std::string* error) {
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so the text is made from that value and not
    // from errno.
    if (spawned != 0) {
        *error = std::strerror(spawned);
        return -1;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A thread inherits the signal mask of the thread that starts it, so blocking here covers threads
// started later, not those already running.
StopRequests::StopRequests() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopRequests::~StopRequests() = default;

void StopRequests::WaitForStop() {
    const sigset_t set = StopSignals();
    int signal = 0;
    // sigwait also takes a signal that became pending before this call, so a stop requested early
    // is not lost.
    sigwait(&set, &signal);
}

std::vector<std::string> ToolArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

int OpenByName(const std::string& name, int flags, int mode) {
    return ::open(name.c_str(), flags, mode);
}

int StatByName(const std::string& name, struct stat* info) { return ::stat(name.c_str(), info); }

int LinkStatByName(const std::string& name, struct stat* info) {
    return ::lstat(name.c_str(), info);
}

int AccessByName(const std::string& name, int mode) { return ::access(name.c_str(), mode); }

int RemoveByName(const std::string& name) { return ::unlink(name.c_str()); }

int RemoveFolderByName(const std::string& name) { return ::rmdir(name.c_str()); }

// The chosen name is written over the template's final XXXXXX, so the caller's own text changes.
int MakeUniqueFile(std::string* nameTemplate) { return ::mkstemp(nameTemplate->data()); }

bool FolderNames(const std::string& folder, std::vector<std::string>* names) {
    // Cleared first, so that a folder that cannot be opened leaves no old names behind.
    names->clear();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names->push_back(name);
        }
    }
    ::closedir(dir);
    return true;
}

}  // namespace filigra::platform
