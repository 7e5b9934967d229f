// What the tool (and the studio inside it) asks of its system beyond the library's files: its
// standard streams, random bytes, its own program file, full names, private temporary folders,
// replacing a file by another, running a program, and the user's request to stop. Names are
// the tool's own texts: the system's bytes on posix (UTF-8), and UTF-8 on Windows too, where
// they are widened for the system's wide calls, so that a name outside the ANSI code page works.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct stat;

namespace filigra::platform {

// The program's arguments as the tool's names (Windows: read from the wide command line, not
// from `argv`, whose texts the ANSI code page may have changed). argv[0] comes first.
std::vector<std::string> ToolArguments(int argc, char** argv);

// The C runtime's calls on names, taking the tool's names: as open(2), stat(2), access(2) and
// unlink(2) and rmdir(2), with -1 and errno on failure.
int OpenByName(const std::string& name, int flags, int mode = 0);
int StatByName(const std::string& name, struct stat* info);
// As lstat(2): a link itself, not what it leads to (Windows: as StatByName).
int LinkStatByName(const std::string& name, struct stat* info);
int AccessByName(const std::string& name, int mode);
int RemoveByName(const std::string& name);
int RemoveFolderByName(const std::string& name);
// As mkstemp(3): a new file named by the template, its final "XXXXXX" replaced, open for
// reading and writing; its descriptor, or -1 with errno.
int MakeUniqueFile(std::string* nameTemplate);

// The names in a folder ("." and ".." left out), in the order the system gives them; false with
// errno set when it cannot be read. A name without a form of the tool's is left out.
bool FolderNames(const std::string& folder, std::vector<std::string>* names);

// Makes the standard streams, and every file the C runtime opens, carry bytes as they are
// (Windows: binary mode, so that a trace gets no CR before each LF and a picture stays whole;
// std::cout and std::cerr, when they are a console, write the tool's UTF-8 texts to it as
// characters). Called first by main.
void PrepareStandardStreams();

// Whether the standard input is a terminal a person types in (Windows: a console, not the NUL
// device, which the C runtime counts as a terminal too).
bool InputIsTerminal();

// Fills the buffer from the system's secure random source; false when it gives too little.
bool RandomBytes(unsigned char* buffer, std::size_t size);

// The full name of the running program's file; empty when the system does not tell.
std::string OwnProgramPath();

// The full name of an existing file or folder, links followed where the system has them;
// empty when it does not exist.
std::string FullPath(const std::string& name);

// A new folder that only this user may use, in the system's temporary folder, named
// `prefix` and a random part; its name ends in "/". Empty when none can be made.
std::string MakePrivateFolder(const std::string& prefix);

// The folder this user's programs keep their state in between runs, with the folders
// `parts` beneath it, each made when missing and only this user's (posix: mode 0700;
// $XDG_STATE_HOME when it is a full name, else ~/.local/state; Windows: the user's local
// application data). Its full name, ending in "/"; empty with *reason when it cannot be
// had (a part that is a link or not a folder, or another user's, is refused).
std::string OwnStateFolder(const std::vector<std::string>& parts, std::string* reason);

// Puts the file `from` in the place of `to`, replacing `to` when it exists, in one step, and
// waits until the move is on the disk. False with the reason when nothing was moved.
bool ReplaceByRename(const std::string& from, const std::string& to, std::string* reason);

// Runs `program` with the arguments, its standard input empty and its standard output and
// error written to the two files, and waits for it. Its exit code, or -1 with *error set when
// it could not be started or did not end by itself.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& outPath, const std::string& errPath, std::string* error);

// The user's request to stop (Ctrl-C, or the system's termination request): taken from the
// moment StopRequests is made until it is destroyed, by WaitForStop alone. Made before other
// threads start, so that none of them receives the request.
class StopRequests {
public:
    StopRequests();
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;
    // Returns when a stop was requested.
    void WaitForStop();
};

}  // namespace filigra::platform
