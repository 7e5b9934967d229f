// The one thread that owns every call into the library, which is single-threaded: the
// server's threads hand it their work and wait for it to be done.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace filigra::studio {

class LibraryWorker {
public:
    LibraryWorker();
    ~LibraryWorker();
    LibraryWorker(const LibraryWorker&) = delete;
    LibraryWorker& operator=(const LibraryWorker&) = delete;

    // Runs the work on the worker and returns when it is done. What it throws is thrown
    // here.
    void Run(const std::function<void()>& work);

private:
    struct Job;
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job*> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace filigra::studio
