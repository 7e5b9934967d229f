/*
 * Runs queued jobs one after another on a single thread. Run and Post append a job under mutex_;
 * Loop takes the oldest, lets go of the lock while it works, then marks it done. Run waits for
 * that mark and throws again what the job threw, so a job must not call Run on its own worker: it
 * would wait for itself.
 */
#include "studio/worker.h"

#include <exception>
#include <utility>

#include "foundation/toolbox.h"

namespace filigra::studio {

struct LibraryWorker::Job {
    std::function<void()> work;
    std::exception_ptr error;
    bool done = false;
    std::condition_variable finished;
};

// thread_ is declared last, so the members Loop uses exist before it starts.
LibraryWorker::LibraryWorker() : thread_([this] { Loop(); }) {}

LibraryWorker::~LibraryWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void LibraryWorker::Push(const std::shared_ptr<Job>& job) {
    jobs_.push_back(job);
    wake_.notify_all();
}

void LibraryWorker::Run(const std::function<void()>& work) {
    auto job = std::make_shared<Job>();
    job->work = work;
    std::unique_lock<std::mutex> lock(mutex_);
    Push(job);
    job->finished.wait(lock, [&job] { return job->done; });
    if (job->error) {
        std::rethrow_exception(job->error);
    }
}

void LibraryWorker::Post(std::function<void()> work) {
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    std::lock_guard<std::mutex> lock(mutex_);
    Push(job);
}

void LibraryWorker::Loop() {
    // The library's helpers for every call made here.
    ToolBox toolbox;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // The queue is empty here only when stopping_ is set, so jobs still queued at destruction
        // run first.
        if (jobs_.empty()) {
            return;
        }
        std::shared_ptr<Job> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        try {
            job->work();
        } catch (...) {
            job->error = std::current_exception();
        }
        lock.lock();
        job->done = true;
        job->finished.notify_all();
    }
}

}  // namespace filigra::studio
