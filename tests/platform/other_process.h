// Files held open by another program for as long as a test needs: a forked child opens
// them as told, reports whether it could, and keeps them open until the test lets it go.
// The test waits for the child's report, never for time.
#pragma once

#include <errno.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace filigra::testing {

class HolderProcess {
public:
    // Forks a child that runs `hold` (true when it holds what it should) and then, once
    // the test calls Release (or the object goes), `release` before it leaves through
    // _exit (nothing of the parent's, a temporary folder or gtest's state, is torn down
    // twice). Holding() waits for the report of `hold`.
    HolderProcess(const std::function<bool()>& hold, const std::function<void()>& release) {
        int report[2];
        int go[2];
        if (::pipe(report) != 0) {
            return;
        }
        if (::pipe(go) != 0) {
            ::close(report[0]);
            ::close(report[1]);
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::close(report[0]);
            ::close(go[1]);
            const char held = hold() ? '1' : '0';
            (void)!::write(report[1], &held, 1);
            char byte = 0;
            while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {  // until the test lets go
            }
            release();
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(go[0]);
        if (child_ < 0) {
            ::close(report[0]);
            ::close(go[1]);
            return;
        }
        char held = 0;
        ssize_t got;
        do {
            got = ::read(report[0], &held, 1);
        } while (got < 0 && errno == EINTR);
        ::close(report[0]);
        holding_ = got == 1 && held == '1';
        go_ = go[1];
    }
    ~HolderProcess() { Release(); }
    HolderProcess(const HolderProcess&) = delete;
    HolderProcess& operator=(const HolderProcess&) = delete;

    bool Holding() const { return holding_; }

    // Lets the child run `release` and waits until it has left; true when it left
    // normally.
    bool Release() {
        if (go_ >= 0) {
            ::close(go_);
            go_ = -1;
        }
        if (child_ <= 0) {
            return false;
        }
        int status = 0;
        pid_t done;
        do {
            done = ::waitpid(child_, &status, 0);
        } while (done < 0 && errno == EINTR);
        child_ = -1;
        return done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t child_ = -1;
    int go_ = -1;
    bool holding_ = false;
};

}  // namespace filigra::testing
