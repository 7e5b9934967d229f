/*
 * Passes text to another stream line by line and puts the command's name behind the tool prefix of
 * each line that starts with it. Bytes from xsputn and overflow gather in held_ under the mutex;
 * Emit lets finished lines out, and sync also an unfinished one. lineStart_ carries over between
 * calls, so a line written in pieces is prefixed only at its start.
 */
#include "tools/command_messages.h"

#include <utility>

namespace filigra::tools {

namespace {

constexpr char kToolPrefix[] = "filigra: ";
constexpr std::size_t kToolPrefixSize = sizeof kToolPrefix - 1;

}  // namespace

CommandMessages::CommandMessages(std::ostream& target, std::string command)
    : target_(target), command_(std::move(command)) {}

CommandMessages::~CommandMessages() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!held_.empty()) {
        target_ << (lineStart_ ? Prefixed(held_, command_) : held_);
        held_.clear();
    }
    target_.flush();
}

std::string CommandMessages::Prefixed(const std::string& line, const std::string& command) {
    if (command.empty() || line.compare(0, kToolPrefixSize, kToolPrefix) != 0) {
        return line;
    }
    const std::string own = kToolPrefix + command + ":";
    // For "render", "filigra: bad" becomes "filigra: render: bad", while "filigra: render: bad"
    // comes back unchanged.
    if (line.compare(0, own.size(), own) == 0) {
        return line;
    }
    return own + ' ' + line.substr(kToolPrefixSize);
}

int CommandMessages::overflow(int c) {
    if (c == traits_type::eof()) {
        return traits_type::not_eof(c);
    }
    const char ch = static_cast<char>(c);
    // xsputn takes the mutex itself, and std::mutex is not recursive, so it must not be held here.
    xsputn(&ch, 1);
    return c;
}

std::streamsize CommandMessages::xsputn(const char* s, std::streamsize n) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.append(s, static_cast<std::size_t>(n));
    Emit(false);
    return n;
}

int CommandMessages::sync() {
    std::lock_guard<std::mutex> lock(mutex_);
    Emit(true);
    target_.flush();
    return 0;
}

void CommandMessages::Emit(bool flushing) {
    std::size_t done = 0;
    while (done < held_.size()) {
        const std::size_t end = held_.find('\n', done);
        if (end == std::string::npos) {
            // The rest of a line: written on a flush (a prompt waits for its answer) once
            // it shows whether it starts a message.
            const std::string rest = held_.substr(done);
            // The rest "fili" could still become the prefix and stays held even on a flush; "file"
            // already differs and goes out.
            const bool undecided =
                lineStart_ && rest.size() < kToolPrefixSize &&
                std::string(kToolPrefix).compare(0, rest.size(), rest) == 0;
            if (flushing && !undecided) {
                target_ << (lineStart_ ? Prefixed(rest, command_) : rest);
                lineStart_ = false;
                done = held_.size();
            }
            break;
        }
        const std::string line = held_.substr(done, end + 1 - done);
        target_ << (lineStart_ ? Prefixed(line, command_) : line);
        lineStart_ = true;
        done = end + 1;
    }
    held_.erase(0, done);
}

}  // namespace filigra::tools
