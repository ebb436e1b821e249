#include "encoder/port_cycle.h"

#include <stdexcept>
#include <utility>

#include <asio/post.hpp>

namespace roomcard {

namespace {

/// sendString with more bytes than the output queue has free.
const char* const outputFullMessage = "Output buffer too small for block";

}  // namespace

PortCycle::PortCycle(Context context, SerialHandle handle, std::string device)
    : context_(std::move(context)),
      device_(std::move(device)),
      handle_(handle),
      ioThread_(context_.ioThread),
      portThread_(context_.portThread),
      io_(context_.io),
      work_(asio::make_work_guard(io_)),
      serial_(io_) {
    // The last cycle's run ended once it was out of work, which leaves the context stopped.
    io_.restart();
    try {
        serial_.assign(handle_);
    } catch (const std::system_error& e) {
        closeDevice(handle_);
        throw std::runtime_error(e.code().message());
    }
}

PortCycle::~PortCycle() {
    if (!ended_) {
        end([] {});
    }
}

void PortCycle::start() {
    // The opened notice is queued before the threads start, so no received byte can reach a
    // user ahead of it. Nothing else needs it to have run, and waiting for it took a round
    // trip to the port thread at every card operation: the caller goes on at once.
    queueStep([this] {
        const auto now = context_.clock.now();
        callUsers([now](PortUser& user) { user.portOpened(now); });
    });
    try {
        ioThread_.start([this] { runIoThread(); });
        portThread_.start([this] { runPortThread(); });
    } catch (const std::system_error& e) {
        end([] {});
        throw std::runtime_error(e.code().message());
    }
}

bool PortCycle::send(std::string_view bytes) {
    bool lost = false;
    {
        std::lock_guard lock(mutex_);
        if (!sending_) {
            return false;
        }
        if (bytes.size() > outputQueueSize - output_.size()) {
            throw std::runtime_error(outputFullMessage);
        }
        context_.trafficLog.record("write", bytes, context_.clock.now());
        std::string_view rest = bytes;
        if (!writing_ && !failed_) {
            // Caller thread, under mutex_: with nothing queued ahead, the device takes the bytes
            // at once, so a frame is on its way when the call returns (the pause after it counts
            // from there) and no hand-over to the io thread stands before it. The close cannot
            // come between: it stops sending under this mutex before it closes the device.
            std::error_code error;
            rest.remove_prefix(writeWithoutWaiting(handle_, rest, error));
            if (error) {
                failed_ = true;
                noteLoss(error.message());
                lost = true;
                rest = {};
            }
        }
        if (!rest.empty()) {
            output_.append(rest);
            if (!writing_) {
                writing_ = true;
                // Caller thread: hands the rest to the io thread and returns at once.
                asio::post(io_, [this] { startWrite(); });
            }
        }
    }
    if (lost) {
        portWake_.notify_one();
    }
    return true;
}

std::string PortCycle::lossReason() const {
    std::lock_guard lock(mutex_);
    return lossReason_;
}

void PortCycle::noteLoss(const std::string& reason) {
    if (lossReason_.empty()) {
        lossReason_ = reason.empty() ? "the device stopped answering" : reason;
    }
}

std::size_t PortCycle::outputQueued() const {
    std::lock_guard lock(mutex_);
    return output_.size();
}

void PortCycle::runOnPortThread(std::function<void()> body) {
    awaitStep(queueStep(std::move(body)));
}

void PortCycle::end(const std::function<void()>& closed) {
    if (!portThread_.busy()) {
        // The port thread's work never started: the caller closes the device itself.
        discardAndCloseDevice();
        if (ioThread_.busy()) {
            ioThread_.join();
        } else {
            io_.run();
        }
        closed();
        ended_ = true;
        return;
    }
    // The users' notices run on the port thread, so their state stays with that thread, while
    // the caller lets the last frame go and has the io thread close the device: the two threads
    // end side by side, and the caller waits for both, serving hand-overs meanwhile if it is the
    // window thread (a reply being handed over may hold the port thread until then).
    {
        std::lock_guard lock(mutex_);
        receiving_ = false;
        steps_.emplace_back([this] {
            callUsers([](PortUser& user) { user.portClosing(); });
            callUsers([](PortUser& user) { user.portClosed(); });
            std::lock_guard inner(mutex_);
            stopPortThread_ = true;
        });
    }
    portWake_.notify_one();
    discardAndCloseDevice();
    context_.window.waitUntil([this] {
        std::lock_guard lock(mutex_);
        return portEnded_ && ioEnded_;
    });
    portThread_.join();
    ioThread_.join();
    closed();
    ended_ = true;
}

bool PortCycle::letQueuedOutputGo() {
    // A sequence closes the port right after handing over its last frame. Purging at once
    // would cut that frame on the line (6 bytes take 6.25 ms at 9600 baud) or lose it whole
    // when the io thread has not written it yet, so the encoder would never see the end of
    // the command. The wait is bounded by the time the queued bytes need on the line, so a
    // stuck device cannot hold the close; a window thread serves hand-overs meanwhile.
    using namespace std::chrono;
    const auto byteTime = microseconds(1042);  // 10 bits at 9600 baud
    const auto deadline = steady_clock::now() + milliseconds(20) + byteTime * (outputQueued() + 64);
    const bool written = context_.window.waitFor(
        [this] {
            std::lock_guard lock(mutex_);
            return !writing_ || failed_;
        },
        deadline - steady_clock::now());
    if (!written || outputQueued() != 0) {
        return false;
    }
    while (deviceOutputPending(handle_) > 0) {
        if (steady_clock::now() >= deadline) {
            return false;
        }
        context_.window.waitFor([] { return false; }, milliseconds(1));
    }
    return true;
}

void PortCycle::discardAndCloseDevice() {
    // What is still unsent after letQueuedOutputGo() and unread input are dropped here and
    // purged from the device on the io thread, which then closes the device and runs out of
    // work. Output that has all gone out is not purged: on a pseudo-terminal the purge would
    // also drop what the other end has not taken in yet.
    const bool allSent = letQueuedOutputGo();
    {
        std::lock_guard lock(mutex_);
        sending_ = false;
        receiving_ = false;
        std::string().swap(output_);
        received_.clear();
    }
    asio::post(io_, [this, allSent] {
        asio::error_code ignored;
        serial_.cancel(ignored);
        if (!allSent) {
            discardDeviceOutput(handle_);
        }
        discardDeviceInput(handle_);
        releaseDevice(handle_);
        serial_.close(ignored);
        work_.reset();
    });
}

std::shared_ptr<PortCycle::Step> PortCycle::queueStep(std::function<void()> body) {
    auto step = std::make_shared<Step>();
    {
        std::lock_guard lock(mutex_);
        steps_.emplace_back([this, step, body = std::move(body)] {
            std::exception_ptr error;
            try {
                body();
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard inner(mutex_);
                step->error = error;
                step->done = true;
            }
            context_.window.wake();
        });
    }
    portWake_.notify_one();
    return step;
}

void PortCycle::awaitStep(const std::shared_ptr<Step>& step) {
    // Caller thread: waits for the port thread, which may itself be waiting for the window
    // thread; a window thread serves it meanwhile.
    context_.window.waitUntil([this, &step] {
        std::lock_guard lock(mutex_);
        return step->done;
    });
    if (step->error) {
        std::rethrow_exception(step->error);
    }
}

void PortCycle::runIoThread() {
    asio::post(io_, [this] { startRead(); });
    for (;;) {
        try {
            io_.run();
            break;
        } catch (const std::exception& e) {
            // Handlers catch their own errors; this is the last line, and the thread goes on
            // so that the close can still run its steps here.
            {
                std::lock_guard lock(mutex_);
                failed_ = true;
                errors_.emplace_back(e.what());
            }
            portWake_.notify_one();
        }
    }
    {
        std::lock_guard lock(mutex_);
        ioEnded_ = true;
    }
    context_.window.wake();
}

void PortCycle::startRead() {
    serial_.async_read_some(asio::buffer(readBuffer_), [this](const asio::error_code& ec, std::size_t n) {
        {
            std::lock_guard lock(mutex_);
            // Whatever comes once the close has begun is not seen, errors included.
            if (ec == asio::error::operation_aborted || !receiving_ || failed_) {
                return;
            }
            if (ec) {
                // The device failed under the operation: the close tells the operation, which
                // can name the port; a background report of the bare text would tell nobody which.
                failed_ = true;
                noteLoss(ec.message());
            } else {
                const auto now = context_.clock.now();
                const std::string_view bytes(readBuffer_.data(), n);
                context_.trafficLog.record("read", bytes, now);
                received_.push_back({std::string(bytes), now});
            }
        }
        portWake_.notify_one();
        if (!ec) {
            startRead();
        }
    });
}

void PortCycle::startWrite() {
    {
        std::lock_guard lock(mutex_);
        if (sending_ && !failed_ && !output_.empty()) {
            inFlight_ = output_;
        } else {
            writing_ = false;
        }
    }
    if (inFlight_.empty()) {
        context_.window.wake();  // a close may wait for the writes to end
        return;
    }
    serial_.async_write_some(asio::buffer(inFlight_), [this](const asio::error_code& ec, std::size_t n) {
        bool ended = false;
        {
            std::lock_guard lock(mutex_);
            if (ec == asio::error::operation_aborted || !sending_) {
                writing_ = false;
                ended = true;
            } else if (ec) {
                writing_ = false;
                ended = true;
                failed_ = true;
                noteLoss(ec.message());
            } else {
                output_.erase(0, n);
            }
        }
        inFlight_.clear();
        if (ec) {
            portWake_.notify_one();
        }
        if (ended) {
            context_.window.wake();
            return;
        }
        startWrite();
    });
}

void PortCycle::runPortThread() {
    using std::chrono::steady_clock;
    auto nextCheck = steady_clock::now() + timerCheckInterval;
    std::unique_lock lock(mutex_);
    for (;;) {
        portWake_.wait_until(lock, nextCheck, [this] {
            return !steps_.empty() || !errors_.empty() || !received_.empty() || stopPortThread_;
        });
        if (!steps_.empty()) {
            auto step = std::move(steps_.front());
            steps_.pop_front();
            lock.unlock();
            step();
            lock.lock();
            continue;
        }
        if (!errors_.empty()) {
            const std::string message = std::move(errors_.front());
            errors_.pop_front();
            lock.unlock();
            context_.reportError(message);
            lock.lock();
            continue;
        }
        if (!received_.empty()) {
            const Received block = std::move(received_.front());
            received_.pop_front();
            const bool pass = receiving_ && !failed_;
            lock.unlock();
            if (pass) {
                callUsers([&block](PortUser& user) { user.bytesReceived(block.bytes, block.at); });
            }
            lock.lock();
            continue;
        }
        if (stopPortThread_) {
            break;
        }
        // Timers are checked only once the received bytes are passed on, so a frame whose end
        // came in time is not timed out by a check that ran ahead of its bytes.
        if (steady_clock::now() >= nextCheck) {
            nextCheck = steady_clock::now() + timerCheckInterval;
            const bool pass = receiving_ && !failed_;
            lock.unlock();
            if (pass) {
                const auto now = context_.clock.now();
                callUsers([now](PortUser& user) { user.checkTimer(now); });
            }
            lock.lock();
        }
    }
    portEnded_ = true;
    lock.unlock();
    context_.window.wake();
}

void PortCycle::callUsers(const std::function<void(PortUser&)>& call) {
    std::string error;
    try {
        for (PortUser* user : context_.users) {
            call(*user);
        }
        return;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "Unknown error in the encoder port's background work";
    }
    {
        std::lock_guard lock(mutex_);
        failed_ = true;
    }
    context_.reportError(error);
}

}  // namespace roomcard
