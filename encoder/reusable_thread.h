#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace roomcard {

/// A thread that runs one job at a time and, once a job has returned, waits for the next one.
///
/// The encoder port's two threads are made at its first open and kept until the port goes, so a
/// card operation no longer pays for making and ending two threads: that was a tenth of what a
/// card read cost beyond its pause. Between jobs the thread waits without a time limit, so an
/// idle bridge does not wake for it.
///
/// Owner: one caller at a time (the holder of the encoder port's lifecycle claim) starts and
/// joins jobs; the thread itself only runs them.
class ReusableThread {
public:
    ReusableThread() = default;
    /// Ends the thread; a job still running is waited for first.
    ~ReusableThread();
    ReusableThread(const ReusableThread&) = delete;
    ReusableThread& operator=(const ReusableThread&) = delete;

    /// Hands `job` to the thread, which is made at the first job; throws std::system_error when
    /// it cannot be made. The previous job must have been joined. An exception escaping the job
    /// ends the program, as it would from a thread of its own.
    void start(std::function<void()> job);

    /// Whether a job has been started and not yet joined.
    bool busy() const { return busy_; }

    /// Blocks until the started job has returned.
    void join();

private:
    void run();

    bool busy_ = false;  // the caller's own view: start() called, join() not yet
    std::thread thread_;

    std::mutex mutex_;  // guards the members below
    std::condition_variable changed_;
    std::function<void()> job_;  // handed over, not yet taken by the thread
    bool jobDone_ = false;       // the taken job has returned
    bool quit_ = false;
};

}  // namespace roomcard
