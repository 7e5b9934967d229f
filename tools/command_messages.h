// The tool's messages on standard error, each under the name of the command that says it:
// a line "filigra: REST" that a command writes reaches the terminal as
// "filigra: COMMAND: REST". Every message of a command passes through here, so no command
// has to name itself.
#pragma once

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace filigra::tools {

class CommandMessages : public std::streambuf {
public:
    // `command` is the command's name as typed ("render", "new scene"); `target` must
    // outlive the object.
    CommandMessages(std::ostream& target, std::string command);
    ~CommandMessages() override;
    CommandMessages(const CommandMessages&) = delete;
    CommandMessages& operator=(const CommandMessages&) = delete;

    // "filigra: COMMAND: REST" for a line "filigra: REST" (unless it already names the
    // command), other lines as they are.
    static std::string Prefixed(const std::string& line, const std::string& command);

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    // Writes what is held: whole lines, and on a flush the start of a line once it shows
    // whether it is a message.
    void Emit(bool flushing);

    std::ostream& target_;
    std::string command_;
    std::string held_;
    bool lineStart_ = true;
    std::mutex mutex_;  // the studio's server thread may write too
};

}  // namespace filigra::tools
