#include "encoder/encoder_port.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/serial_port.hpp>

#include "encoder/com_port_name.h"
#include "encoder/serial_device.h"

namespace roomcard {

namespace {

/// Port number 0 and the "Select Port" dialog not confirmed.
const char* const noPortMessage = "The ComNumber property of the TApdComPort has not been set";
/// sendString with more bytes than the output queue has free.
const char* const outputFullMessage = "Output buffer too small for block";

}  // namespace

/// What exists from a successful open to the end of the close.
struct EncoderPort::Cycle {
    Cycle() : work(asio::make_work_guard(io)), serial(io) {}

    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    asio::serial_port serial;
    std::thread ioThread;
    std::thread portThread;
    std::string device;  // "COM<n> (<device path>)", for the traffic log
    SerialHandle handle{};

    // Io thread only.
    std::array<char, 4096> readBuffer{};
    std::string inFlight;  // copy of the queue's head being written

    // Guarded by EncoderPort::mutex_.
    std::string output;     // queued by sendString, not yet taken by the device
    bool writing = false;   // a write is posted or under way
    bool sending = true;    // off from close step 3 on
    bool receiving = true;  // off from the closing notice on
    bool failed = false;    // an error has ended the background work
    struct Received {
        std::string bytes;
        std::chrono::milliseconds at;
    };
    std::deque<Received> received;            // taken from the device, not yet passed on
    std::deque<std::function<void()>> steps;  // lifecycle steps for the port thread
    std::deque<std::string> errors;           // background errors to report
    bool stopPortThread = false;
    bool ioEnded = false;
    bool portEnded = false;
    std::condition_variable portWake;  // the port thread waits on it, with mutex_
};

/// The right to open, close or attach: one holder at a time, waited for through the window
/// thread so that a waiting window thread keeps serving hand-overs.
class EncoderPort::LifecycleClaim {
public:
    explicit LifecycleClaim(EncoderPort& port) : port_(port) {
        port_.window_.waitUntil([this] {
            std::lock_guard lock(port_.mutex_);
            if (port_.lifecycleHolder_ == nullptr) {
                port_.lifecycleHolder_ = this;
            }
            return port_.lifecycleHolder_ == this;
        });
    }
    ~LifecycleClaim() {
        {
            std::lock_guard lock(port_.mutex_);
            port_.lifecycleHolder_ = nullptr;
        }
        port_.window_.wake();
    }
    LifecycleClaim(const LifecycleClaim&) = delete;
    LifecycleClaim& operator=(const LifecycleClaim&) = delete;

private:
    EncoderPort& port_;
};

EncoderPort::EncoderPort(WindowThread& window, const MonotonicClock& clock)
    : window_(window), clock_(clock) {}

EncoderPort::~EncoderPort() {
    try {
        LifecycleClaim claim(*this);
        try {
            closeClaimed(true);
        } catch (const std::exception&) {
            // The log could not be written; the port goes all the same.
            closeClaimed(false);
        }
    } catch (const std::exception& e) {
        reportBackgroundError(e.what());
    }
}

std::uint16_t EncoderPort::comNumber() const {
    std::lock_guard lock(mutex_);
    return comNumber_;
}

void EncoderPort::setPortPrompt(PortPrompt prompt) {
    std::lock_guard lock(mutex_);
    prompt_ = std::move(prompt);
}

void EncoderPort::setTrafficLogPath(std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    trafficLogPath_ = std::move(path);
}

void EncoderPort::setBackgroundErrorHandler(BackgroundErrorHandler handler) {
    std::lock_guard lock(mutex_);
    errorHandler_ = std::move(handler);
}

bool EncoderPort::isOpen() const {
    std::lock_guard lock(mutex_);
    return state_ != State::closed;
}

bool EncoderPort::trafficLogging() const {
    std::lock_guard lock(mutex_);
    return logging_;
}

std::size_t EncoderPort::outputQueued() const {
    std::lock_guard lock(mutex_);
    return cycle_ ? cycle_->output.size() : 0;
}

void EncoderPort::recordTraffic(std::string_view kind, std::string_view data) {
    trafficLog_.record(kind, data, clock_.now());
}

void EncoderPort::setComNumber(std::uint16_t n) {
    LifecycleClaim claim(*this);
    bool wasOpen = false;
    bool logging = false;
    {
        std::lock_guard lock(mutex_);
        if (n == comNumber_) {
            return;
        }
        wasOpen = state_ == State::open;
        logging = logging_;
        if (!wasOpen) {
            comNumber_ = n;
            return;
        }
    }
    closeClaimed(true);
    {
        std::lock_guard lock(mutex_);
        comNumber_ = n;
        logging_ = logging;
    }
    openClaimed();
}

void EncoderPort::open() {
    LifecycleClaim claim(*this);
    openClaimed();
}

void EncoderPort::close() {
    LifecycleClaim claim(*this);
    closeClaimed(true);
}

void EncoderPort::attach(PortUser& user) {
    LifecycleClaim claim(*this);
    Cycle* cycle = nullptr;
    {
        std::lock_guard lock(mutex_);
        cycle = cycle_.get();
    }
    if (cycle == nullptr) {
        users_.push_back(&user);
        return;
    }
    runOnPortThread(*cycle, [this, &user] { users_.push_back(&user); });
}

void EncoderPort::detach(PortUser& user) {
    LifecycleClaim claim(*this);
    auto remove = [this, &user] { std::erase(users_, &user); };
    Cycle* cycle = nullptr;
    {
        std::lock_guard lock(mutex_);
        cycle = cycle_.get();
    }
    if (cycle == nullptr) {
        remove();
        return;
    }
    runOnPortThread(*cycle, remove);
}

void EncoderPort::sendString(std::string_view bytes) {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (state_ == State::closing) {
                return;  // a closing port sends nothing more
            }
            if (state_ == State::open) {
                Cycle& cycle = *cycle_;
                if (!cycle.sending) {
                    return;
                }
                if (bytes.size() > outputQueueSize - cycle.output.size()) {
                    throw std::runtime_error(outputFullMessage);
                }
                cycle.output.append(bytes);
                trafficLog_.record("write", bytes, clock_.now());
                if (!cycle.writing) {
                    cycle.writing = true;
                    // Caller thread: hands the write to the io thread and returns at once.
                    asio::post(cycle.io, [this, &cycle] { startWrite(cycle); });
                }
                return;
            }
        }
        open();
    }
}

void EncoderPort::openClaimed() {
    std::uint16_t number = 0;
    PortPrompt prompt;
    bool logging = false;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::closed) {
            return;
        }
        number = comNumber_;
        prompt = prompt_;
        logging = logging_;
    }
    if (number == 0) {
        // Caller thread: the prompt decides itself where its dialog is shown.
        const std::optional<std::uint16_t> chosen = prompt ? prompt() : std::nullopt;
        if (!chosen || *chosen == 0) {
            throw std::runtime_error(noPortMessage);
        }
        number = *chosen;
        std::lock_guard lock(mutex_);
        comNumber_ = number;
    }

    const std::string path = devicePathForCom(number);
    auto cycle = std::make_unique<Cycle>();
    cycle->handle = openEncoderDevice(path);
    try {
        cycle->serial.assign(cycle->handle);
    } catch (const std::system_error& e) {
        closeDevice(cycle->handle);
        throw std::runtime_error(e.code().message());
    }
    cycle->device = "COM" + std::to_string(number) + " (" + path + ")";
    if (logging) {
        trafficLog_.start(clock_.now());
    }

    Cycle& c = *cycle;
    // The opened notice is queued before the threads start, so no received byte can reach a
    // user ahead of it.
    const auto opened = queuePortStep(c, [this, &c] {
        const auto now = clock_.now();
        callUsers(c, [now](PortUser& user) { user.portOpened(now); });
    });
    try {
        c.ioThread = std::thread([this, &c] { runIoThread(c); });
        c.portThread = std::thread([this, &c] { runPortThread(c); });
    } catch (const std::system_error& e) {
        endCycle(c);
        trafficLog_.stop();
        throw std::runtime_error(e.code().message());
    }
    {
        std::lock_guard lock(mutex_);
        state_ = State::open;
        cycle_ = std::move(cycle);
    }
    awaitPortStep(opened);
}

void EncoderPort::closeClaimed(bool writeLog) {
    Cycle* cycle = nullptr;
    bool logging = false;
    std::filesystem::path logPath;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::open) {
            return;
        }
        cycle = cycle_.get();
        logging = logging_;
        logPath = trafficLogPath_;
    }
    if (logging) {
        if (writeLog) {
            const auto events = trafficLog_.events();
            if (!events.empty()) {
                // A failure leaves the port open and logging on, so a later close tries again.
                writeTrafficLogFile(logPath, cycle->device, events);
            }
        }
        trafficLog_.stop();
        std::lock_guard lock(mutex_);
        logging_ = false;
    }
    {
        std::lock_guard lock(mutex_);
        state_ = State::closing;
    }
    endCycle(*cycle);
    std::unique_ptr<Cycle> ended;
    {
        std::lock_guard lock(mutex_);
        ended = std::move(cycle_);
    }
}

void EncoderPort::endCycle(Cycle& c) {
    // 2. The closing notice, on the port thread; from it on nothing received is passed on.
    if (c.portThread.joinable()) {
        runOnPortThread(c, [this, &c] {
            {
                std::lock_guard lock(mutex_);
                c.receiving = false;
            }
            callUsers(c, [](PortUser& user) { user.portClosing(); });
        });
    }
    // 3. and 4. Unsent output and unread input are dropped here and purged from the device on
    // the io thread, which then closes the device and runs out of work.
    {
        std::lock_guard lock(mutex_);
        c.sending = false;
        c.receiving = false;
        std::string().swap(c.output);
        c.received.clear();
    }
    asio::post(c.io, [&c] {
        asio::error_code ignored;
        c.serial.cancel(ignored);
        discardDeviceOutput(c.handle);
        discardDeviceInput(c.handle);
        releaseDevice(c.handle);
        c.serial.close(ignored);
        c.work.reset();
    });
    if (c.ioThread.joinable()) {
        // 5. Caller thread: waits, serving hand-overs if it is the window thread, until the io
        // thread has ended.
        window_.waitUntil([this, &c] {
            std::lock_guard lock(mutex_);
            return c.ioEnded;
        });
        c.ioThread.join();
    } else {
        c.io.run();
    }
    // 6. Closed; the closed notice is the port thread's last step.
    {
        std::lock_guard lock(mutex_);
        state_ = State::closed;
    }
    if (c.portThread.joinable()) {
        {
            std::lock_guard lock(mutex_);
            c.steps.emplace_back([this, &c] { callUsers(c, [](PortUser& user) { user.portClosed(); }); });
            c.stopPortThread = true;
        }
        c.portWake.notify_one();
        window_.waitUntil([this, &c] {
            std::lock_guard lock(mutex_);
            return c.portEnded;
        });
        c.portThread.join();
    }
}

std::shared_ptr<EncoderPort::PortStep> EncoderPort::queuePortStep(Cycle& c, std::function<void()> body) {
    auto step = std::make_shared<PortStep>();
    {
        std::lock_guard lock(mutex_);
        c.steps.emplace_back([this, step, body = std::move(body)] {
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
            window_.wake();
        });
    }
    c.portWake.notify_one();
    return step;
}

void EncoderPort::awaitPortStep(const std::shared_ptr<PortStep>& step) {
    // Caller thread: waits for the port thread, which may itself be waiting for the window
    // thread; a window thread serves it meanwhile.
    window_.waitUntil([this, &step] {
        std::lock_guard lock(mutex_);
        return step->done;
    });
    if (step->error) {
        std::rethrow_exception(step->error);
    }
}

void EncoderPort::runOnPortThread(Cycle& c, std::function<void()> body) {
    awaitPortStep(queuePortStep(c, std::move(body)));
}

void EncoderPort::runIoThread(Cycle& c) {
    asio::post(c.io, [this, &c] { startRead(c); });
    for (;;) {
        try {
            c.io.run();
            break;
        } catch (const std::exception& e) {
            // Handlers catch their own errors; this is the last line, and the thread goes on so
            // that the close can still run its steps here.
            std::lock_guard lock(mutex_);
            c.failed = true;
            c.errors.emplace_back(e.what());
        }
        c.portWake.notify_one();
    }
    {
        std::lock_guard lock(mutex_);
        c.ioEnded = true;
    }
    window_.wake();
}

void EncoderPort::startRead(Cycle& c) {
    c.serial.async_read_some(asio::buffer(c.readBuffer),
                             [this, &c](const asio::error_code& ec, std::size_t n) {
                                 {
                                     std::lock_guard lock(mutex_);
                                     if (ec == asio::error::operation_aborted || !c.receiving || c.failed) {
                                         return;
                                     }
                                     if (ec) {
                                         c.failed = true;
                                         c.errors.push_back(ec.message());
                                     } else {
                                         const auto now = clock_.now();
                                         const std::string_view bytes(c.readBuffer.data(), n);
                                         trafficLog_.record("read", bytes, now);
                                         c.received.push_back({std::string(bytes), now});
                                     }
                                 }
                                 c.portWake.notify_one();
                                 if (!ec) {
                                     startRead(c);
                                 }
                             });
}

void EncoderPort::startWrite(Cycle& c) {
    {
        std::lock_guard lock(mutex_);
        if (!c.sending || c.failed || c.output.empty()) {
            c.writing = false;
            return;
        }
        c.inFlight = c.output;
    }
    c.serial.async_write_some(asio::buffer(c.inFlight),
                              [this, &c](const asio::error_code& ec, std::size_t n) {
                                  {
                                      std::lock_guard lock(mutex_);
                                      if (ec == asio::error::operation_aborted || !c.sending) {
                                          c.writing = false;
                                          return;
                                      }
                                      if (ec) {
                                          c.writing = false;
                                          c.failed = true;
                                          c.errors.push_back(ec.message());
                                      } else {
                                          c.output.erase(0, n);
                                      }
                                  }
                                  if (ec) {
                                      c.portWake.notify_one();
                                      return;
                                  }
                                  startWrite(c);
                              });
}

void EncoderPort::runPortThread(Cycle& c) {
    using std::chrono::steady_clock;
    auto nextCheck = steady_clock::now() + timerCheckInterval;
    std::unique_lock lock(mutex_);
    for (;;) {
        c.portWake.wait_until(lock, nextCheck, [&c] {
            return !c.steps.empty() || !c.errors.empty() || !c.received.empty() || c.stopPortThread;
        });
        if (!c.steps.empty()) {
            auto step = std::move(c.steps.front());
            c.steps.pop_front();
            lock.unlock();
            step();
            lock.lock();
            continue;
        }
        if (!c.errors.empty()) {
            const std::string message = std::move(c.errors.front());
            c.errors.pop_front();
            lock.unlock();
            reportBackgroundError(message);
            lock.lock();
            continue;
        }
        if (!c.received.empty()) {
            auto block = std::move(c.received.front());
            c.received.pop_front();
            const bool pass = c.receiving && !c.failed;
            lock.unlock();
            if (pass) {
                callUsers(c, [&block](PortUser& user) { user.bytesReceived(block.bytes, block.at); });
            }
            lock.lock();
            continue;
        }
        if (c.stopPortThread) {
            break;
        }
        // Timers are checked only once the received bytes are passed on, so a frame whose end
        // came in time is not timed out by a check that ran ahead of its bytes.
        if (steady_clock::now() >= nextCheck) {
            nextCheck = steady_clock::now() + timerCheckInterval;
            const bool pass = c.receiving && !c.failed;
            lock.unlock();
            if (pass) {
                const auto now = clock_.now();
                callUsers(c, [now](PortUser& user) { user.checkTimer(now); });
            }
            lock.lock();
        }
    }
    c.portEnded = true;
    lock.unlock();
    window_.wake();
}

void EncoderPort::callUsers(Cycle& c, const std::function<void(PortUser&)>& call) {
    try {
        for (PortUser* user : users_) {
            call(*user);
        }
    } catch (const std::exception& e) {
        {
            std::lock_guard lock(mutex_);
            c.failed = true;
        }
        reportBackgroundError(e.what());
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            c.failed = true;
        }
        reportBackgroundError("Unknown error in the encoder port's background work");
    }
}

void EncoderPort::reportBackgroundError(const std::string& message) {
    BackgroundErrorHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = errorHandler_;
    }
    if (!handler) {
        std::cerr << "encoder port: " << message << '\n';
        return;
    }
    try {
        handler(message);
    } catch (const std::exception& e) {
        std::cerr << "encoder port: " << message << " (and its handler failed: " << e.what() << ")\n";
    }
}

std::vector<std::uint16_t> probeComPorts() {
    std::vector<std::uint16_t> ports;
    for (std::uint16_t n = 1; n <= 50; ++n) {
        if (probeDevice(devicePathForCom(n)) != DeviceAvailability::missing) {
            ports.push_back(n);
        }
    }
    return ports;
}

}  // namespace roomcard
