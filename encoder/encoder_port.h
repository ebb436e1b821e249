#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <asio/io_context.hpp>

#include "base/monotonic_clock.h"
#include "base/window_thread.h"
#include "encoder/port_user.h"
#include "encoder/reusable_thread.h"
#include "encoder/traffic_log.h"

namespace roomcard {

class PortCycle;

/// A card operation found no COM port chosen, and nobody at the window chose one. what() is the
/// port's own message.
class NoPortChosenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The serial connection to the card encoder (the component `encoderPort`): 9600 baud, 8N1, raw, no
/// flow control, DTR and RTS raised, opened exclusively. Closed at rest; each card operation is
/// one port cycle from open() to close().
///
/// Threads. Callers (the window thread, HTTP connection threads) open, write and close. While
/// the port is open it has two threads of its own, started at open and ended at close: the io
/// thread does all device I/O and never blocks on anyone; the port thread calls the attached
/// users (see PortUser) and may block in them. Every wait of a caller goes through
/// WindowThread::waitUntil, so a window thread that opens or closes the port keeps running what
/// the port thread hands over to it. Only one card sequence may use the port at a time (see
/// CardTurn); the port itself keeps its own state consistent under concurrent calls. Open,
/// close, renumber, attach and detach are never to be called from the port thread (a PortUser,
/// the background error handler) nor from a step handed to the window thread while that
/// thread is itself inside one of them: each would wait for itself.
class EncoderPort {
public:
    /// The "Select Port" dialog: a port number, or nothing when the operator did not confirm.
    using PortPrompt = std::function<std::optional<std::uint16_t>()>;
    /// Told of an error of the port's background work, on the port thread.
    using BackgroundErrorHandler = std::function<void(const std::string& message)>;
    /// Told that the traffic log file `file` could not be written (the file error's text), on
    /// the thread that closes the port.
    using TrafficLogFailureHandler =
        std::function<void(const std::filesystem::path& file, const std::string& message)>;

    /// Room of the output queue, in bytes.
    static constexpr std::size_t outputQueueSize = 4096;
    /// How often the users' timers are checked while nothing else is to do (at most 50 ms).
    static constexpr std::chrono::milliseconds timerCheckInterval{40};

    EncoderPort(WindowThread& window, const MonotonicClock& clock);
    /// Closes the port if it is open.
    ~EncoderPort();

    EncoderPort(const EncoderPort&) = delete;
    EncoderPort& operator=(const EncoderPort&) = delete;

    /// The port number; 2 at start, 0 when none has been chosen.
    std::uint16_t comNumber() const;

    /// Chooses the port number. On an open port with a different number the port is closed
    /// and opened again on the new number, with the traffic-log setting carried over.
    void setComNumber(std::uint16_t n);

    /// The dialog asked for a port number when the number is 0; none makes such an open fail.
    void setPortPrompt(PortPrompt prompt);

    /// Opens the port; nothing happens if it is open. Throws std::runtime_error with the
    /// port's message, and the port stays closed.
    void open();

    /// Queues `bytes` for sending and returns at once; a closed port is opened first, while a
    /// closing one drops them. Throws "Output buffer too small for block" when the free room of
    /// the output queue is smaller than `bytes`; nothing is queued then.
    void sendString(std::string_view bytes);

    /// Closes the port, discarding unsent output and unread input; nothing happens if it is
    /// closed. The first cycle of a run writes the traffic log first. The log is a record, not
    /// part of the card operation: a file that cannot be written is told to the traffic-log
    /// failure handler, logging ends for the run, and the close goes on.
    void close();

    /// True from a successful open until a close has completed.
    bool isOpen() const;

    /// Any thread: the system's text for the device failing under the open port (end of file,
    /// an I/O error, the device gone); empty while it works or while the port is closed. The
    /// close then fails with PortLostError.
    std::string lossReason() const;

    /// Attaches a user, which from the next open on is told of the port's events.
    void attach(PortUser& user);

    /// Detaches a user; once this returns the port no longer calls it.
    void detach(PortUser& user);

    /// Where the traffic log is written; a relative path is taken against the working directory
    /// at the moment of writing. "APRO.LOG" unless set.
    void setTrafficLogPath(std::filesystem::path path);

    /// Who is told of background errors; without one they go to standard error.
    void setBackgroundErrorHandler(BackgroundErrorHandler handler);

    /// Who is told that the traffic log file could not be written; without one, standard error.
    void setTrafficLogFailureHandler(TrafficLogFailureHandler handler);

    /// Records an event in the traffic log while it is on (any thread).
    void recordTraffic(std::string_view kind, std::string_view data);

    /// Bytes queued by sendString and not yet taken by the device.
    std::size_t outputQueued() const;

    /// True while this run's traffic log is still to be written.
    bool trafficLogging() const;

private:
    class LifecycleClaim;
    enum class State { closed, open, closing };

    void openClaimed();
    void closeClaimed();
    void writeTrafficLog(const std::filesystem::path& file, const std::string& device);
    void reportBackgroundError(const std::string& message);

    WindowThread& window_;
    const MonotonicClock& clock_;
    TrafficLog trafficLog_;
    // The users, read by the port thread while a cycle runs; changed by a lifecycle claim while
    // no cycle runs, or on the port thread.
    std::vector<PortUser*> users_;
    // The threads every cycle runs on and its io work's context, kept from the first open until
    // the port goes (after the last cycle, which is declared below them). Used by the holder of
    // the lifecycle claim.
    asio::io_context cycleIo_;
    ReusableThread ioThread_;
    ReusableThread portThread_;

    mutable std::mutex mutex_;  // guards the members below
    std::uint16_t comNumber_ = 2;
    PortPrompt prompt_;
    BackgroundErrorHandler errorHandler_;
    TrafficLogFailureHandler trafficLogFailureHandler_;
    std::filesystem::path trafficLogPath_{"APRO.LOG"};
    bool logging_ = true;
    State state_ = State::closed;
    const void* lifecycleHolder_ = nullptr;  // the LifecycleClaim that may open, close or attach
    std::unique_ptr<PortCycle> cycle_;       // from a successful open to the end of the close
};

/// The port numbers from 1 to 50 whose device opens or is held by another program, for the
/// "Select Port" dialog.
std::vector<std::uint16_t> probeComPorts();

}  // namespace roomcard
