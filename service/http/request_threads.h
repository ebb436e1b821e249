#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "base/window_thread.h"

namespace roomcard {

/// Gives every request a thread of its own for its handler, and lets a stop wait for them.
///
/// A request gets a thread that is waiting idle after an earlier request when there is one, else
/// a new thread; no request ever waits behind another one's work, and the number of threads at
/// work is not limited. Up to `maxIdle` threads wait for the next request once their work is
/// done, because creating a thread costs more than all the rest of serving a request.
///
/// Threads: run() is called on the io thread, waitUntilAllEnded() on the window thread, the rest
/// on any thread. The threads keep the shared state alive themselves, so they may outlive this
/// object.
class RequestThreads {
public:
    RequestThreads(WindowThread& window, std::size_t maxIdle = 32);
    /// Ends the idle threads; working ones end after their work.
    ~RequestThreads();

    RequestThreads(const RequestThreads&) = delete;
    RequestThreads& operator=(const RequestThreads&) = delete;

    /// Runs `work` on a thread of its own. An exception escaping `work` is reported, never
    /// lost. Throws when no thread can be created; `work` is then not run.
    void run(std::function<void()> work);

    /// How many pieces of work have started and not yet ended.
    std::size_t running() const;

    /// Window thread: waits until no work runs, however long that takes, through
    /// WindowThread::waitUntil, so that the window thread keeps carrying out the steps the
    /// running work hands over to it.
    void waitUntilAllEnded();

    /// Lets idle threads end, and working ones once their work is done.
    void endIdleThreads();

    /// The window is going away: work that ends later no longer wakes it.
    void forgetWindow();

private:
    struct State;
    static void threadBody(std::shared_ptr<State> state, std::function<void()> work);

    std::shared_ptr<State> state_;
};

}  // namespace roomcard
