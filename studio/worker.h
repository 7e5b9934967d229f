// The one thread that owns every call into the library, which is single-threaded: the
// server hands it its work, in order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace filigra::studio {

class LibraryWorker {
public:
    LibraryWorker();
    // Runs what was handed to it before it returns.
    ~LibraryWorker();
    LibraryWorker(const LibraryWorker&) = delete;
    LibraryWorker& operator=(const LibraryWorker&) = delete;

    // Runs the work on the worker and returns when it is done. What it throws is thrown
    // here.
    void Run(const std::function<void()>& work);
    // Hands the work to the worker and returns at once; the work runs after everything
    // handed before it. It must catch what it throws (anything left is dropped).
    void Post(std::function<void()> work);

private:
    struct Job;
    void Loop();
    void Push(const std::shared_ptr<Job>& job);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace filigra::studio
