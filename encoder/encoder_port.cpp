/*
 * Opens, closes and renumbers the encoder's serial port and sends frames through it for callers on
 * different threads. A LifecycleClaim is held through a whole open, close, renumbering, attach or
 * detach, while mutex_ is taken only for short looks at the fields and for handing bytes to the
 * cycle. Each open period has its own PortCycle in cycle_, and the state runs closed, open,
 * closing, closed. Sending opens a closed port by itself, and a device lost during the period is
 * told by the close that ends it.
 */
#include "encoder/encoder_port.h"

#include <exception>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "base/clerk_language.h"
#include "base/console_text.h"
#include "base/port_lost_error.h"
#include "encoder/com_port_name.h"
#include "encoder/port_cycle.h"
#include "encoder/serial_device.h"

namespace roomcard {

static_assert(EncoderPort::outputQueueSize == PortCycle::outputQueueSize);
static_assert(EncoderPort::timerCheckInterval == PortCycle::timerCheckInterval);

namespace {

/// Port number 0 and the "Select Port" dialog not confirmed.
const char* const noPortMessage = "The ComNumber property of the TApdComPort has not been set";

}  // namespace

/// The right to open, close, renumber or attach: one holder at a time, waited for through the
/// window thread so that a waiting window thread keeps serving hand-overs.
class EncoderPort::LifecycleClaim {
public:
    // The wait's condition also takes the claim: test and set happen under one lock, so two
    // waiters cannot both get it. A claim does not nest: a second one on the same thread would
    // wait for the first without end, which is why the work sits in openClaimed() and
    // closeClaimed(), called with the claim already held. Nor may mutex_ be held here, as the
    // condition locks it.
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
        // Comes after mutex_ is let go, since a woken waiter's condition locks it to see the claim
        // free.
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
    // Closing a port whose device was lost throws, and an exception leaving a destructor would end
    // the program, so it is reported instead.
    try {
        LifecycleClaim claim(*this);
        closeClaimed();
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

void EncoderPort::setTrafficLogFailureHandler(TrafficLogFailureHandler handler) {
    std::lock_guard lock(mutex_);
    trafficLogFailureHandler_ = std::move(handler);
}

// Empty when there is no cycle: once a close has run, the reason lives on only in the
// PortLostError it threw.
std::string EncoderPort::lossReason() const {
    std::lock_guard lock(mutex_);
    return cycle_ ? cycle_->lossReason() : std::string();
}

bool EncoderPort::isOpen() const {
    std::lock_guard lock(mutex_);
    // A port still closing counts as open.
    return state_ != State::closed;
}

bool EncoderPort::trafficLogging() const {
    std::lock_guard lock(mutex_);
    return logging_;
}

std::size_t EncoderPort::outputQueued() const {
    std::lock_guard lock(mutex_);
    return cycle_ ? cycle_->outputQueued() : 0;
}

void EncoderPort::recordTraffic(std::string_view kind, std::string_view data) {
    trafficLog_.record(kind, data, clock_.now());
}

// Only an open port is reopened; otherwise the number is just stored for the next open. With COM3
// open and n = 5, COM3 is closed, 5 stored and COM5 opened. If that open fails, its error is
// thrown in place of a loss found while closing.
void EncoderPort::setComNumber(std::uint16_t n) {
    LifecycleClaim claim(*this);
    bool logging = false;
    {
        std::lock_guard lock(mutex_);
        if (n == comNumber_) {
            return;
        }
        if (state_ != State::open) {
            comNumber_ = n;
            return;
        }
        // Kept aside because closeClaimed() clears logging_; putting it back lets the log go on
        // with the new port.
        logging = logging_;
    }
    std::exception_ptr lost;
    try {
        closeClaimed();
    } catch (const PortLostError&) {
        // The port is closed all the same; the operator's new choice still counts, and the
        // loss is told once the new port is open.
        lost = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        comNumber_ = n;
        logging_ = logging;
    }
    openClaimed();
    if (lost) {
        std::rethrow_exception(lost);
    }
}

void EncoderPort::open() {
    LifecycleClaim claim(*this);
    openClaimed();
}

void EncoderPort::close() {
    LifecycleClaim claim(*this);
    closeClaimed();
}

// Only the pointer is stored, so the user must outlive its attachment. While a cycle exists the
// list is changed on the port thread, which works with the same list; without one the claim alone
// guards it.
void EncoderPort::attach(PortUser& user) {
    LifecycleClaim claim(*this);
    // With a lifecycle claim held, cycle_ changes only under this thread's own hands.
    PortCycle* cycle = nullptr;
    {
        std::lock_guard lock(mutex_);
        cycle = cycle_.get();
    }
    if (cycle == nullptr) {
        users_.push_back(&user);
        return;
    }
    cycle->runOnPortThread([this, &user] { users_.push_back(&user); });
}

void EncoderPort::detach(PortUser& user) {
    LifecycleClaim claim(*this);
    // Removes every entry for this user, so one detach undoes repeated attaches.
    auto remove = [this, &user] { std::erase(users_, &user); };
    PortCycle* cycle = nullptr;
    {
        std::lock_guard lock(mutex_);
        cycle = cycle_.get();
    }
    if (cycle == nullptr) {
        remove();
        return;
    }
    cycle->runOnPortThread(remove);
}

void EncoderPort::sendString(std::string_view bytes) {
    // Another thread may close the port between open() returning and the next look at the state,
    // hence the loop. The send happens under mutex_, so a close cannot move to closing or take the
    // cycle away in the middle of it. The lock is released before open(), which needs it itself.
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (state_ == State::closing) {
                return;  // a closing port sends nothing more
            }
            if (state_ == State::open) {
                cycle_->send(bytes);
                return;
            }
        }
        open();
    }
}

// The caller holds the claim. Does nothing on an open port; on any failure the port is left
// closed.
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
            printErrorLine("roomcard-bridge: " + terminalText(ClerkTextId::noPortChosen));
            throw NoPortChosenError(noPortMessage);
        }
        number = *chosen;
        // Stored before the device is opened, so if that open fails the next attempt uses this
        // number without asking again.
        std::lock_guard lock(mutex_);
        comNumber_ = number;
    }

    const std::string path = devicePathForCom(number);
    SerialHandle handle{};
    try {
        handle = openEncoderDevice(path);
    } catch (const DeviceOpenError& e) {
        // The message stays the port's own for the caller; whoever set the machine up learns
        // here which device it was and what usually mends it.
        printErrorLine("roomcard-bridge: COM" + std::to_string(number) + ": " + e.what() + " (" +
                       e.terminalExplanation() + ")");
        throw;
    }
    PortCycle::Context context{window_,
                               clock_,
                               trafficLog_,
                               users_,
                               [this](const std::string& message) { reportBackgroundError(message); },
                               ioThread_,
                               portThread_,
                               cycleIo_};
    auto cycle = std::make_unique<PortCycle>(std::move(context), handle,
                                             "COM" + std::to_string(number) + " (" + path + ")");
    if (logging) {
        trafficLog_.start(clock_.now());
    }
    // The reference outlives the move into cycle_. The port is published as open before start(),
    // which runs without mutex_, so code that asks for the state or sends meanwhile finds an open
    // port and does not block on this thread.
    PortCycle& started = *cycle;
    {
        std::lock_guard lock(mutex_);
        state_ = State::open;
        cycle_ = std::move(cycle);
    }
    try {
        started.start();
    } catch (...) {
        // Declared outside the locked block so that the cycle is destroyed after mutex_ is
        // released. logging_ stays set, so the next open logs again.
        std::unique_ptr<PortCycle> failed;
        {
            std::lock_guard lock(mutex_);
            state_ = State::closed;
            failed = std::move(cycle_);
        }
        trafficLog_.stop();
        throw;
    }
}

// The caller holds the claim, which keeps the raw cycle pointer valid between the locked blocks,
// as cycle_ is replaced only under it.
void EncoderPort::closeClaimed() {
    PortCycle* cycle = nullptr;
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
        writeTrafficLog(logPath, cycle->device());
        trafficLog_.stop();
        std::lock_guard lock(mutex_);
        // Logging lasts for one open period unless the flag is set again, as setComNumber() does.
        logging_ = false;
    }
    {
        std::lock_guard lock(mutex_);
        state_ = State::closing;
    }
    // Called without mutex_, because the callback locks it. The state turns closed while cycle_ is
    // still set, so a non-null cycle_ does not mean an open port.
    cycle->end([this] {
        std::lock_guard lock(mutex_);
        state_ = State::closed;
    });
    std::unique_ptr<PortCycle> ended;
    {
        std::lock_guard lock(mutex_);
        ended = std::move(cycle_);
    }
    // The close has run in full, so the next operation finds the port closed; the one that
    // lost its device learns it here, as the close's own error.
    if (const std::string reason = ended->lossReason(); !reason.empty()) {
        throw PortLostError(ended->device(), reason);
    }
}

void EncoderPort::writeTrafficLog(const std::filesystem::path& file, const std::string& device) {
    const auto events = trafficLog_.events();
    // A period without traffic leaves the file untouched.
    if (events.empty()) {
        return;
    }
    try {
        writeTrafficLogFile(file, device, events);
    } catch (const std::exception& e) {
        // The frames went out and the encoder answered whatever it answered: a record that
        // cannot be kept must not turn that into a failed card operation. Logging ends for the
        // run, so the failure is told once rather than at every close.
        TrafficLogFailureHandler handler;
        {
            std::lock_guard lock(mutex_);
            handler = trafficLogFailureHandler_;
        }
        if (handler) {
            try {
                handler(file, e.what());
            } catch (const std::exception& f) {
                printErrorLine("encoder port: traffic log " + file.string() + " not written: " + e.what() +
                               " (and its handler failed: " + f.what() + ")");
            }
        } else {
            printErrorLine("encoder port: traffic log " + file.string() + " not written: " + e.what());
        }
    }
}

void EncoderPort::reportBackgroundError(const std::string& message) {
    BackgroundErrorHandler handler;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the handler runs without mutex_ and may call the port's own methods, such
        // as isOpen(), without deadlock.
        handler = errorHandler_;
    }
    if (!handler) {
        printErrorLine("encoder port: " + message);
        return;
    }
    try {
        handler(message);
    } catch (const std::exception& e) {
        printErrorLine("encoder port: " + message + " (and its handler failed: " + e.what() + ")");
    }
}

std::vector<std::uint16_t> probeComPorts() {
    std::vector<std::uint16_t> ports;
    for (std::uint16_t n = 1; n <= 50; ++n) {
        // Everything but a missing device is listed, in ascending order. On Linux, number 3
        // without a COM3 entry in the configuration folder is looked for as /dev/ttyS2.
        if (probeDevice(devicePathForCom(n)) != DeviceAvailability::missing) {
            ports.push_back(n);
        }
    }
    return ports;
}

}  // namespace roomcard
