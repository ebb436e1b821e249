#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/serial_port.hpp>

#include "base/monotonic_clock.h"
#include "base/window_thread.h"
#include "encoder/port_user.h"
#include "encoder/reusable_thread.h"
#include "encoder/serial_device.h"
#include "encoder/traffic_log.h"

namespace roomcard {

/// One port cycle, from a successful open to the end of the close: the open device and the
/// work of the port's two threads during that time (the threads themselves outlive the cycle).
///
/// The io thread does the device I/O (reads, purges, the close, and the writes the device could
/// not take at once) and never blocks on anyone. The port thread calls the attached users, in order, one call
/// at a time, and may block in them; it also runs the lifecycle steps that callers queue for it. Callers (the
/// encoder port, on behalf of whichever thread opens, writes or closes) wait for either thread
/// through WindowThread::waitUntil.
class PortCycle {
public:
    /// What the cycle works with; all of it outlives the cycle.
    struct Context {
        WindowThread& window;
        const MonotonicClock& clock;
        TrafficLog& trafficLog;
        /// The attached users; read on the port thread only while the cycle runs.
        const std::vector<PortUser*>& users;
        /// Tells of an error of the background work; called on the port thread.
        std::function<void(const std::string&)> reportError;
        /// The threads the cycle's io work and port work run on; idle when the cycle starts.
        ReusableThread& ioThread;
        ReusableThread& portThread;
        /// What the io work runs in: kept from cycle to cycle, so that a card operation does not
        /// make and end its reactor's descriptors; out of work when the cycle starts.
        asio::io_context& io;
    };

    /// Size of the output queue, in bytes.
    static constexpr std::size_t outputQueueSize = 4096;
    /// How often the users' timers are checked while nothing else is to do.
    static constexpr std::chrono::milliseconds timerCheckInterval{40};

    /// Takes over the open device `handle`; `device` names it in the traffic log.
    PortCycle(Context context, SerialHandle handle, std::string device);
    ~PortCycle();

    PortCycle(const PortCycle&) = delete;
    PortCycle& operator=(const PortCycle&) = delete;

    /// Starts the work of both threads, the opened notice first; returns without waiting for
    /// it. The port thread runs steps in the order queued and ahead of received bytes, so every
    /// user has the notice before anything else of the cycle.
    void start();

    /// Hands `bytes` to the device, what it does not take at once (or all, while earlier bytes
    /// are still queued) queued for the io thread; returns false, sending nothing, once the close
    /// has begun. Throws "Output buffer too small for block" when the queue's free room is smaller.
    bool send(std::string_view bytes);

    /// Bytes queued and not yet taken by the device.
    std::size_t outputQueued() const;

    /// Caller thread: runs `body` on the port thread and waits until it has run; rethrows its error.
    void runOnPortThread(std::function<void()> body);

    /// Caller thread: the close after the traffic log. The port thread gives the closing and the
    /// closed notices and ends; meanwhile the caller lets the last frame go, unsent output and
    /// unread input are discarded and the io thread closes the device and ends. Once both have
    /// ended, `closed()` runs on the caller, and the call returns.
    void end(const std::function<void()>& closed);

    /// The device as the traffic log names it.
    const std::string& device() const { return device_; }
    /// The system's text for the device failing under the cycle (end of file, an I/O error, the
    /// device gone), once reading or writing has failed; empty while the device works.
    std::string lossReason() const;

private:
    /// A step queued for the port thread, and whether it has run.
    struct Step {
        bool done = false;
        std::exception_ptr error;
    };
    /// A block taken from the device and not yet passed on.
    struct Received {
        std::string bytes;
        std::chrono::milliseconds at;
    };

    std::shared_ptr<Step> queueStep(std::function<void()> body);
    void awaitStep(const std::shared_ptr<Step>& step);

    /// Drops unsent output and unread input and has the io thread purge and close the device.
    void discardAndCloseDevice();
    /// Caller thread: lets the queued output reach the line, for at most a bounded time; true
    /// when all of it has gone.
    bool letQueuedOutputGo();
    void runIoThread();
    void runPortThread();
    void startRead();
    void startWrite();
    /// Io thread, under mutex_: keeps the first failure of the device.
    void noteLoss(const std::string& reason);
    /// Port thread: calls each user; an error ends the background work for the rest of the cycle.
    void callUsers(const std::function<void(PortUser&)>& call);

    Context context_;
    std::string device_;
    SerialHandle handle_;
    ReusableThread& ioThread_;
    ReusableThread& portThread_;
    asio::io_context& io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    asio::serial_port serial_;
    bool ended_ = false;  // end() has run; caller thread only

    // Io thread only.
    std::array<char, 4096> readBuffer_{};
    std::string inFlight_;  // copy of the queue's head being written; empty between writes

    mutable std::mutex mutex_;          // guards the members below
    std::condition_variable portWake_;  // the port thread waits on it
    std::string output_;                // queued, not yet taken by the device
    bool writing_ = false;              // a write is posted or under way
    bool sending_ = true;               // off from the discarding of output on
    bool receiving_ = true;             // off from the closing notice on
    bool failed_ = false;               // an error has ended the background work
    std::string lossReason_;            // the device's failure, first one only
    std::deque<Received> received_;
    std::deque<std::function<void()>> steps_;  // lifecycle steps for the port thread
    std::deque<std::string> errors_;           // background errors to report
    bool stopPortThread_ = false;
    bool ioEnded_ = false;
    bool portEnded_ = false;
};

}  // namespace roomcard
