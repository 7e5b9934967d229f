// A part of a test run as another user: the tests run as root, and what a user may not do
// shows only under a user without root's rights. A forked child drops to that user's ids,
// does the work and sends back a text.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace filigra::testing {

struct OtherUser {
    bool found = false;
    uid_t uid = 0;
    gid_t gid = 0;
    // Without one: why the rows that need another user are skipped.
    std::string missing;
};

// The user "nobody", when the tests run as root and the system has it.
inline OtherUser Nobody() {
    OtherUser user;
    if (::geteuid() != 0) {
        user.missing = "the tests do not run as root, so they cannot act as another user";
        return user;
    }
    const passwd* entry = ::getpwnam("nobody");
    if (entry == nullptr || entry->pw_uid == 0) {
        user.missing = "the system has no user \"nobody\" to act as";
        return user;
    }
    user.found = true;
    user.uid = entry->pw_uid;
    user.gid = entry->pw_gid;
    return user;
}

// Runs `work` in a child process that has become `user` (its group only, no further
// groups) and returns the text `work` gave; a text in angle brackets when the child could
// not become the user or did not end normally. The child leaves through _exit, so nothing
// of the parent's (a temporary folder, gtest's state) is torn down twice.
inline std::string RunAs(const OtherUser& user, const std::function<std::string()>& work) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return "<no pipe>";
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return "<no child>";
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string text = "<could not become the other user>";
        if (::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0) {
            text = work();
        }
        const char* p = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t r = ::write(pipeEnds[1], p, left);
            if (r <= 0) {
                break;
            }
            p += r;
            left -= static_cast<std::size_t>(r);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t r; (r = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (r < 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(r));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "<the child did not end normally>";
    }
    return text;
}

}  // namespace filigra::testing
