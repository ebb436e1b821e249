#include "encoder/reusable_thread.h"

#include <utility>

namespace roomcard {

ReusableThread::~ReusableThread() {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ReusableThread::start(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        job_ = std::move(job);
        jobDone_ = false;
    }
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (...) {
            std::lock_guard lock(mutex_);
            job_ = nullptr;
            throw;
        }
    } else {
        changed_.notify_all();
    }
    busy_ = true;
}

void ReusableThread::join() {
    if (!busy_) {
        return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return jobDone_; });
    busy_ = false;
}

void ReusableThread::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The thread: waits for a job or the end, whichever its owner hands over first.
        changed_.wait(lock, [this] { return job_ != nullptr || quit_; });
        if (job_ == nullptr) {
            return;
        }
        std::function<void()> job = std::move(job_);
        job_ = nullptr;
        lock.unlock();
        job();
        // Whatever the job held goes before its end is told: it may refer to what the joiner
        // destroys next.
        job = nullptr;
        lock.lock();
        jobDone_ = true;
        changed_.notify_all();
    }
}

}  // namespace roomcard
