#include "studio/worker.h"

#include <exception>

#include "foundation/toolbox.h"

namespace filigra::studio {

struct LibraryWorker::Job {
    const std::function<void()>* work;
    std::exception_ptr error;
    bool done = false;
    std::condition_variable finished;
};

LibraryWorker::LibraryWorker() : thread_([this] { Loop(); }) {}

LibraryWorker::~LibraryWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void LibraryWorker::Run(const std::function<void()>& work) {
    Job job;
    job.work = &work;
    std::unique_lock<std::mutex> lock(mutex_);
    jobs_.push_back(&job);
    wake_.notify_all();
    job.finished.wait(lock, [&job] { return job.done; });
    if (job.error) {
        std::rethrow_exception(job.error);
    }
}

void LibraryWorker::Loop() {
    // The library's helpers for every call made here.
    ToolBox toolbox;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) {
            return;
        }
        Job* job = jobs_.front();
        jobs_.pop_front();
        lock.unlock();
        try {
            (*job->work)();
        } catch (...) {
            job->error = std::current_exception();
        }
        lock.lock();
        job->done = true;
        job->finished.notify_all();
    }
}

}  // namespace filigra::studio
